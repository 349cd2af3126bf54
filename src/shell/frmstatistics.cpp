/*
 * Builds the statistics window: a list of data kinds, settings for the date range and the kind of
 * values, a choice of chart type, a framed panel where the chart stands, and Print, Save and Close
 * buttons. Form_Load fills the list and the chart-type combo and sets both dates to today. Check1
 * ("All Time") switches the date pickers off and on.
 */
#include "shell/frmstatistics.h"

#include "platform/controls.h"
#include "platform/program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

using platform::control;

// The window is a child form that resets the idle timer. Positions and sizes are given in the same
// units as setClientSizeTwips.
frmstatistics::frmstatistics(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmstatistics"));
    setWindowTitle(QStringLiteral("Statistical Analysis"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(12585, 8745);

    Frame2 = control<QGroupBox>(this, "Frame2", "Data", 120, 120, 3255, 4455);
    List1 = control<QListWidget>(Frame2, "List1", 120, 300, 3015, 4035);

    Frame3 = control<QGroupBox>(this, "Frame3", "Settings", 120, 4680, 3255, 3375);
    Check1 = control<QCheckBox>(Frame3, "Check1", "All Time", 120, 300, 1455, 315);
    Check2 = control<QCheckBox>(Frame3, "Check2", "Absolute Values", 120, 660, 1800, 315);
    Check4 = control<QCheckBox>(Frame3, "Check4", "Percent", 1980, 660, 1155, 315);
    Label1 = control<QLabel>(Frame3, "Label1", "From:", 120, 1140, 735, 255);
    DTPicker1 = control<QDateEdit>(Frame3, "DTPicker1", 900, 1080, 2235, 345);
    DTPicker1->setCalendarPopup(true);
    Label2 = control<QLabel>(Frame3, "Label2", "To:", 120, 1620, 735, 255);
    DTPicker2 = control<QDateEdit>(Frame3, "DTPicker2", 900, 1560, 2235, 345);
    DTPicker2->setCalendarPopup(true);
    Label3 = control<QLabel>(Frame3, "Label3", "Chart Type", 120, 2160, 1455, 255);
    Combo1 = control<QComboBox>(Frame3, "Combo1", 120, 2460, 3015, 315);

    Frame1 = control<QGroupBox>(this, "Frame1", "Chart", 3480, 120, 8985, 7935);
    // Stands where the chart will be drawn.
    MSChart1 = control<QFrame>(Frame1, "MSChart1", 120, 300, 8745, 7515);
    MSChart1->setFrameShape(QFrame::StyledPanel);
    MSChart1->setAutoFillBackground(true);
    MSChart1->setBackgroundRole(QPalette::Base);

    // Every button shares the same top of 8220 and the same 1335 x 375 size; the lefts step by
    // 1440, so the gaps between them are equal.
    const auto button = [this](const char *name, const char *caption, int left) {
        return control<QPushButton>(this, name, caption, left, 8220, 1335, 375);
    };
    cmdsprint = button("cmdsprint", "&Print", 8280);
    cmdssave = button("cmdssave", "&Save", 9720);
    cmdsclose = button("cmdsclose", "&Close", 11160);

    // Only Check1 is connected here; Form_Load also calls its handler directly, so the pickers
    // start in the right state.
    connect(Check1, &QCheckBox::clicked, this, &frmstatistics::Check1_Click);
}

void frmstatistics::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060, 0);
    // Check1 is ticked before Check1_Click runs, so both date pickers start disabled and the
    // window opens on all time.
    Check1->setChecked(true);
    Check2->setChecked(true);
    Check1_Click();
    const QDate today = platform::now().date();
    DTPicker1->setDate(today);
    DTPicker2->setDate(today);
    List1->addItems({"Most Visited Patient", "Gender Ratio", "Marital Status", "Blood Group",
                     "Reffered By", "Reffered To", "Cheif Complaint", "Region", "Race", "Insurance",
                     "Education", "Occupation", "Age", "Diagnosis", "No. Of patient Vs Time"});
    Combo1->addItems({"2D Bar", "3D Bar", "2D line", "3D Line", "2D Area", "3D Area", "2D Step",
                      "3D Step", "2D Combination", "3D Combination", "2D Pie"});
    Combo1->setCurrentIndex(0);
}

// With "All Time" ticked the date range has no use, so both pickers are disabled; unticking it
// enables them again.
void frmstatistics::Check1_Click()
{
    const bool allTime = Check1->isChecked();
    DTPicker1->setEnabled(!allTime);
    DTPicker2->setEnabled(!allTime);
}
