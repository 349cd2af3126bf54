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

    QGroupBox *Frame1;    // "Chart"
    QGroupBox *Frame2;    // "Data"
    QGroupBox *Frame3;    // "Settings"
    QListWidget *List1;   // the data to chart
    QCheckBox *Check1;    // "All Time"
    QCheckBox *Check2;    // "Absolute Values"
    QCheckBox *Check4;    // "Percent"
    QLabel *Label1;       // "From:": DTPicker1's caption
    QLabel *Label2;       // "To:": DTPicker2's caption
    QLabel *Label3;       // "Chart Type": Combo1's caption
    QDateEdit *DTPicker1; // the first day charted
    QDateEdit *DTPicker2; // the last day charted
    QComboBox *Combo1;    // the chart type
    QFrame *MSChart1;     // the chart's place, empty
    QPushButton *cmdsprint;
    QPushButton *cmdssave;
    QPushButton *cmdsclose;

public slots:
    void Check1_Click();

protected:
    void Form_Load() override;
};
