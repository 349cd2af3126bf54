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

    QLabel *Label1;  // "CLINICAL CHART CONFIGURATION": the heading
    QLineEdit *Txt1; // the title of section 1
    QLineEdit *txt2; // the title of section 2
    QLineEdit *txt3; // the title of section 3
    QLineEdit *txt4; // the title of section 4
    QLineEdit *txt5; // the title of section 5
    QLineEdit *txt6; // the title of section 6
    QLabel *Label2;  // "Title of Section 1 : ": Txt1's caption
    QLabel *Label3;  // "Title of Section 2 :": txt2's caption
    QLabel *Label4;  // "Title of Section 3 : ": txt3's caption
    QLabel *Label5;  // "Title of Section 4 :": txt4's caption
    QLabel *Label6;  // "Title of Section 5 :": txt5's caption
    QLabel *Label7;  // "Title of Section 6 : ": txt6's caption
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
