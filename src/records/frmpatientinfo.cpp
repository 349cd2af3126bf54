#include "records/frmpatientinfo.h"

#include "platform/controls.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using platform::control;

namespace {
constexpr int ClientWidth = 13695;
constexpr int ClientHeight = 10200;
} // namespace

frmpatientinfo::frmpatientinfo(QWidget *parent) : Form(parent)
{
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setObjectName(QStringLiteral("frmpatientinfo"));
    setWindowTitle(QStringLiteral("Patient Information Book"));
    setClientSizeTwips(ClientWidth, ClientHeight);

    SSTab1 = control<QTabWidget>(this, "SSTab1", 0, 0, ClientWidth, ClientHeight);
    const char *const tabNames[] = {"General", "ClinicalChart", "Tests", "Images"};
    const QString tabCaptions[] = {
        QStringLiteral("&General Patient Information "), QStringLiteral("&Clinical Chart"),
        QStringLiteral("&Test And Test Report "), QStringLiteral("I&mages")};
    QWidget *pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(SSTab1);
        pages[i]->setObjectName(QStringLiteral("tab") + QString::fromLatin1(tabNames[i]));
        SSTab1->addTab(pages[i], tabCaptions[i]);
    }
    buildGeneralTab(pages[0]);
    buildChartTab(pages[1]);
    buildTestsTab(pages[2]);
    buildImagesTab(pages[3]);
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) { SSTab1_Click(0); });
}

void frmpatientinfo::buildGeneralTab(QWidget *page)
{
    const auto line = [page](const char *name, int i) {
        return control<QLineEdit>(page, name, 1560 + (i / 14) * 3960, 120 + (i % 14) * 400, 2280,
                                  315);
    };
    int i = 0;
    txtpatientid = line("txtpatientid", i++);
    txtfirstname = line("txtfirstname", i++);
    txtmiddlename = line("txtmiddlename", i++);
    txtlastname = line("txtlastname", i++);
    txtdateofbirth = line("txtdateofbirth", i++);
    txtage = line("txtage", i++);
    txtnationality = line("txtnationality", i++);
    txteducation = line("txteducation", i++);
    txtoccupation = line("txtoccupation", i++);
    txtreffredto = line("txtreffredto", i++);
    txtreffredby = line("txtreffredby", i++);
    txtcity = line("txtcity", i++);
    txtstate = line("txtstate", i++);
    txtzipcode = line("txtzipcode", i++);
    txtcountry = line("txtcountry", i++);
    txtworkphone = line("txtworkphone", i++);
    txthomephone = line("txthomephone", i++);
    txtmobileno = line("txtmobileno", i++);
    txtfax = line("txtfax", i++);
    txtemail = line("txtemail", i++);
    txtdateandtime = line("txtdateandtime", i++);
    txtaddress = control<QPlainTextEdit>(page, "txtaddress", 120, 6000, 3000, 1000);
    txtnotes = control<QPlainTextEdit>(page, "txtnotes", 3240, 6000, 3000, 1000);
    txtdiagnosis = control<QPlainTextEdit>(page, "txtdiagnosis", 6360, 6000, 3000, 1000);
    cmbgender = control<QComboBox>(page, "cmbgender", 120, 7200, 2000, 315);
    cmbmaritalstatus = control<QComboBox>(page, "cmbmaritalstatus", 2240, 7200, 2000, 315);
    cmbinsurance = control<QComboBox>(page, "cmbinsurance", 4360, 7200, 2000, 315);
    for (QComboBox *c : {cmbgender, cmbmaritalstatus, cmbinsurance})
        c->setEditable(true);
    imgpatient = control<QLabel>(page, "imgpatient", 10560, 120, 2700, 2160);
    statusindicator = control<QLabel>(page, "statusindicator", 10560, 2400, 375, 375);
    lblstatusindicator = control<QLabel>(page, "lblstatusindicator", 11040, 2445, 1680, 285);
    MonthView1 = control<QCalendarWidget>(page, "MonthView1", 8160, 2760, 2700, 2370);
    MonthView2 = control<QCalendarWidget>(page, "MonthView2", 8160, 2760, 2700, 2370);
    MonthView1->hide();
    MonthView2->hide();
    const auto button = [page](const char *name, const char *text, int n) {
        return control<QPushButton>(page, name, QString::fromLatin1(text), 120 + n * 1200, 8400,
                                    1100, 375);
    };
    int b = 0;
    cmdadd = button("cmdadd", "&Add", b++);
    cmdchange = button("cmdchange", "C&hange", b++);
    cmdremove = button("cmdremove", "R&emove", b++);
    cmdicd9cm = button("cmdicd9cm", "ICD-9CM", b++);
    Command2 = button("Command2", "ICD-10", b++);
    Command3 = button("Command3", "Paste", b++);
    cmdedit = button("cmdedit", "E&dit", b++);
    cmdsave = button("cmdsave", "&Save", b++);
    cmdclose = button("cmdclose", "C&lose", b++);
    cmdprint = button("cmdprint", "&Print", b++);
    cmddelete = button("cmddelete", "&Delete Record", b++);
}

void frmpatientinfo::Form_Load() {}

void frmpatientinfo::SSTab1_Click(int)
{
    switch (SSTab1->currentIndex()) {
    case 1:
        chartTabShown();
        break;
    case 2:
        testsTabShown();
        break;
    case 3:
        imagesTabShown();
        break;
    default:
        break;
    }
}
