#include "records/frmpatientinfo.h"

#include "platform/controls.h"
#include "platform/flexgrid.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using platform::control;

void frmpatientinfo::buildTestsTab(QWidget *page)
{
    const auto header = [page](const char *frameName, const char *title, const char *name,
                               int left) {
        auto *frame =
            control<QGroupBox>(page, frameName, QString::fromLatin1(title), left, 60, 3255, 615);
        return control<QLabel>(frame, name, 120, 270, 3015, 285);
    };
    lbltpatientname = header("fraTPatientName", "Patient Name", "lbltpatientname", 120);
    lbltestid = header("fraTestID", "Test ID", "lbltestid", 3480);
    lbltdate = header("fraTDate", "Date", "lbltdate", 6840);
    lblttime = header("fraTTime", "Time", "lblttime", 10200);

    Frame7 = control<QGroupBox>(page, "Frame7", QStringLiteral("Test Performaed"), 120, 1320, 6615,
                                4455);
    MSFlexGrid1 = control<platform::FlexGrid>(Frame7, "MSFlexGrid1", 120, 360, 6375, 3975);
    Command1 = control<QPushButton>(Frame7, "Command1", QStringLiteral(">"), 6120, 120, 375, 195);
    Command6 = control<QPushButton>(Frame7, "Command6", QStringLiteral(">"), 6120, 120, 375, 195);
    Command6->hide();
    Frame8 = control<QGroupBox>(page, "Frame8", QStringLiteral("Test Suggested"), 6840, 1320, 6615,
                                4455);
    MSFlexGrid2 = control<platform::FlexGrid>(Frame8, "MSFlexGrid2", 120, 360, 6375, 3975);
    Command7 = control<QPushButton>(Frame8, "Command7", QStringLiteral("<"), 6000, 120, 375, 195);
    Command4 = control<QPushButton>(Frame8, "Command4", QStringLiteral(">"), 6000, 120, 375, 195);
    Command4->hide();
    cmdprintp = control<QPushButton>(page, "cmdprintp", QStringLiteral("Print Report"), 120, 5880,
                                     1800, 420);
    cmdprints = control<QPushButton>(page, "cmdprints", QStringLiteral("Print Report"), 6840, 5880,
                                     1800, 420);

    Frame9 = control<QGroupBox>(page, "Frame9", QStringLiteral("Test Result Of Suggested Test"),
                                120, 6480, 6615, 3480);
    DTPicker1 = control<QDateEdit>(Frame9, "DTPicker1", 120, 480, 2000, 315);
    txtnameoftest1 = control<QLineEdit>(Frame9, "txtnameoftest1", 2280, 480, 4200, 315);
    txtnameoftest1->setReadOnly(true);
    txttestresult1 = control<QPlainTextEdit>(Frame9, "txttestresult1", 120, 1200, 6375, 1200);
    Txttestcenter1 = control<QLineEdit>(Frame9, "Txttestcenter1", 120, 2760, 4200, 315);
    cmdupdate1 =
        control<QPushButton>(Frame9, "cmdupdate1", QStringLiteral("Update"), 4440, 2760, 2040, 420);

    Frame10 = control<QGroupBox>(page, "Frame10", QStringLiteral("Next Suggestion"), 6840, 6480,
                                 6615, 3480);
    DTPicker2 = control<QDateEdit>(Frame10, "DTPicker2", 120, 480, 2000, 315);
    txtnameoftest2 = control<QLineEdit>(Frame10, "txtnameoftest2", 2280, 480, 4200, 315);
    txttestdescription =
        control<QPlainTextEdit>(Frame10, "txttestdescription", 120, 1200, 6375, 1200);
    cmdupdate2 = control<QPushButton>(Frame10, "cmdupdate2", QStringLiteral("Update"), 4440, 2760,
                                      2040, 420);

    Timer1 = new QTimer(this);
    Timer2 = new QTimer(this);
    Timer3 = new QTimer(this);
    Timer4 = new QTimer(this);
}

void frmpatientinfo::testsTabShown() {}

void frmpatientinfo::bindTestGrids() {}
