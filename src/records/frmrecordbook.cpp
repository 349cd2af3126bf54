#include "records/frmrecordbook.h"

#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmmedication.h"
#include "records/imageviewer.h"
#include "records/patientprocedures.h"
#include "records/patientstore.h"
#include "records/recordicons.h"
#include "reference/frmicd10.h"
#include "reference/frmicd9cm.h"
#include "reference/referencetables.h"
#include "services/auocomplete.h"
#include "services/families.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using platform::control;
using platform::msgBox;

namespace {
constexpr int ClientWidth = 13440;
constexpr int ClientHeight = 10080;
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);

const QString PhotoFilterAdd = QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,)|*.jpg;*.gif;*.tif;*.bmp");
const QString PhotoFilterChange =
    QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp)|*.jpg;*.gif;*.tif;*.bmp");

// The file dialog's filter as Qt writes it; patterns match any letter case there.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return filter;
    QStringList patterns = parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &p : parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns.append(p.toUpper());
    return parts[0] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QLabel *caption(QWidget *page, const char *name, const QString &text, int l, int t, int w,
                QWidget *buddy = nullptr)
{
    auto *c = control<QLabel>(page, name, text, l, t, w, 285);
    if (buddy)
        c->setBuddy(buddy);
    return c;
}

QLabel *headerValue(QGroupBox *frame, const char *name, int width)
{
    auto *l = control<QLabel>(frame, name, 120, 270, width - 240, 285);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPlainTextEdit *multiLine(QWidget *page, const char *name, int l, int t, int w, int h,
                          int maxLength = 0)
{
    auto *box = control<QPlainTextEdit>(page, name, l, t, w, h);
    box->setTabChangesFocus(true);
    if (maxLength > 0) {
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxLength] {
            const QString text = box->toPlainText();
            if (text.size() > maxLength) {
                box->setPlainText(text.left(maxLength));
                box->moveCursor(QTextCursor::End);
            }
        });
    }
    return box;
}

} // namespace

frmrecordbook::frmrecordbook(QWidget *parent) : Form(parent)
{
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setObjectName(QStringLiteral("frmrecordbook"));
    setWindowTitle(QStringLiteral("Record Book"));
    // Resizable; the tabs follow the window, never smaller than their design.
    setMinimumSize(platform::px(ClientWidth), platform::px(ClientHeight));
    setClientSizeTwips(ClientWidth, ClientHeight, false);

    SSTab1 = control<QTabWidget>(this, "SSTab1", 0, 0, ClientWidth, ClientHeight);
    const char *const tabNames[] = {"General", "ClinicalChart", "Tests", "Images"};
    const QString tabCaptions[] = {
        QStringLiteral("&General Patient Information "), QStringLiteral("&Clinical Chart"),
        QStringLiteral("&Test And Test Report"), QStringLiteral("&Images")};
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
    wireHandlers();
}

void frmrecordbook::buildGeneralTab(QWidget *page)
{
    const auto row = [](int i) { return 120 + i * 400; };
    const int l1 = 120, b1 = 1560, w1 = 2280, l2 = 4020, b2 = 5520, w2 = 2400;
    const auto line = [page](const char *name, int l, int t, int w) {
        return control<QLineEdit>(page, name, l, t, w, 315);
    };

    txtpatientid = line("txtpatientid", b1, row(0), w1);
    txtpatientid->setReadOnly(true);
    caption(page, "lblpatientid", QStringLiteral("Patient ID#"), l1, row(0) + 30, 1380,
            txtpatientid);
    txtfirstname = line("txtfirstname", b1, row(1), w1);
    caption(page, "lblfirstname", QStringLiteral("First Name*"), l1, row(1) + 30, 1380,
            txtfirstname);
    txtmiddlename = line("txtmiddlename", b1, row(2), w1);
    caption(page, "lblmiddlename", QStringLiteral("Middle Name"), l1, row(2) + 30, 1380,
            txtmiddlename);
    txtlastname = line("txtlastname", b1, row(3), w1);
    caption(page, "lbllastname", QStringLiteral("Last Name*"), l1, row(3) + 30, 1380, txtlastname);
    cmbgender = control<QComboBox>(page, "cmbgender", b1, row(4), w1, 315);
    cmbgender->setEditable(true);
    caption(page, "lblgender", QStringLiteral("Gender"), l1, row(4) + 30, 1380, cmbgender);
    txtdateofbirth = line("txtdateofbirth", b1, row(5), w1);
    txtdateofbirth->setReadOnly(true);
    caption(page, "lbldateofbirth", QStringLiteral("Date Of Birth*"), l1, row(5) + 30, 1380,
            txtdateofbirth);
    txtage = line("txtage", b1, row(6), 900);
    txtage->setReadOnly(true);
    caption(page, "lblage", QStringLiteral("Age"), l1, row(6) + 30, 1380, txtage);
    caption(page, "lblyears", QStringLiteral("Year(s)"), b1 + 1000, row(6) + 30, 1200);
    cmbmaritalstatus = control<QComboBox>(page, "cmbmaritalstatus", b1, row(7), w1, 315);
    cmbmaritalstatus->setEditable(true);
    caption(page, "lblmaritalstatus", QStringLiteral("Marital Status"), l1, row(7) + 30, 1380,
            cmbmaritalstatus);
    txtnationality = line("txtnationality", b1, row(8), w1);
    caption(page, "lblnationality", QStringLiteral("Nationality"), l1, row(8) + 30, 1380,
            txtnationality);
    txteducation = line("txteducation", b1, row(9), w1);
    caption(page, "lbleducation", QStringLiteral("Education"), l1, row(9) + 30, 1380, txteducation);
    txtoccupation = line("txtoccupation", b1, row(10), w1);
    caption(page, "lbloccupation", QStringLiteral("Occupation"), l1, row(10) + 30, 1380,
            txtoccupation);
    cmbinsurance = control<QComboBox>(page, "cmbinsurance", b1, row(11), w1, 315);
    cmbinsurance->setEditable(true);
    caption(page, "lblinsurance", QStringLiteral("Insurance"), l1, row(11) + 30, 1380,
            cmbinsurance);
    txtreffredto = line("txtreffredto", b1, row(12), w1);
    caption(page, "lblreffredto", QStringLiteral("Reffered To"), l1, row(12) + 30, 1380,
            txtreffredto);
    txtreffredby = line("txtreffredby", b1, row(13), w1);
    caption(page, "lblreffredby", QStringLiteral("Reffered By"), l1, row(13) + 30, 1380,
            txtreffredby);

    txtaddress = multiLine(page, "txtaddress", b2, row(0), w2, 1110, 255);
    caption(page, "lbladdress", QStringLiteral("Address"), l2, row(0) + 30, 1260, txtaddress);
    const auto second = [&](QLineEdit *&box, const char *name, const char *label, const char *text,
                            int i) {
        box = line(name, b2, row(i), w2);
        caption(page, label, QString::fromLatin1(text), l2, row(i) + 30, 1440, box);
    };
    second(txtcity, "txtcity", "lblcity", "City", 3);
    second(txtstate, "txtstate", "lblstate", "State", 4);
    second(txtzipcode, "txtzipcode", "lblzipcode", "Zip code", 5);
    second(txtcountry, "txtcountry", "lblcountry", "Country", 6);
    second(txtworkphone, "txtworkphone", "lblworkphone", "Work Phone", 7);
    second(txthomephone, "txthomephone", "lblhomephone", "Home Phone", 8);
    second(txtmobileno, "txtmobileno", "lblmobileno", "Mobile No.", 9);
    second(txtfax, "txtfax", "lblfax", "Fax", 10);
    second(txtemail, "txtemail", "lblemail", "Email", 11);
    second(txtdateandtime, "txtdateandtime", "lbldateandtime", "Date Of Entry*", 12);
    txtdateandtime->setReadOnly(true);

    txtnotes = multiLine(page, "txtnotes", l1, row(15), b1 + w1 - l1, 1800);
    caption(page, "lblnotes", QStringLiteral("Notes"), l1, row(14) + 60, 1380, txtnotes);
    txtdiagnosis = multiLine(page, "txtdiagnosis", l2, row(15), b2 + w2 - l2, 1800);
    caption(page, "lbldiagnosis", QStringLiteral("Daignosis"), l2, row(14) + 60, 1260,
            txtdiagnosis);
    Command3 = control<QPushButton>(page, "Command3", QStringLiteral("Paste"), b2 + w2 - 1080,
                                    row(14), 1080, 345);

    imgpatient = control<QLabel>(page, "imgpatient", 8160, 120, 2700, 2160);
    imgpatient->setFrameShape(QFrame::Box);
    imgpatient->setAlignment(Qt::AlignCenter);
    imgpatient->setAccessibleName(QStringLiteral("Patient photo"));
    cmdadd = control<QPushButton>(page, "cmdadd", QStringLiteral("&Add"), 8160, 2340, 870, 375);
    cmdchange =
        control<QPushButton>(page, "cmdchange", QStringLiteral("C&hange"), 9075, 2340, 870, 375);
    cmdremove =
        control<QPushButton>(page, "cmdremove", QStringLiteral("R&emove"), 9990, 2340, 870, 375);

    MonthView1 = control<QCalendarWidget>(page, "MonthView1", 8160, 2760, 2880, 2370);
    MonthView2 = control<QCalendarWidget>(page, "MonthView2", 8160, 2760, 2880, 2370);
    for (QCalendarWidget *m : {MonthView1, MonthView2}) {
        m->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        m->setSelectedDate(QDate::currentDate());
        m->hide();
    }
    MonthView1->setAccessibleName(QStringLiteral("Date Of Birth calendar"));
    MonthView2->setAccessibleName(QStringLiteral("Date Of Entry calendar"));

    cmdicd9cm =
        control<QPushButton>(page, "cmdicd9cm", QStringLiteral("ICD-9CM"), 8160, 5280, 1300, 375);
    cmdicd9cm->setToolTip(
        QStringLiteral("Click to open International Classification of disease 9cm database"));
    Command2 =
        control<QPushButton>(page, "Command2", QStringLiteral("ICD-10"), 9560, 5280, 1300, 375);
    Command2->setToolTip(
        QStringLiteral("Click to open International Classification of disease 10 database"));

    statusindicator = control<QLabel>(page, "statusindicator", 11160, 120, 375, 375);
    statusindicator->setToolTip(QStringLiteral("set patient status"));
    statusindicator->setFrameShape(QFrame::Box);
    statusindicator->setCursor(Qt::PointingHandCursor);
    statusindicator->setAccessibleName(QStringLiteral("set patient status"));
    lblstatusindicator = control<QLabel>(page, "lblstatusindicator", 11640, 165, 1680, 285);

    cmdsave =
        control<QPushButton>(page, "cmdsave", QStringLiteral("&Save"), 11160, 6000, 2040, 420);
    cmdreset =
        control<QPushButton>(page, "cmdreset", QStringLiteral("&Reset"), 11160, 6480, 2040, 420);
    cmdprint =
        control<QPushButton>(page, "cmdprint", QStringLiteral("&Print"), 11160, 6960, 2040, 420);
    cmdclose =
        control<QPushButton>(page, "cmdclose", QStringLiteral("C&lose"), 11160, 7440, 2040, 420);
}

