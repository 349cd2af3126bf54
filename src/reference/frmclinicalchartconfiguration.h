#pragma once

#include "platform/form.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

// The titles of the clinical chart's six sections.
class frmclinicalchartconfiguration : public platform::Form
{
    Q_OBJECT
public:
    explicit frmclinicalchartconfiguration(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Txt1;
    QLineEdit *txt2;
    QLineEdit *txt3;
    QLineEdit *txt4;
    QLineEdit *txt5;
    QLineEdit *txt6;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QLabel *Label7;
    QPushButton *cmdupdate;
    QPushButton *cmdreset;
    QPushButton *cmdrestore;
    QPushButton *cmdclose;

    // Txt1 to txt6, in section order.
    QList<QLineEdit *> titleBoxes() const;

public slots:
    void cmdupdate_Click();
    void cmdreset_Click();
    void cmdrestore_Click();
    void cmdclose_Click();

protected:
    void Form_Load() override;
};
