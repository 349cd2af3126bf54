#include "records/frmpatientinfo.h"

#include "platform/controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::control;

void frmpatientinfo::buildChartTab(QWidget *page)
{
    const auto header = [page](const char *frameName, const char *title, const char *name,
                               int left) {
        auto *frame =
            control<QGroupBox>(page, frameName, QString::fromLatin1(title), left, 60, 3255, 615);
        return control<QLabel>(frame, name, 120, 270, 3015, 285);
    };
    lblcpatientname = header("fraCPatientName", "Patient Name", "lblcpatientname", 120);
    lblchartid = header("fraChartID", "Chart ID", "lblchartid", 3480);
    lblcdate = header("fraCDate", "Date", "lblcdate", 6840);
    lblctime = header("fraCTime", "Time", "lblctime", 10200);

    auto *previous = control<QGroupBox>(page, "fraPreviousVisits",
                                        QStringLiteral("Previous Visits"), 120, 720, 13335, 6840);
    const auto section = [previous](QLabel *&title, const char *titleName, QPlainTextEdit *&box,
                                    const char *boxName, QLabel *&icon, const char *iconName,
                                    int column, int row) {
        const int left = 120 + column * 6600;
        const int top = 480 + row * 2160;
        title = control<QLabel>(previous, titleName, left, top - 300, 5400, 285);
        box = control<QPlainTextEdit>(previous, boxName, left, top, 6255, 1815);
        box->setReadOnly(true);
        icon = control<QLabel>(previous, iconName, left + 5880, top - 330, 375, 315);
    };
    section(lblcc, "lblcc", txtcc, "txtcc", Image1, "Image1", 0, 0);
    section(lblpmh, "lblpmh", txtpmh, "txtpmh", Image2, "Image2", 1, 0);
    section(lblfh, "lblfh", txtfh, "txtfh", Image3, "Image3", 0, 1);
    section(lblpe, "lblpe", txtpe, "txtpe", Image4, "Image4", 1, 1);
    section(lblmap, "lblmap", txtmap, "txtmap", Image5, "Image5", 0, 2);
    section(lblpnafv, "lblpnafv", txtpnafv, "txtpnafv", Image6, "Image6", 1, 2);
    Image7 = control<QLabel>(previous, "Image7", 5400, 4000, 375, 375);

    auto *current = control<QGroupBox>(page, "fraCurrentVisit", QStringLiteral("Current Visit"),
                                       120, 7680, 13335, 1320);
    cmbclinicaldata = control<QComboBox>(current, "cmbclinicaldata", 120, 300, 3000, 315);
    txtclinicaldata = control<QPlainTextEdit>(current, "txtclinicaldata", 3240, 300, 8400, 900);
    cmdcupdate = control<QPushButton>(current, "cmdcupdate", QStringLiteral("I&nsert"), 11760, 300,
                                      1440, 375);

    const auto button = [page](const char *name, const char *text, int i) {
        return control<QPushButton>(page, name, QString::fromLatin1(text), 120 + i * 1560, 9120,
                                    1440, 420);
    };
    cmdcedit = button("cmdcedit", "E&dit", 0);
    cmdcsave = button("cmdcsave", "&Save", 1);
    cmdcclose = button("cmdcclose", "&Close", 2);
    cmdprintc = button("cmdprintc", "&Print All", 3);
    Command8 = button("Command8", "Open Nurse Chart", 4);
}

void frmpatientinfo::chartTabShown() {}