void frmrecordbook::buildChartTab(QWidget *page)
{
    const auto frame = [page](const char *name, const char *title, int l, int w) {
        return control<QGroupBox>(page, name, QString::fromLatin1(title), l, 60, w, 600);
    };
    lblpnamec = headerValue(frame("fraPatientc", "Patient ID", 120, 5400), "lblpnamec", 5400);
    lblcidc = headerValue(frame("fraChartc", "Chart ID", 5640, 2400), "lblcidc", 2400);
    lbldatec = headerValue(frame("fraDatec", "Date", 8160, 2400), "lbldatec", 2400);
    lbltimec = headerValue(frame("fraTimec", "Time", 10680, 2640), "lbltimec", 2640);

    auto *visit = control<QGroupBox>(page, "fraPatientVisit", QStringLiteral("Patient Visit"), 120,
                                     720, 13200, 8100);
    const auto section = [visit](QLabel *&title, const char *titleName, const char *text,
                                 QPlainTextEdit *&box, const char *boxName, QLabel *&printIcon,
                                 const char *iconName, int left, int top, bool rightColumn) {
        box = multiLine(visit, boxName, left, top, 6375, 1680);
        const int iconLeft = rightColumn ? 6840 : 6120;
        const int titleLeft = rightColumn ? 7260 : 120;
        title = caption(visit, titleName, QString::fromLatin1(text), titleLeft, top - 300,
                        rightColumn ? 5900 : 5400, box);
        title->setTextFormat(Qt::PlainText);
        printIcon = recordicons::make(visit, iconName, iconLeft, top - 360, recordicons::printer(),
                                      QStringLiteral("Print ") + QString::fromLatin1(text));
    };
    section(lblcc, "lblcc", "Chief Complaint*", txtchiefcomplaint, "txtchiefcomplaint", Image1,
            "Image1", 120, 1320, false);
    section(lblpmh, "lblpmh", "Past Medical History", txtpastmedicalhistory,
            "txtpastmedicalhistory", Image2, "Image2", 6840, 1320, true);
    section(lblfh, "lblfh", "Family History", txtfamilyhistory, "txtfamilyhistory", Image3,
            "Image3", 120, 3480, false);
    section(lblpe, "lblpe", "Physical Examination", txtphysical, "txtphysical", Image4, "Image4",
            6840, 3480, true);
    section(lblmap, "lblmap", "Medication And Prescription", txtmedication, "txtmedication", Image5,
            "Image5", 120, 5640, false);
    section(lblpnafv, "lblpnafv", "Progress Note And Further Visit", txtprogress, "txtprogress",
            Image6, "Image6", 6840, 5640, true);
    lblmap->resize(platform::px(5400) - platform::px(600), lblmap->height());
    Image7 = recordicons::make(visit, "Image7", 5640, 5280, recordicons::medication(),
                               QStringLiteral("Medication Chart"));

    auto *select =
        control<QGroupBox>(visit, "fraSelect", QStringLiteral("Select"), 120, 7380, 3000, 660);
    cmbclinicalchart = control<QComboBox>(select, "cmbclinicalchart", 120, 270, 2760, 315);
    cmbclinicalchart->setAccessibleName(QStringLiteral("Select"));
    txtclinicalchart = multiLine(visit, "txtclinicalchart", 3240, 7440, 7080, 600);
    txtclinicalchart->setAccessibleName(QStringLiteral("Clinical chart entry"));
    cmdinsert =
        control<QPushButton>(visit, "cmdinsert", QStringLiteral("I&nsert"), 10440, 7440, 1320, 375);
    Command1 =
        control<QPushButton>(visit, "Command1", QStringLiteral("Clear"), 11880, 7440, 1200, 375);

    cmdsavec =
        control<QPushButton>(page, "cmdsavec", QStringLiteral("&Save"), 7440, 8880, 1320, 420);
    cmdresetc =
        control<QPushButton>(page, "cmdresetc", QStringLiteral("&Reset"), 8880, 8880, 1320, 420);
    cmdclosec =
        control<QPushButton>(page, "cmdclosec", QStringLiteral("C&lose"), 10320, 8880, 1320, 420);
    cmdprintc = control<QPushButton>(page, "cmdprintc", QStringLiteral("&Print All"), 11760, 8880,
                                     1560, 420);
}

