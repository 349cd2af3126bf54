#include "shell/frmstatistics.h"

#include "platform/program.h"
#include "platform/twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

using platform::place;

namespace {
template <class T> T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
} // namespace

frmstatistics::frmstatistics(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmstatistics"));
    setWindowTitle(QStringLiteral("Statistical Analysis"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(12585, 8745);

    Frame2 = named(new QGroupBox(QStringLiteral("Data"), this), "Frame2");
    place(Frame2, 120, 120, 3255, 4455);
    List1 = named(new QListWidget(Frame2), "List1");
    place(List1, 120, 300, 3015, 4035);

    Frame3 = named(new QGroupBox(QStringLiteral("Settings"), this), "Frame3");
    place(Frame3, 120, 4680, 3255, 3375);
    Check1 = named(new QCheckBox(QStringLiteral("All Time"), Frame3), "Check1");
    place(Check1, 120, 300, 1455, 315);
    Check2 = named(new QCheckBox(QStringLiteral("Absolute Values"), Frame3), "Check2");
    place(Check2, 120, 660, 1800, 315);
    Check4 = named(new QCheckBox(QStringLiteral("Percent"), Frame3), "Check4");
    place(Check4, 1980, 660, 1155, 315);
    Label1 = named(new QLabel(QStringLiteral("From:"), Frame3), "Label1");
    place(Label1, 120, 1140, 735, 255);
    DTPicker1 = named(new QDateEdit(Frame3), "DTPicker1");
    DTPicker1->setCalendarPopup(true);
    place(DTPicker1, 900, 1080, 2235, 345);
    Label2 = named(new QLabel(QStringLiteral("To:"), Frame3), "Label2");
    place(Label2, 120, 1620, 735, 255);
    DTPicker2 = named(new QDateEdit(Frame3), "DTPicker2");
    DTPicker2->setCalendarPopup(true);
    place(DTPicker2, 900, 1560, 2235, 345);
    Label3 = named(new QLabel(QStringLiteral("Chart Type"), Frame3), "Label3");
    place(Label3, 120, 2160, 1455, 255);
    Combo1 = named(new QComboBox(Frame3), "Combo1");
    place(Combo1, 120, 2460, 3015, 315);

    Frame1 = named(new QGroupBox(QStringLiteral("Chart"), this), "Frame1");
    place(Frame1, 3480, 120, 8985, 7935);
    // Stands where the chart will be drawn.
    MSChart1 = named(new QFrame(Frame1), "MSChart1");
    MSChart1->setFrameShape(QFrame::StyledPanel);
    MSChart1->setAutoFillBackground(true);
    MSChart1->setBackgroundRole(QPalette::Base);
    place(MSChart1, 120, 300, 8745, 7515);

    const auto button = [this](const char *name, const char *caption, int left) {
        auto *b = named(new QPushButton(QString::fromUtf8(caption), this), name);
        place(b, left, 8220, 1335, 375);
        return b;
    };
    cmdsprint = button("cmdsprint", "&Print", 8280);
    cmdssave = button("cmdssave", "&Save", 9720);
    cmdsclose = button("cmdsclose", "&Close", 11160);

    connect(Check1, &QCheckBox::clicked, this, &frmstatistics::Check1_Click);
}

void frmstatistics::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060, 0);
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

void frmstatistics::Check1_Click()
{
    const bool allTime = Check1->isChecked();
    DTPicker1->setEnabled(!allTime);
    DTPicker2->setEnabled(!allTime);
}
