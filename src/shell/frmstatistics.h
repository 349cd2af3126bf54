#pragma once

#include "platform/form.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// The statistics window: laid out, opened by nothing yet (the menu answers "Under Construction").
class frmstatistics : public platform::Form
{
    Q_OBJECT
public:
    explicit frmstatistics(QWidget *parent = nullptr);

    QGroupBox *Frame1;
    QGroupBox *Frame2;
    QGroupBox *Frame3;
    QListWidget *List1;
    QCheckBox *Check1;
    QCheckBox *Check2;
    QCheckBox *Check4;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QDateEdit *DTPicker1;
    QDateEdit *DTPicker2;
    QComboBox *Combo1;
    QFrame *MSChart1;
    QPushButton *cmdsprint;
    QPushButton *cmdssave;
    QPushButton *cmdsclose;

public slots:
    void Check1_Click();

protected:
    void Form_Load() override;
};