void frmrecordbook::buildTestsTab(QWidget *page)
{
    const auto frame = [page](const char *name, const char *title, int l, int w) {
        return control<QGroupBox>(page, name, QString::fromLatin1(title), l, 60, w, 600);
    };
    lblpnamet = headerValue(frame("fraPatientt", "Patient ID", 120, 5400), "lblpnamet", 5400);
    lbltidt = headerValue(frame("fraTestt", "Test ID", 5640, 2400), "lbltidt", 2400);
    lbldatet = headerValue(frame("fraDatet", "Date", 8160, 2400), "lbldatet", 2400);
    lbltimet = headerValue(frame("fraTimet", "Time", 10680, 2640), "lbltimet", 2640);

    auto *performed = control<QGroupBox>(page, "fraTestPerformed", QStringLiteral("Test Performed"),
                                         120, 720, 13200, 4260);
    DTPicker1 = control<QDateEdit>(performed, "DTPicker1", 1680, 300, 1800, 315);
    caption(performed, "lbldatep", QStringLiteral("Date of Test*"), 120, 330, 1500, DTPicker1);
    txttestnamep = control<QLineEdit>(performed, "txttestnamep", 5160, 300, 2700, 315);
    caption(performed, "lbltestnamep", QStringLiteral("Name of Test*"), 3600, 330, 1500,
            txttestnamep);
    txttestcenterp = control<QLineEdit>(performed, "txttestcenterp", 9300, 300, 3780, 315);
    caption(performed, "lbltestcenterp", QStringLiteral("Test Center"), 8040, 330, 1200,
            txttestcenterp);
    txttestdescriptionp = multiLine(performed, "txttestdescriptionp", 1680, 720, 5160, 720, 255);
    caption(performed, "lbltestdescriptionp", QStringLiteral("Test Description"), 120, 750, 1500,
            txttestdescriptionp);
    txttestresultp = multiLine(performed, "txttestresultp", 8220, 720, 4860, 720, 255);
    caption(performed, "lbltestresultp", QStringLiteral("Test Result*"), 6960, 750, 1200,
            txttestresultp);
    cmdsavep =
        control<QPushButton>(performed, "cmdsavep", QStringLiteral("Save"), 1680, 1560, 1100, 375);
    cmdresetp = control<QPushButton>(performed, "cmdresetp", QStringLiteral("Reset"), 2880, 1560,
                                     1100, 375);
    cmdprintp = control<QPushButton>(performed, "cmdprintp", QStringLiteral("Print "), 4080, 1560,
                                     1100, 375);
    MSFlexGrid1 = control<platform::FlexGrid>(performed, "MSFlexGrid1", 120, 2040, 12960, 2100);

    auto *suggested = control<QGroupBox>(page, "fraTestSuggested", QStringLiteral("Test Suggested"),
                                         120, 5040, 13200, 3840);
    DTPicker2 = control<QDateEdit>(suggested, "DTPicker2", 1680, 300, 1800, 315);
    caption(suggested, "lbldates", QStringLiteral("Date of Test*"), 120, 330, 1500, DTPicker2);
    txttestnames = control<QLineEdit>(suggested, "txttestnames", 5160, 300, 2700, 315);
    caption(suggested, "lbltestnames", QStringLiteral("Name of Test*"), 3600, 330, 1500,
            txttestnames);
    txttestdescriptions = multiLine(suggested, "txttestdescriptions", 1680, 720, 11400, 720, 255);
    caption(suggested, "lbltestdescriptions", QStringLiteral("Test Description"), 120, 750, 1500,
            txttestdescriptions);
    cmdsaves =
        control<QPushButton>(suggested, "cmdsaves", QStringLiteral("Save"), 1680, 1560, 1100, 375);
    cmdresets = control<QPushButton>(suggested, "cmdresets", QStringLiteral("Reset"), 2880, 1560,
                                     1100, 375);
    cmdprints = control<QPushButton>(suggested, "cmdprints", QStringLiteral("Print "), 4080, 1560,
                                     1100, 375);
    MSFlexGrid2 = control<platform::FlexGrid>(suggested, "MSFlexGrid2", 120, 2040, 12960, 1680);
    for (QDateEdit *d : {DTPicker1, DTPicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(platform::shortDateFormat());
        d->setDate(QDate::currentDate());
    }
}

void frmrecordbook::buildImagesTab(QWidget *page)
{
    const auto frame = [page](const char *name, const char *title, int l, int w) {
        return control<QGroupBox>(page, name, QString::fromLatin1(title), l, 60, w, 600);
    };
    lblipatientname =
        headerValue(frame("fraPatienti", "Patient Name", 120, 5400), "lblipatientname", 5400);
    lblimageid = headerValue(frame("fraImagei", "Image ID", 5640, 2400), "lblimageid", 2400);
    lblidate = headerValue(frame("fraDatei", "Date", 8160, 2400), "lblidate", 2400);
    lblitime = headerValue(frame("fraTimei", "Time", 10680, 2640), "lblitime", 2640);

    imgmain = control<ImageViewer>(page, "imgmain", 120, 720, 7200, 6000);
    imgmain->setAccessibleName(QStringLiteral("Image viewer"));
    cmdzoomin =
        control<QPushButton>(page, "cmdzoomin", QStringLiteral("Zoom &In"), 120, 6840, 1320, 375);
    cmdzoomout = control<QPushButton>(page, "cmdzoomout", QStringLiteral("Zoom &Out"), 1560, 6840,
                                      1320, 375);
    cmdoriginalsize = control<QPushButton>(page, "cmdoriginalsize", QStringLiteral("Centere&d"),
                                           3000, 6840, 1320, 375);
    cmdfit = control<QPushButton>(page, "cmdfit", QStringLiteral("&Fit"), 4440, 6840, 1320, 375);

    auto *props = control<QGroupBox>(page, "fraImageProperties", QStringLiteral("Image properties"),
                                     7440, 720, 5880, 1200);
    lblimgidinfo = control<QLabel>(props, "lblimgidinfo", 120, 270, 5640, 255);
    lblpicturename = control<QLabel>(props, "lblpicturename", 120, 540, 5640, 255);
    lblresolution = control<QLabel>(props, "lblresolution", 120, 810, 5640, 255);
    for (QLabel *l : {lblimgidinfo, lblpicturename, lblresolution})
        l->setTextFormat(Qt::PlainText);

    txtannotation = control<QLineEdit>(page, "txtannotation", 9000, 2040, 4320, 315);
    caption(page, "lblannotation", QStringLiteral("Annotation* :"), 7440, 2070, 1500,
            txtannotation);
    txtdescription = multiLine(page, "txtdescription", 9000, 2460, 4320, 720, 255);
    caption(page, "lbldescription", QStringLiteral("Description :"), 7440, 2490, 1500,
            txtdescription);
    txtcomment = multiLine(page, "txtcomment", 9000, 3300, 4320, 720, 255);
    caption(page, "lblcomment", QStringLiteral("Comment :"), 7440, 3330, 1500, txtcomment);
    MSFlexGrid3 = control<platform::FlexGrid>(page, "MSFlexGrid3", 7440, 4440, 5880, 2280);
    caption(page, "lblimagelist", QStringLiteral("Image List"), 7440, 4140, 1500, MSFlexGrid3);
    cmdaddnewimage = control<QPushButton>(page, "cmdaddnewimage", QStringLiteral("I&mport Image"),
                                          7440, 6840, 1440, 375);
    cmdsaveimage =
        control<QPushButton>(page, "cmdsaveimage", QStringLiteral("&Save"), 8970, 6840, 1380, 375);
    cmdcloseimage = control<QPushButton>(page, "cmdcloseimage", QStringLiteral("&Close"), 10440,
                                         6840, 1380, 375);
    cmdprinti =
        control<QPushButton>(page, "cmdprinti", QStringLiteral("&Print"), 11910, 6840, 1410, 375);
}

QList<QLineEdit *> frmrecordbook::generalLineBoxes() const
{
    return {txtfirstname,   txtmiddlename, txtlastname,  txtcity,       txtstate,
            txtzipcode,     txtcountry,    txteducation, txtoccupation, txtworkphone,
            txthomephone,   txtmobileno,   txtfax,       txtemail,      txtdateofbirth,
            txtnationality, txtreffredto,  txtreffredby, txtdateandtime};
}

void frmrecordbook::wireHandlers()
{
    // Buttons whose handlers wait for a window not built yet stay disabled; none at present.
    m_waiting = {};
    for (QPushButton *b : std::as_const(m_waiting))
        b->setEnabled(false);

    connect(SSTab1, &QTabWidget::currentChanged, this, &frmrecordbook::SSTab1_Click);

    // Change rules.
    for (QLineEdit *box : generalLineBoxes())
        connect(box, &QLineEdit::textChanged, this, &frmrecordbook::generalChange);
    for (QPlainTextEdit *box : {txtaddress, txtnotes, txtdiagnosis})
        connect(box, &QPlainTextEdit::textChanged, this, &frmrecordbook::generalChange);
    for (QPlainTextEdit *box : {txtchiefcomplaint, txtpastmedicalhistory, txtfamilyhistory,
                                txtphysical, txtmedication, txtprogress})
        connect(box, &QPlainTextEdit::textChanged, this, &frmrecordbook::chartChange);
    for (QComboBox *c : {cmbgender, cmbmaritalstatus, cmbinsurance})
        connect(c, &QComboBox::editTextChanged, this, [this] { setButton(cmdreset, true); });

    // GotFocus: the word list first, then the month views.
    const auto general = [this](QWidget *box, bool words) {
        if (words)
            families::attachWordList(this, box, &Session::AcGeneral);
        whenFocused(box, [this] { showMonthViews(false, false); });
    };
    for (QWidget *box : std::initializer_list<QWidget *>{
             txtfirstname, txtmiddlename, txtlastname, txtaddress, txtcity, txtstate, txtzipcode,
             txtcountry, txteducation, txtoccupation, txtnationality, txtreffredto, txtreffredby,
             txtnotes, txtdiagnosis})
        general(box, true);
    for (QWidget *box : std::initializer_list<QWidget *>{txtage, txtworkphone, txthomephone,
                                                         txtmobileno, txtfax, txtemail})
        general(box, false);
    whenFocused(txtdateofbirth, [this] { showMonthViews(true, false); });
    whenFocused(txtdateandtime, [this] { showMonthViews(false, true); });
    txtdateofbirth->installEventFilter(this);
    txtdateandtime->installEventFilter(this);
    statusindicator->installEventFilter(this);
    for (QLabel *i : {Image1, Image2, Image3, Image4, Image5, Image6, Image7})
        i->installEventFilter(this);
    families::attachWordList(this, txtclinicalchart, &Session::AcClinical);
    for (QWidget *box : std::initializer_list<QWidget *>{txtchiefcomplaint, txtpastmedicalhistory,
                                                         txtfamilyhistory, txtphysical,
                                                         txtmedication, txtprogress})
        families::attachWordList(this, box, &Session::AcGeneral);
    for (QWidget *box :
         std::initializer_list<QWidget *>{txttestnamep, txttestdescriptionp, txttestresultp,
                                          txttestcenterp, txttestnames, txttestdescriptions})
        families::attachWordList(this, box, &Session::AcTests);
    for (QWidget *box : std::initializer_list<QWidget *>{txtannotation, txtdescription, txtcomment})
        families::attachWordList(this, box, &Session::AcImages);
    for (QWidget *c : std::initializer_list<QWidget *>{cmbgender, cmbmaritalstatus})
        whenFocused(c, [this] { showMonthViews(false, false); });

    // LostFocus checks.
    for (QWidget *box :
         std::initializer_list<QWidget *>{txtworkphone, txthomephone, txtmobileno, txtfax})
        families::checkNumberOnLeave(this, box);
    families::checkEmailOnLeave(this, txtemail);

    connect(MonthView1, &QCalendarWidget::clicked, this, &frmrecordbook::MonthView1_DateClick);
    connect(MonthView1, &QCalendarWidget::activated, this, &frmrecordbook::MonthView1_DateClick);
    connect(MonthView2, &QCalendarWidget::clicked, this, &frmrecordbook::MonthView2_DateClick);
    connect(MonthView2, &QCalendarWidget::activated, this, &frmrecordbook::MonthView2_DateClick);

    connect(cmdsave, &QPushButton::clicked, this, &frmrecordbook::cmdsave_Click);
    connect(cmdreset, &QPushButton::clicked, this, &frmrecordbook::cmdreset_Click);
    connect(cmdclose, &QPushButton::clicked, this, &frmrecordbook::cmdclose_Click);
    connect(cmdadd, &QPushButton::clicked, this, &frmrecordbook::cmdadd_Click);
    connect(cmdchange, &QPushButton::clicked, this, &frmrecordbook::cmdchange_Click);
    connect(cmdremove, &QPushButton::clicked, this, &frmrecordbook::cmdremove_Click);
    connect(cmdicd9cm, &QPushButton::clicked, this, &frmrecordbook::cmdicd9cm_Click);
    connect(cmdprint, &QPushButton::clicked, this, &frmrecordbook::cmdprint_Click);
    connect(Command1, &QPushButton::clicked, this, &frmrecordbook::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmrecordbook::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmrecordbook::Command3_Click);
    connect(cmdclosec, &QPushButton::clicked, this, &frmrecordbook::cmdclosec_Click);
    connect(cmdcloseimage, &QPushButton::clicked, this, &frmrecordbook::cmdcloseimage_Click);
    connect(cmdprintc, &QPushButton::clicked, this, [this] {
        patientprocedures::RequestReport(this, QStringLiteral("recordbook"),
                                         QStringLiteral("clinicalall"));
    });

    wireTabs();

    // The chart-title window changes what the chart tab shows: the book closes, unasked.
    connect(&services::shell(), &services::ShellServices::chartTitlesEditing, this,
            [this] { unloadForm(); });
}

void frmrecordbook::Form_Load()
{
    // The six buttons are off before anything is read, whatever fails below.
    for (QPushButton *b : {cmdsave, cmdprint, cmdreset, cmdsavec, cmdprintc, cmdresetc})
        b->setEnabled(false);
    clinicalsaved = false;
    // Unloading the existing-patient window comes with that window.
    imageloaded = false;
    setStatusIndicator(true);

    // Each step on its own: a failing one is reported and the rest still runs.
    const auto step = [](const auto &run) {
        try {
            run();
        } catch (const RuntimeError &e) {
            mainmodule::ReportError(e);
        }
    };
    step([this] {
        const QStringList titles = referencetables::readChartTitles();
        cmbclinicalchart->addItems(titles);
        cmbclinicalchart->setCurrentIndex(0);
        QLabel *labels[] = {lblcc, lblpmh, lblfh, lblpe, lblmap, lblpnafv};
        for (int i = 0; i < 6 && i < titles.size(); ++i)
            labels[i]->setText(titles[i]);
    });
    services::shell().setPanelText(2, QStringLiteral("Patient : New Patient"));
    MSFlexGrid1->setCols(6);
    MSFlexGrid1->setRows(1);
    const char *const performed[] = {
        "Test ID", "Date", "Name of Test", "Test Center", "Test Description", "Test Result"};
    for (int c = 0; c < 6; ++c)
        MSFlexGrid1->setTextMatrix(0, c, QString::fromLatin1(performed[c]));
    MSFlexGrid2->setCols(4);
    MSFlexGrid2->setRows(1);
    const char *const suggested[] = {"Test ID", "Date", "Name of Test", "Test Description"};
    for (int c = 0; c < 4; ++c)
        MSFlexGrid2->setTextMatrix(0, c, QString::fromLatin1(suggested[c]));
    // The image list's header row has no captions.
    MSFlexGrid3->setCols(9);
    MSFlexGrid3->setRows(1);
    generalsaved = false;

    if (QMdiSubWindow *sub = subWindow())
        sub->adjustSize();
    placeFromMain(3060, 0);
    SSTab1->setCurrentIndex(0);

    photopath = platform::programPath(QStringLiteral("no_image.jpg"));
    step([this] {
        const QImage img = picturestore::read(photopath);
        if (img.isNull())
            throw RuntimeError(err::FileNotFound, photopath);
        showPhoto(img);
    });

    cmbgender->addItems(
        {QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other")});
    cmbmaritalstatus->addItems({QStringLiteral("Single"), QStringLiteral("Married"),
                                QStringLiteral("Saparated"), QStringLiteral("Divorced"),
                                QStringLiteral("Other")});
    for (QComboBox *c : {cmbgender, cmbmaritalstatus}) {
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    step([this] {
        cmbinsurance->addItems(referencetables::readInsuranceNames());
        cmbinsurance->setCurrentIndex(-1);
        cmbinsurance->setEditText(QString());
    });

    try {
        txtpatientid->setText(QString::number(patientstore::nextPatientNumber()));
    } catch (const RuntimeError &e) {
        // Without a number no patient can be saved: the book does not stay open.
        mainmodule::ReportError(e);
        setEnabled(false);
        QTimer::singleShot(0, this, [this] { unloadForm(); });
    }
    // Loading the boxes is not the user's editing.
    cmdreset->setEnabled(false);
}

void frmrecordbook::resizeEvent(QResizeEvent *e)
{
    Form::resizeEvent(e);
    SSTab1->setGeometry(rect());
}

bool frmrecordbook::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (watched == txtdateofbirth)
            showMonthViews(true, false);
        else if (watched == txtdateandtime)
            showMonthViews(false, true);
        else if (watched == statusindicator)
            statusindicator_Click();
        else if (watched == Image1 || watched == Image2 || watched == Image3 || watched == Image4 ||
                 watched == Image5 || watched == Image6) {
            static const QHash<QString, QString> kinds = {
                {QStringLiteral("Image1"), QStringLiteral("clinicalcc")},
                {QStringLiteral("Image2"), QStringLiteral("clinicalpmh")},
                {QStringLiteral("Image3"), QStringLiteral("clinicalfh")},
                {QStringLiteral("Image4"), QStringLiteral("clinicalpe")},
                {QStringLiteral("Image5"), QStringLiteral("clinicalmap")},
                {QStringLiteral("Image6"), QStringLiteral("clinicalpnafv")}};
            patientprocedures::RequestReport(this, QStringLiteral("recordbook"),
                                             kinds.value(watched->objectName()));
        } else if (watched == Image7) {
            // An open chart is discarded; the new one exports into this window's section.
            frmmedication::openFor(QStringLiteral("recordbook"), {txtmedication, this, {}});
        }
    }
    return Form::eventFilter(watched, e);
}

void frmrecordbook::setButton(QPushButton *button, bool enabled)
{
    button->setEnabled(enabled && !m_waiting.contains(button));
}

void frmrecordbook::requiredRule()
{
    const bool filled = !txtfirstname->text().isEmpty() && !txtlastname->text().isEmpty() &&
                        !txtdateofbirth->text().isEmpty() && !txtdateandtime->text().isEmpty();
    setButton(cmdsave, filled);
    setButton(cmdprint, filled);
}

void frmrecordbook::generalChange()
{
    setButton(cmdreset, true);
    requiredRule();
}

void frmrecordbook::chartChange()
{
    setButton(cmdresetc, true);
    const bool filled = !txtchiefcomplaint->toPlainText().isEmpty();
    setButton(cmdsavec, filled);
    setButton(cmdprintc, filled);
}

void frmrecordbook::showMonthViews(bool first, bool second)
{
    MonthView1->setVisible(first);
    MonthView2->setVisible(second);
    if (first)
        MonthView1->raise();
    if (second)
        MonthView2->raise();
}

void frmrecordbook::setStatusIndicator(bool active)
{
    const QColor c = active ? Green : Red;
    statusindicator->setProperty("BackColor", c);
    statusindicator->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid black; }").arg(c.name()));
    lblstatusindicator->setText(active ? QStringLiteral("Active Patient")
                                       : QStringLiteral("Inactive Patient"));
    session().PatientActive = active;
}

QColor frmrecordbook::statusColour() const
{
    return statusindicator->property("BackColor").value<QColor>();
}

void frmrecordbook::statusindicator_Click()
{
    setStatusIndicator(statusColour() != Green);
    setButton(cmdreset, true);
    requiredRule();
}

void frmrecordbook::SSTab1_Click(int tab)
{
    if (tab <= 0 || tab > 3)
        return;
    if (!generalsaved) {
        msgBox(QStringLiteral("please save the general information of patient"), QMessageBox::Ok,
               platform::Icon::Warning);
        SSTab1->setCurrentIndex(0);
        return;
    }
    if (txtfirstname->text().isEmpty() || txtlastname->text().isEmpty() ||
        txtdateofbirth->text().isEmpty() || txtdateandtime->text().isEmpty()) {
        msgBox(QStringLiteral("please fill the general information page...."), QMessageBox::Ok,
               platform::Icon::Warning);
        SSTab1->setCurrentIndex(0);
        return;
    }
    QLabel *headers[4][4] = {{},
                             {lblpnamec, lblcidc, lbldatec, lbltimec},
                             {lblpnamet, lbltidt, lbldatet, lbltimet},
                             {lblipatientname, lblimageid, lblidate, lblitime}};
    if (tab == 3)
        cmdsaveimage->setEnabled(false);
    const QDateTime when = platform::now();
    m_headerStamp[tab] = when;
    headers[tab][0]->setText(txtfirstname->text() + QLatin1Char(' ') + txtmiddlename->text() +
                             QLatin1Char(' ') + txtlastname->text());
    headers[tab][1]->setText(txtpatientid->text());
    headers[tab][2]->setText(platform::shortDate(when.date()));
    headers[tab][3]->setText(platform::longTime(when.time()));
}

void frmrecordbook::Command1_Click()
{
    txtclinicalchart->setPlainText(QString());
}

void frmrecordbook::Command2_Click()
{
    platform::Forms::show<frmicd10>();
}

void frmrecordbook::cmdicd9cm_Click()
{
    platform::Forms::show<frmicd9cm>();
}

void frmrecordbook::Command3_Click()
{
    txtdiagnosis->setPlainText(txtdiagnosis->toPlainText() + QApplication::clipboard()->text() +
                               QLatin1Char('\n'));
}

QString frmrecordbook::ageText(const QDate &birth, const QDate &entry)
{
    const int age = entry.year() - birth.year();
    return age >= 0 ? QString::number(age) : QString();
}

void frmrecordbook::MonthView1_DateClick(const QDate &date)
{
    pickeddateofbirth = date;
    txtdateofbirth->setText(platform::shortDate(date));
    txtage->setText(ageText(pickeddateofbirth, pickeddateofentry));
    // A birth date later than an entry date already accepted is refused as well.
    if (!txtdateandtime->text().isEmpty())
        checkEntryAfterBirth();
    MonthView1->hide();
    cmbmaritalstatus->setFocus();
}

void frmrecordbook::checkEntryAfterBirth()
{
    const QDate &b = pickeddateofbirth;
    const QDate &e = pickeddateofentry;
    QString refusal;
    if (e.year() < b.year())
        refusal = QStringLiteral("Date of entry can not be smaller than Date of Birth");
    else if (e.year() == b.year() &&
             (e.month() < b.month() || (e.month() == b.month() && e.day() < b.day())))
        refusal = QStringLiteral("Date of entry  can not be smaller than Date of Birth");
    if (!refusal.isEmpty()) {
        msgBox(refusal, QMessageBox::Ok, platform::Icon::Warning);
        txtdateandtime->setText(QString());
    }
}

void frmrecordbook::MonthView2_DateClick(const QDate &date)
{
    pickeddateofentry = date;
    txtdateandtime->setText(platform::shortDate(date));
    txtage->setText(ageText(pickeddateofbirth, pickeddateofentry));
    checkEntryAfterBirth();
    MonthView2->hide();
    txtnotes->setFocus();
}

void frmrecordbook::cmdsave_Click()
{
    if (txtfirstname->text().isEmpty() || txtlastname->text().isEmpty() ||
        txtdateofbirth->text().isEmpty() || txtdateandtime->text().isEmpty()) {
        msgBox(QStringLiteral("'*' fields are required..."));
        txtfirstname->setFocus();
        return;
    }
    patientstore::GeneralInfo g;
    g.patientId = txtpatientid->text().toLongLong();
    g.firstname = txtfirstname->text();
    g.middlename = txtmiddlename->text();
    g.lastname = txtlastname->text();
    g.city = txtcity->text();
    g.state = txtstate->text();
    g.zipcode = txtzipcode->text();
    g.country = txtcountry->text();
    g.address = txtaddress->toPlainText();
    g.education = txteducation->text();
    g.occupation = txtoccupation->text();
    g.workphone = txtworkphone->text();
    g.homephone = txthomephone->text();
    g.mobileno = txtmobileno->text();
    g.fax = txtfax->text();
    g.email = txtemail->text();
    g.gender = cmbgender->currentText();
    // The picked dates, never the box texts read back.
    g.dateofbirth = pickeddateofbirth;
    bool ageOk = false;
    const int age = txtage->text().toInt(&ageOk);
    if (ageOk)
        g.age = age;
    g.maritalstatus = cmbmaritalstatus->currentText();
    g.nationality = txtnationality->text();
    g.reffredto = txtreffredto->text();
    g.reffredby = txtreffredby->text();
    g.dateandtime = pickeddateofentry;
    g.notes = txtnotes->toPlainText();
    g.diagnosis = txtdiagnosis->toPlainText();
    g.insurance = cmbinsurance->currentText();
    g.patientstatus = session().PatientActive;

    patientstore::Saved saved;
    try {
        saved = patientstore::saveGeneral(g, m_rowId, m_photo);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Stored: from here on Save rewrites this row, whatever fails below.
    m_rowId = saved.rowId;
    generalsaved = true;
    if (saved.patientId != g.patientId) {
        txtpatientid->setText(QString::number(saved.patientId));
        msgBox(QStringLiteral("Patient ID# %1 was taken meanwhile; this patient is saved as %2.")
                   .arg(g.patientId)
                   .arg(saved.patientId),
               QMessageBox::Ok, platform::Icon::Information);
    }

    const QStringList words = {
        txtfirstname->text(), txtmiddlename->text(),     txtlastname->text(),
        txtcity->text(),      txtstate->text(),          txtzipcode->text(),
        txtcountry->text(),   txtaddress->toPlainText(), txtoccupation->text(),
        txteducation->text(), txtnationality->text(),    txtreffredto->text(),
        txtreffredby->text()};
    try {
        for (const QString &w : words)
            Auocomplete::AddGeneralWord(w);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    if (clsAutoComplete *list = session().AcGeneral.get())
        for (const QString &w : words)
            list->AddItem(w);

    services::shell().setPanelText(2, QStringLiteral("Patient : ") + txtfirstname->text() +
                                          QLatin1Char(' ') + txtmiddlename->text() +
                                          QLatin1Char(' ') + txtlastname->text());
    cmdsave->setEnabled(false);
    emit services::shell().patientsChanged();

    const auto answer =
        msgBox(QStringLiteral("patient data saved.\nDo you want to fill clinical data?"),
               QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::No)
        unloadForm();
    else
        SSTab1->setCurrentIndex(1);
}

void frmrecordbook::cmdreset_Click()
{
    if (msgBox(QStringLiteral("Are you sure you want to reset?"),
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    patientprocedures::ClearRecordBook();
    cmdreset->setEnabled(false);
}

void frmrecordbook::cmdclose_Click()
{
    unloadForm();
}
void frmrecordbook::cmdclosec_Click()
{
    unloadForm();
}
void frmrecordbook::cmdcloseimage_Click()
{
    unloadForm();
}

void frmrecordbook::showPhoto(const QImage &image)
{
    m_photo = image;
    imgpatient->setPixmap(QPixmap::fromImage(image.scaled(
        imgpatient->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool frmrecordbook::choosePhoto(const QString &filter)
{
    const QString file = platform::openFileName(QStringLiteral("select a photo to add"), QString(),
                                                qtFilter(filter));
    if (file.isEmpty())
        return false; // Cancel changes nothing
    const QImage img = picturestore::read(file);
    if (img.isNull())
        return false; // not a picture: the photo stays as it was
    showPhoto(img);
    return true;
}

void frmrecordbook::cmdadd_Click()
{
    if (!choosePhoto(PhotoFilterAdd))
        return;
    setButton(cmdreset, true);
    requiredRule();
}

void frmrecordbook::cmdchange_Click()
{
    choosePhoto(PhotoFilterChange);
}

void frmrecordbook::cmdremove_Click()
{
    const QString path = platform::programPath(QStringLiteral("no_image.jpg"));
    const QImage img = picturestore::read(path);
    if (img.isNull()) {
        mainmodule::ReportError(err::FileNotFound);
        return;
    }
    photopath = path;
    showPhoto(img);
}

void frmrecordbook::cmdprint_Click()
{
    patientprocedures::RequestReport(this, QStringLiteral("recordbook"), QStringLiteral("general"));
}

namespace {
const QString ImageFilter = QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,)|*.jpg;*.gif;*.tif;*.bmp");

// Reports a failed step; the caller goes on or ends as its own rules say.
template <class Run> bool reported(const Run &run)
{
    try {
        run();
        return true;
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return false;
    }
}

bool askReset()
{
    return msgBox(QStringLiteral("Are you sure you want to reset?"),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString stamp(const QDateTime &when)
{
    return platform::shortDate(when.date()) + QLatin1Char(' ') + platform::longTime(when.time());
}
} // namespace

void frmrecordbook::wireTabs()
{
    connect(cmdinsert, &QPushButton::clicked, this, &frmrecordbook::cmdinsert_Click);
    connect(cmdresetc, &QPushButton::clicked, this, &frmrecordbook::cmdresetc_Click);
    connect(cmdsavec, &QPushButton::clicked, this, &frmrecordbook::cmdsavec_Click);
    connect(cmdsavep, &QPushButton::clicked, this, &frmrecordbook::cmdsavep_Click);
    connect(cmdresetp, &QPushButton::clicked, this, &frmrecordbook::cmdresetp_Click);
    connect(cmdsaves, &QPushButton::clicked, this, &frmrecordbook::cmdsaves_Click);
    connect(cmdresets, &QPushButton::clicked, this, &frmrecordbook::cmdresets_Click);
    connect(cmdaddnewimage, &QPushButton::clicked, this, &frmrecordbook::cmdaddnewimage_Click);
    connect(cmdsaveimage, &QPushButton::clicked, this, &frmrecordbook::cmdsaveimage_Click);
    connect(cmdfit, &QPushButton::clicked, this, &frmrecordbook::cmdfit_Click);
    connect(cmdoriginalsize, &QPushButton::clicked, this, &frmrecordbook::cmdoriginalsize_Click);
    connect(cmdzoomin, &QPushButton::clicked, this, &frmrecordbook::cmdzoomin_Click);
    connect(cmdzoomout, &QPushButton::clicked, this, &frmrecordbook::cmdzoomout_Click);
    connect(MSFlexGrid3, &QTableWidget::cellClicked, this, &frmrecordbook::MSFlexGrid3_Click);
    const auto print = [this](QPushButton *button, const char *kind) {
        connect(button, &QPushButton::clicked, this, [this, kind] {
            patientprocedures::RequestReport(this, QStringLiteral("recordbook"),
                                             QString::fromLatin1(kind));
        });
    };
    print(cmdprintp, "testperformed");
    print(cmdprints, "testsuggested");
    print(cmdprinti, "images");

    // Nothing to save before an import; the boxes open with it.
    cmdsaveimage->setEnabled(false);
    txtannotation->setReadOnly(true);
    txtdescription->setReadOnly(true);
    txtcomment->setReadOnly(true);
}

void frmrecordbook::cmdinsert_Click()
{
    const QString entry = txtclinicalchart->toPlainText();
    if (entry.isEmpty()) {
        msgBox(QStringLiteral("please enter the clinical detail"), QMessageBox::Ok,
               platform::Icon::Warning);
        return;
    }
    // The chooser lists the six titles in section order: its position names the section, so
    // equal or renamed titles still reach the section the user picked.
    QPlainTextEdit *const sections[] = {txtchiefcomplaint, txtpastmedicalhistory, txtfamilyhistory,
                                        txtphysical,       txtmedication,         txtprogress};
    const int at = cmbclinicalchart->currentIndex();
    if (at >= 0 && at < 6) {
        QPlainTextEdit *box = sections[at];
        const QString old = box->toPlainText();
        box->setPlainText(old.isEmpty() ? entry : old + QLatin1Char('\n') + entry);
    }
    reported([&] { Auocomplete::AddClinicalWord(entry); });
    if (clsAutoComplete *list = session().AcClinical.get())
        list->AddItem(entry);
    txtclinicalchart->setPlainText(QString());
}

void frmrecordbook::cmdresetc_Click()
{
    if (!askReset())
        return;
    for (QPlainTextEdit *box : {txtchiefcomplaint, txtpastmedicalhistory, txtfamilyhistory,
                                txtphysical, txtmedication, txtprogress})
        box->setPlainText(QString());
    cmdresetc->setEnabled(false);
}

void frmrecordbook::cmdsavec_Click()
{
    if (txtchiefcomplaint->toPlainText().isEmpty()) {
        msgBox(QStringLiteral("'*' fields are required..."), QMessageBox::Ok,
               platform::Icon::Warning);
        txtchiefcomplaint->setFocus();
        return;
    }
    patientstore::ChartRow chart;
    chart.patientname = lblpnamec->text();
    chart.chartid = lblcidc->text().toLongLong();
    chart.opened = headerStamp(1);
    // Column order; the clock is read for each column.
    for (QPlainTextEdit *box : {txtchiefcomplaint, txtfamilyhistory, txtmedication,
                                txtpastmedicalhistory, txtphysical, txtprogress})
        chart.sections.append(stamp(platform::now()) + QLatin1Char('\n') + box->toPlainText());
    qint64 row = 0;
    if (!reported([&] { row = patientstore::saveChart(chart, clinicalsaved ? m_chartRowId : 0); }))
        return;
    m_chartRowId = row;
    clinicalsaved = true;
    cmdsavec->setEnabled(false);
    emit services::shell().patientsChanged();
    if (msgBox(QStringLiteral("clinical data saved.\nDo you want to fill test reports?"),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        unloadForm();
    else
        SSTab1->setCurrentIndex(2);
}

void frmrecordbook::cmdsavep_Click()
{
    if (txttestnamep->text().isEmpty() || txttestresultp->toPlainText().isEmpty()) {
        msgBox(QStringLiteral("'*' fields are required"), QMessageBox::Ok, platform::Icon::Warning);
        txttestnamep->setFocus();
        return;
    }
    const QString id = lbltidt->text();
    const QDate date = DTPicker1->date();
    const QString name = txttestnamep->text(), centre = txttestcenterp->text(),
                  description = txttestdescriptionp->toPlainText(),
                  result = txttestresultp->toPlainText();
    if (!reported([&] {
            patientstore::addTestPerformed(id.toLongLong(), date, name, description, result,
                                           centre);
        }))
        return;
    // Listed as soon as it is stored, so a failing word list never tempts a second Save.
    const int r = MSFlexGrid1->appendRow();
    const QString cells[] = {id, platform::shortDate(date), name, centre, description, result};
    for (int c = 0; c < 6; ++c)
        MSFlexGrid1->setTextMatrix(r, c, cells[c]);
    const QStringList words = {name, centre, description, result};
    reported([&] {
        for (const QString &w : words)
            Auocomplete::AddTestWord(w);
    });
    if (clsAutoComplete *list = session().AcTests.get())
        for (const QString &w : words)
            list->AddItem(w);
    txttestnamep->clear();
    txttestcenterp->clear();
    txttestdescriptionp->setPlainText(QString());
    txttestresultp->setPlainText(QString());
    emit services::shell().patientsChanged();
}

void frmrecordbook::cmdsaves_Click()
{
    if (txttestnames->text().isEmpty()) {
        msgBox(QStringLiteral("'*' fields are required"), QMessageBox::Ok, platform::Icon::Warning);
        txttestnames->setFocus();
        return;
    }
    const QString id = lbltidt->text();
    const QDate date = DTPicker2->date();
    const QString name = txttestnames->text(), description = txttestdescriptions->toPlainText();
    if (!reported(
            [&] { patientstore::addTestSuggested(id.toLongLong(), date, name, description); }))
        return;
    const int r = MSFlexGrid2->appendRow();
    const QString cells[] = {id, platform::shortDate(date), name, description};
    for (int c = 0; c < 4; ++c)
        MSFlexGrid2->setTextMatrix(r, c, cells[c]);
    // The completion list learns these at the next log-in.
    reported([&] {
        Auocomplete::AddTestWord(name);
        Auocomplete::AddTestWord(description);
    });
    txttestnames->clear();
    txttestdescriptions->setPlainText(QString());
    emit services::shell().patientsChanged();
}

void frmrecordbook::cmdresetp_Click()
{
    if (!askReset())
        return;
    DTPicker1->setDate(QDate::currentDate());
    txttestnamep->clear();
    txttestcenterp->clear();
    txttestdescriptionp->setPlainText(QString());
    txttestresultp->setPlainText(QString());
}

void frmrecordbook::cmdresets_Click()
{
    if (!askReset())
        return;
    DTPicker2->setDate(QDate::currentDate());
    txttestnames->clear();
    txttestdescriptions->setPlainText(QString());
}

void frmrecordbook::cmdaddnewimage_Click()
{
    const QString file = platform::openFileName(QStringLiteral("select an image to add"), QString(),
                                                qtFilter(ImageFilter));
    if (file.isEmpty())
        return; // Cancel changes nothing
    QString why;
    const QImage picture = picturestore::read(file, &why);
    if (picture.isNull()) {
        // Save stays off: the texts would otherwise be stored under the previous picture.
        imageloaded = false;
        cmdsaveimage->setEnabled(false);
        imgmain->clearView();
        msgBox(QStringLiteral("The picture could not be opened."), QMessageBox::Ok,
               platform::Icon::Warning);
        return;
    }
    cmdsaveimage->setEnabled(true);
    for (QWidget *box : std::initializer_list<QWidget *>{txtannotation, txtdescription, txtcomment})
        box->setProperty("readOnly", false);
    imgmain->showPicture(picture);
    txtannotation->clear();
    txtdescription->setPlainText(QString());
    txtcomment->setPlainText(QString());
    lblresolution->setText(imgmain->sizeText());
    lblpicturename->setText(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    imageloaded = true;
}

void frmrecordbook::cmdsaveimage_Click()
{
    if (txtannotation->text().isEmpty()) {
        msgBox(QStringLiteral("Annotation is required field"));
        txtannotation->setFocus();
        return;
    }
    patientstore::ImageRow row;
    row.patientname = lblipatientname->text();
    row.imageId = lblimageid->text().toLongLong();
    row.taken = headerStamp(3);
    row.annotation = txtannotation->text();
    row.description = txtdescription->toPlainText();
    row.comment = txtcomment->toPlainText();
    row.imageno = imagecounter;
    QString path;
    if (!reported([&] { path = patientstore::saveImage(row, imgmain->loadedpicture()); }))
        return;
    const int r = MSFlexGrid3->appendRow();
    const QString cells[] = {row.patientname,
                             lblimageid->text(),
                             lblidate->text(),
                             lblitime->text(),
                             row.annotation,
                             row.description,
                             row.comment,
                             path,
                             QString::number(imagecounter)};
    for (int c = 0; c < 9; ++c)
        MSFlexGrid3->setTextMatrix(r, c, cells[c]);
    ++imagecounter;
    imgmain->clearView();
    imageloaded = false;
    const QStringList words = {row.annotation, row.description, row.comment};
    reported([&] {
        for (const QString &w : words)
            Auocomplete::AddImageWord(w);
    });
    if (clsAutoComplete *list = session().AcImages.get())
        for (const QString &w : words)
            list->AddItem(w);
    emit services::shell().patientsChanged();
}

bool frmrecordbook::viewerReady()
{
    if (!imageloaded)
        msgBox(QStringLiteral("Please import an image"), QMessageBox::Ok, platform::Icon::Warning);
    return imageloaded;
}

void frmrecordbook::cmdfit_Click()
{
    if (!viewerReady())
        return;
    imgmain->fit();
    lblresolution->setText(imgmain->sizeText());
}

void frmrecordbook::cmdoriginalsize_Click()
{
    if (!viewerReady())
        return;
    imgmain->centered();
    lblresolution->setText(imgmain->sizeText());
}

void frmrecordbook::cmdzoomin_Click()
{
    if (!viewerReady())
        return;
    imgmain->zoomIn();
    lblresolution->setText(imgmain->sizeText());
}

void frmrecordbook::cmdzoomout_Click()
{
    if (!viewerReady())
        return;
    imgmain->zoomOut();
    lblresolution->setText(imgmain->sizeText());
}

void frmrecordbook::MSFlexGrid3_Click()
{
    const int r = MSFlexGrid3->Row();
    if (r < 1 || r >= MSFlexGrid3->Rows())
        return;
    cmdsaveimage->setEnabled(false);
    imgmain->imageleft = 0;
    imgmain->imagetop = 0;
    const QString file = picturestore::resolve(MSFlexGrid3->TextMatrix(r, 7));
    const QImage picture = file.isEmpty() ? QImage() : picturestore::read(file);
    if (picture.isNull()) {
        mainmodule::ReportError(err::FileNotFound);
        return;
    }
    imgmain->showPicture(picture);
    imageloaded = true;
    txtannotation->setText(MSFlexGrid3->TextMatrix(r, 4));
    txtdescription->setPlainText(MSFlexGrid3->TextMatrix(r, 5));
    txtcomment->setPlainText(MSFlexGrid3->TextMatrix(r, 6));
    lblimgidinfo->setText(MSFlexGrid3->TextMatrix(r, 8));
}
