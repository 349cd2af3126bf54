#include "records/frmpatientinfo.h"

#include "platform/controls.h"
#include "platform/flexgrid.h"
#include "records/imageviewer.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::control;

void frmpatientinfo::buildImagesTab(QWidget *page)
{
    const auto header = [page](const char *frameName, const char *title, const char *name,
                               int left) {
        auto *frame =
            control<QGroupBox>(page, frameName, QString::fromLatin1(title), left, 600, 3255, 615);
        return control<QLabel>(frame, name, 120, 270, 3015, 285);
    };
    lblipatientname = header("fraIPatientName", "Patient Name", "lblipatientname", 120);
    lblimageid = header("fraImageID", "Image ID", "lblimageid", 3480);
    lblidate = header("fraIDate", "Date", "lblidate", 6840);
    lblitime = header("fraITime", "Time", "lblitime", 10200);

    auto *texts = control<QGroupBox>(page, "fraImageTexts", QString(), 120, 1200, 2655, 8415);
    txtannotation = control<QLineEdit>(texts, "txtannotation", 120, 480, 2415, 375);
    txtdescription = control<QPlainTextEdit>(texts, "txtdescription", 120, 1200, 2415, 3015);
    txtcomment = control<QPlainTextEdit>(texts, "txtcomment", 120, 4560, 2415, 3135);
    Command5 =
        control<QPushButton>(texts, "Command5", QStringLiteral("&Edit"), 120, 7800, 2415, 495);

    auto *buttons = control<QGroupBox>(page, "fraViewerButtons", QString(), 2880, 1320, 4575, 855);
    cmdzoomin =
        control<QPushButton>(buttons, "cmdzoomin", QStringLiteral("Zoom &In"), 120, 240, 1095, 495);
    cmdzoomout = control<QPushButton>(buttons, "cmdzoomout", QStringLiteral("Zoom &Out"), 1320, 240,
                                      975, 495);
    cmdoriginalsize = control<QPushButton>(buttons, "cmdoriginalsize", QStringLiteral("Centere&d"),
                                           2400, 240, 975, 495);
    cmdfit = control<QPushButton>(buttons, "cmdfit", QStringLiteral("&Fit"), 3480, 240, 975, 495);

    auto *props = control<QGroupBox>(page, "fraImageProperties", QStringLiteral("Image properties"),
                                     7560, 1320, 5895, 855);
    lblimgidinfo = control<QLabel>(props, "lblimgidinfo", 120, 360, 900, 285);
    lblpicturename = control<QLabel>(props, "lblpicturename", 1080, 360, 3400, 285);
    lblresolution = control<QLabel>(props, "lblresolution", 4560, 360, 1200, 285);

    imgmain = control<ImageViewer>(page, "imgmain", 2880, 2280, 7935, 7335);
    MSFlexGrid3 = control<platform::FlexGrid>(page, "MSFlexGrid3", 10920, 2520, 2535, 4575);
    const auto button = [page](const char *name, const char *text, int top) {
        return control<QPushButton>(page, name, QString::fromLatin1(text), 10920, top, 2535, 495);
    };
    cmdaddnewimage = button("cmdaddnewimage", "Add &New", 7200);
    cmdsaveimage = button("cmdsaveimage", "&Save", 7800);
    cmdprinti = button("cmdprinti", "&Print", 8400);
    cmdcloseimage = button("cmdcloseimage", "&Close", 9000);
}

void frmpatientinfo::imagesTabShown() {}

void frmpatientinfo::bindImageGrid() {}
