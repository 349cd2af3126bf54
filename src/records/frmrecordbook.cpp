/*
 * Builds the record book, a resizable child window whose four tabs take a new patient through
 * general information, a clinical chart, performed and suggested tests, and images. The
 * constructor builds every tab before wireHandlers connects them; Form_Load then fills the lists
 * and grid headers and reads the next patient number, and closes the window if that read fails.
 * The three later tabs open only after a first general Save, and each visit to one stamps its
 * header, whose id and moment the chart, test and image saves store. generalsaved, clinicalsaved
 * and imageloaded, together with which Save and Reset buttons are on, tell holdsUnsavedWork
 * whether anything would be lost. setButton routes rule-driven enabling through m_waiting, which
 * can hold a button off whatever its rule says.
 */
#include "records/frmrecordbook.h"

#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/chartstore.h"
#include "records/frmmedication.h"
#include "records/frmpatientinfo.h"
#include "records/generalstore.h"
#include "records/imagestore.h"
#include "records/imageviewer.h"
#include "records/patientprocedures.h"
#include "records/recordicons.h"
#include "records/sectiontitle.h"
#include "reference/referencetables.h"
#include "services/auocomplete.h"
#include "services/families.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QApplication>
#include <QCalendarWidget>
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
using namespace recordwidgets;

namespace {
// The design size that the tab widget is built with, and the window's smallest size.
constexpr int ClientWidth = 13440;
constexpr int ClientHeight = 10080;

// The value label is inset by 120 on each side, so a 2400-wide frame holds a 2160-wide label;
// plain text keeps names from being read as markup.
QLabel *headerValue(QGroupBox *frame, const char *name, int width)
{
    auto *l = control<QLabel>(frame, name, 120, 270, width - 240, 285);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

frmrecordbook::frmrecordbook(QWidget *parent) : Form(parent)
{
    // A child window whose family flags show it as the active window and reset the idle timer.
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setObjectName(QStringLiteral("frmrecordbook"));
    setWindowTitle(QStringLiteral("Record Book"));
    // Resizable; the tabs follow the window, never smaller than their design.
    setMinimumSize(platform::px(ClientWidth), platform::px(ClientHeight));
    setClientSizeTwips(ClientWidth, ClientHeight, false);

    SSTab1 = control<QTabWidget>(this, "SSTab1", 0, 0, ClientWidth, ClientHeight);
    // addPatientTabs returns the four pages in the order of the captions, and the build calls
    // below take them in that order.
    const std::array<QWidget *, 4> pages = recordwidgets::addPatientTabs(
        SSTab1, {QStringLiteral("&General Patient Information "), QStringLiteral("&Clinical Chart"),
                 QStringLiteral("&Test And Test Report"), QStringLiteral("&Images")});
    buildGeneralTab(pages[0]);
    buildChartTab(pages[1]);
    buildTestsTab(pages[2]);
    buildImagesTab(pages[3]);
    // Handlers are wired only after all four tabs exist, since wireHandlers connects to widgets
    // from each of them.
    wireHandlers();
    recordwidgets::noDefaultButtons(this);
}

void frmrecordbook::buildGeneralTab(QWidget *page)
{
    QList<QPushButton *> made;
    // makeGeneralTab makes the buttons in the listed order, so made[1] is the Reset button.
    makeGeneralTab(page,
                   {{"cmdsave", "&Save"},
                    {"cmdreset", "&Reset"},
                    {"cmdprint", "&Print"},
                    {"cmdclose", "C&lose"}},
                   &made);
    cmdreset = made[1];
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
                                     720, 13200, 7500);
    // Each section places a box, its title 300 above it, and a print icon. In the left column the
    // icon sits at 6120 and the title is 5400 wide; in the right column, at 6840, the icon stands
    // at 12705 and the title is 5745 wide.
    const auto section = [visit](SectionTitle *&title, const char *titleName, const char *text,
                                 QPlainTextEdit *&box, const char *boxName, QLabel *&printIcon,
                                 const char *iconName, int left, int top, bool rightColumn) {
        box = multiLine(visit, boxName, left, top, 6240, 1680);
        // Each print icon stands at its title's right end, over the end of its box.
        const int iconLeft = rightColumn ? left + 6240 - 375 : 6120;
        title = control<SectionTitle>(visit, titleName, left, top - 300,
                                      rightColumn ? 6240 - 375 - 120 : 5400, 285);
        printIcon = recordicons::make(visit, iconName, iconLeft, top - 360, recordicons::printer(),
                                      QString());
        recordwidgets::showSectionTitle(title, box, printIcon, QString::fromLatin1(text));
    };
    section(lblcc, "lblcc", "Chief Complaint*", txtchiefcomplaint, "txtchiefcomplaint", Image1,
            "Image1", 120, 720, false);
    section(lblpmh, "lblpmh", "Past Medical History", txtpastmedicalhistory,
            "txtpastmedicalhistory", Image2, "Image2", 6840, 720, true);
    section(lblfh, "lblfh", "Family History", txtfamilyhistory, "txtfamilyhistory", Image3,
            "Image3", 120, 2880, false);
    section(lblpe, "lblpe", "Physical Examination", txtphysical, "txtphysical", Image4, "Image4",
            6840, 2880, true);
    section(lblmap, "lblmap", "Medication And Prescription", txtmedication, "txtmedication", Image5,
            "Image5", 120, 5040, false);
    section(lblpnafv, "lblpnafv", "Progress Note And Further Visit", txtprogress, "txtprogress",
            Image6, "Image6", 6840, 5040, true);
    // The medication title loses 600, so it ends near 4920, clear of the medication chart icon
    // placed at 5640 just below.
    lblmap->resize(platform::px(5400) - platform::px(600), lblmap->height());
    Image7 = recordicons::make(visit, "Image7", 5640, 4680, recordicons::medication(),
                               QStringLiteral("Medication Chart"));

    auto *select =
        control<QGroupBox>(visit, "fraSelect", QStringLiteral("Select"), 120, 6780, 3000, 660);
    // The chooser is filled with the chart titles in Form_Load, and its position picks the section
    // that cmdinsert_Click writes to.
    cmbclinicalchart = control<QComboBox>(select, "cmbclinicalchart", 120, 270, 2760, 315);
    cmbclinicalchart->setAccessibleName(QStringLiteral("Select"));
    txtclinicalchart = multiLine(visit, "txtclinicalchart", 3240, 6840, 7080, 600);
    txtclinicalchart->setAccessibleName(QStringLiteral("Clinical chart entry"));
    cmdinsert =
        control<QPushButton>(visit, "cmdinsert", QStringLiteral("I&nsert"), 10440, 6840, 1320, 375);
    Command1 =
        control<QPushButton>(visit, "Command1", QStringLiteral("Clear"), 11880, 6840, 1200, 375);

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
    MSFlexGrid1->setFitColumns();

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
    MSFlexGrid2->setFitColumns();
    // Both date boxes show a calendar drop-down in the short date form and open on today's date;
    // the test Reset buttons set them back to today.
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

    // The viewer shows an imported picture until cmdsaveimage_Click stores it and clears the view.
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
    // Screen readers know a shown number by itself and an empty one by this unseen caption,
    // rather than by the frame's title.
    auto *numberCaption = new QLabel(QStringLiteral("Image number"), props);
    numberCaption->setBuddy(lblimgidinfo);
    numberCaption->hide();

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
    // A grid's accessible name does not come from its buddy label: named like its twin's.
    MSFlexGrid3->setAccessibleName(QStringLiteral("Image List"));
    MSFlexGrid3->setFitColumns();
    cmdaddnewimage = control<QPushButton>(page, "cmdaddnewimage", QStringLiteral("I&mport Image"),
                                          7440, 6840, 1440, 375);
    cmdsaveimage =
        control<QPushButton>(page, "cmdsaveimage", QStringLiteral("&Save"), 8970, 6840, 1380, 375);
    cmdcloseimage = control<QPushButton>(page, "cmdcloseimage", QStringLiteral("&Close"), 10440,
                                         6840, 1380, 375);
    cmdprinti =
        control<QPushButton>(page, "cmdprinti", QStringLiteral("&Print"), 11910, 6840, 1410, 375);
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
    // Text typed into a combo only turns Reset on; it takes no part in the required-field rule.
    for (QComboBox *c : {cmbgender, cmbmaritalstatus, cmbinsurance})
        connect(c, &QComboBox::editTextChanged, this, [this] { setButton(cmdreset, true); });

    // The two date-order messages are handed to the shared general-tab wiring along with this
    // window.
    GeneralTab::Rules rules;
    rules.entryBeforeBirth = QStringLiteral("Date of entry can not be smaller than Date of Birth");
    rules.entryBeforeBirthSameYear =
        QStringLiteral("Date of entry  can not be smaller than Date of Birth");
    wireGeneralTab(this, rules);
    // The seven icons are plain labels, so their clicks are caught through eventFilter.
    for (QLabel *i : {Image1, Image2, Image3, Image4, Image5, Image6, Image7})
        i->installEventFilter(this);
    // Each box gets its kind's completion list from the session: clinical entries, general chart
    // text, tests, or image texts.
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
    connect(cmdsave, &QPushButton::clicked, this, &frmrecordbook::cmdsave_Click);
    connect(cmdreset, &QPushButton::clicked, this, &frmrecordbook::cmdreset_Click);
    connect(cmdclose, &QPushButton::clicked, this, &frmrecordbook::cmdclose_Click);
    connect(cmdadd, &QPushButton::clicked, this, &frmrecordbook::cmdadd_Click);
    connect(cmdchange, &QPushButton::clicked, this, &frmrecordbook::cmdchange_Click);
    connect(cmdremove, &QPushButton::clicked, this, &frmrecordbook::cmdremove_Click);
    connect(cmdprint, &QPushButton::clicked, this, &frmrecordbook::cmdprint_Click);
    connect(Command1, &QPushButton::clicked, this, &frmrecordbook::Command1_Click);
    connect(cmdclosec, &QPushButton::clicked, this, &frmrecordbook::cmdclosec_Click);
    connect(cmdcloseimage, &QPushButton::clicked, this, &frmrecordbook::cmdcloseimage_Click);
    // Print All asks for the whole clinical chart report, while each section's icon asks for that
    // section alone.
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
    // With clinicalsaved false, the first chart Save passes row 0 to saveChart and so creates a
    // new row.
    clinicalsaved = false;
    // Its unsaved edits go without a question.
    platform::Forms::unload<frmpatientinfo>();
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
        // The chooser lists every title that was read, but only the first six rename the sections,
        // in section order; with fewer titles, the later sections keep their built-in names.
        const QStringList titles = referencetables::readChartTitles();
        cmbclinicalchart->addItems(titles);
        cmbclinicalchart->setCurrentIndex(0);
        SectionTitle *const labels[] = {lblcc, lblpmh, lblfh, lblpe, lblmap, lblpnafv};
        QWidget *const boxes[] = {txtchiefcomplaint, txtpastmedicalhistory, txtfamilyhistory,
                                  txtphysical,       txtmedication,         txtprogress};
        QLabel *const icons[] = {Image1, Image2, Image3, Image4, Image5, Image6};
        for (int i = 0; i < 6 && i < titles.size(); ++i)
            recordwidgets::showSectionTitle(labels[i], boxes[i], icons[i], titles[i]);
    });
    // The second status panel shows that no saved patient is open yet.
    services::shell().setPanelText(2, QStringLiteral("Patient : New Patient"));
    // Grid 1's header takes the six captions in the order in which cmdsavep_Click writes cells 0
    // to 5, and grid 2's header matches cmdsaves_Click's four cells.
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
    // The image list has nine columns, which showSavedRow fills for each stored image.
    MSFlexGrid3->setRows(1);
    generalsaved = false;

    // The sub-window is fitted to its contents and placed relative to the main window, and the
    // general tab is shown first.
    if (QMdiSubWindow *sub = subWindow())
        sub->adjustSize();
    placeFromMain(3060, 0);
    SSTab1->setCurrentIndex(0);

    // The placeholder photo is read from the program folder. If it is missing or unreadable, a
    // file-not-found error is reported and loading carries on.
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
    // Both combos open with no choice and empty text, so the required-field rule and change
    // tracking start from blank.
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
        // The shown id is the next patient number; cmdsave_Click handles the store using a
        // different number when it saves.
        txtpatientid->setText(QString::number(patientstore::nextPatientNumber()));
    } catch (const RuntimeError &e) {
        // Without a number no patient can be saved: the book does not stay open.
        mainmodule::ReportError(e);
        // The window is disabled at once and unloaded by a zero-delay timer, so the unload runs
        // only after Form_Load has returned.
        setEnabled(false);
        QTimer::singleShot(0, this, [this] { unloadForm(); });
    }
    // Loading the boxes is not the user's editing.
    cmdreset->setEnabled(false);
}

void frmrecordbook::resizeEvent(QResizeEvent *e)
{
    Form::resizeEvent(e);
    // The tab widget is resized to fill the window on every resize; the minimum size set in the
    // constructor keeps it from shrinking below its design.
    SSTab1->setGeometry(rect());
}

bool frmrecordbook::eventFilter(QObject *watched, QEvent *e)
{
    // Only a left-button release counts as a click on an icon.
    if (e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (watched == Image1 || watched == Image2 || watched == Image3 || watched == Image4 ||
            watched == Image5 || watched == Image6) {
            // Report kinds are looked up by object name, so the icons must keep the names Image1
            // to Image6 given in buildChartTab.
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
    // The event is always passed on, so the icon labels still receive their clicks.
    return Form::eventFilter(watched, e);
}

void frmrecordbook::setButton(QPushButton *button, bool enabled)
{
    // A button listed in m_waiting stays off even when its rule would turn it on.
    button->setEnabled(enabled && !m_waiting.contains(button));
}

bool frmrecordbook::holdsUnsavedWork() const
{
    // Before a tab's first Save its Reset is on from the first change; after it, its Save is.
    if (generalsaved ? cmdsave->isEnabled() : cmdreset->isEnabled())
        return true;
    // After a chart Save, cmdsavec_Click turns Save off and chartChange turns it on again at the
    // next edit with a chief complaint, so an edited saved chart counts as unsaved.
    if (clinicalsaved ? cmdsavec->isEnabled() : cmdresetc->isEnabled())
        return true;
    // A chart entry that was typed but not yet inserted also counts as unsaved.
    if (!txtclinicalchart->toPlainText().isEmpty())
        return true;
    // A test's Save empties its boxes.
    for (const QLineEdit *box : {txttestnamep, txttestcenterp, txttestnames})
        if (!box->text().isEmpty())
            return true;
    for (const QPlainTextEdit *box : {txttestdescriptionp, txttestresultp, txttestdescriptions})
        if (!box->toPlainText().isEmpty())
            return true;
    // An imported picture counts until cmdsaveimage_Click stores it and clears imageloaded.
    return imageloaded;
}

void frmrecordbook::requiredRule()
{
    // All four starred general fields must be non-empty before Save and Print come on.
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
    // The chief complaint is the only required chart box: while it is empty, Save and Print All
    // stay off, though Reset still comes on.
    const bool filled = !txtchiefcomplaint->toPlainText().isEmpty();
    setButton(cmdsavec, filled);
    setButton(cmdprintc, filled);
}

void frmrecordbook::statusindicator_Click()
{
    // A status change counts as an edit, like typing in a box.
    GeneralTab::statusindicator_Click();
    setButton(cmdreset, true);
    requiredRule();
}

void frmrecordbook::SSTab1_Click(int tab)
{
    // Tab 0 and out-of-range indexes pass straight through; -1 arrives when no tab is current.
    if (tab <= 0 || tab > 3)
        return;
    if (!generalsaved) {
        msgBox(QStringLiteral("please save the general information of patient"), QMessageBox::Ok,
               platform::Icon::Warning);
        // Switching back to tab 0 re-enters this slot with index 0, which returns at once.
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
    // Row 0 is never read because tab 0 returns above; rows 1 to 3 are the header labels of the
    // chart, tests and images tabs.
    QLabel *headers[4][4] = {{},
                             {lblpnamec, lblcidc, lbldatec, lbltimec},
                             {lblpnamet, lbltidt, lbldatet, lbltimet},
                             {lblipatientname, lblimageid, lblidate, lblitime}};
    // Entering the images tab turns image Save off until a picture is imported.
    if (tab == 3)
        cmdsaveimage->setEnabled(false);
    const QDateTime when = platform::now();
    // The moment each tab is shown is kept, and the chart and image saves store it through
    // headerStamp, so revisiting a tab renews that stamp.
    m_headerStamp[tab] = when;
    headers[tab][0]->setText(txtfirstname->text() + QLatin1Char(' ') + txtmiddlename->text() +
                             QLatin1Char(' ') + txtlastname->text());
    // Every tab's second header shows the patient id; the chart, test and image saves read their
    // ids back from these labels.
    headers[tab][1]->setText(txtpatientid->text());
    headers[tab][2]->setText(platform::shortDate(when.date()));
    headers[tab][3]->setText(platform::longTime(when.time()));
}

void frmrecordbook::Command1_Click()
{
    txtclinicalchart->setPlainText(QString());
}

void frmrecordbook::cmdsave_Click()
{
    if (txtfirstname->text().isEmpty() || txtlastname->text().isEmpty() ||
        txtdateofbirth->text().isEmpty() || txtdateandtime->text().isEmpty()) {
        msgBox(QStringLiteral("'*' fields are required..."));
        txtfirstname->setFocus();
        return;
    }
    patientstore::GeneralInfo g = boxesToRow();
    // The picked dates, never the box texts read back.
    g.dateofbirth = pickeddateofbirth;
    g.dateandtime = pickeddateofentry;
    g.patientstatus = session().PatientActive;

    patientstore::Saved saved;
    try {
        // saveGeneral receives the row id from an earlier Save in this window, so a second Save
        // rewrites that row. It returns the row id together with the patient number actually used.
        saved = patientstore::saveGeneral(g, m_rowId, photo());
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Stored: from here on Save rewrites this row, whatever fails below.
    m_rowId = saved.rowId;
    generalsaved = true;
    // For example, if 57 was shown but was taken meanwhile and the store used 58, the box then
    // shows 58 and the message names both numbers.
    if (saved.patientId != g.patientId) {
        txtpatientid->setText(QString::number(saved.patientId));
        msgBox(QStringLiteral("Patient ID# %1 was taken meanwhile; this patient is saved as %2.")
                   .arg(g.patientId)
                   .arg(saved.patientId),
               QMessageBox::Ok, platform::Icon::Information);
    }

    offerSavedWords();

    services::shell().setPanelText(2, QStringLiteral("Patient : ") + txtfirstname->text() +
                                          QLatin1Char(' ') + txtmiddlename->text() +
                                          QLatin1Char(' ') + txtlastname->text());
    // Save is turned off, so with generalsaved now true holdsUnsavedWork sees nothing pending
    // until the next edit turns it on again.
    cmdsave->setEnabled(false);
    emit services::shell().patientsChanged();

    const auto answer =
        msgBox(QStringLiteral("patient data saved.\nDo you want to fill clinical data?"),
               QMessageBox::Yes | QMessageBox::No);
    // Yes switches to the chart tab; since generalsaved is now true, SSTab1_Click lets it open and
    // stamps its header.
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
    // Reset is turned off only after the clear, so it ends up off.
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

void frmrecordbook::cmdadd_Click()
{
    // Only a photo that choosePhoto accepts counts as an edit that turns Reset on and rechecks the
    // required fields.
    if (!choosePhoto(PhotoFilterAdd))
        return;
    setButton(cmdreset, true);
    requiredRule();
}

void frmrecordbook::cmdchange_Click()
{
    // Unlike cmdadd_Click, the result is not used here and no edit is marked.
    choosePhoto(PhotoFilterChange);
}

void frmrecordbook::cmdremove_Click()
{
    // The placeholder path is restored only when showEmptyPhoto reports that it showed the empty
    // photo.
    if (showEmptyPhoto())
        photopath = platform::programPath(QStringLiteral("no_image.jpg"));
}

void frmrecordbook::cmdprint_Click()
{
    patientprocedures::RequestReport(this, QStringLiteral("recordbook"), QStringLiteral("general"));
}

namespace {
// A pipe-separated filter in description-and-pattern form, converted by qtFilter before it reaches
// the file dialog.
const QString ImageFilter = QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,)|*.jpg;*.gif;*.tif;*.bmp");

bool askReset()
{
    // Only an explicit Yes counts; No or closing the box keeps everything.
    return msgBox(QStringLiteral("Are you sure you want to reset?"),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString stamp(const QDateTime &when)
{
    // Gives the short date, a space, then the long time, all on one line; chart sections start
    // with it.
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
    wireImageTab(this, QStringLiteral("Please import an image"));
    // kind points to a string literal, which lasts for the whole program, so it stays valid inside
    // the click lambda.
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
    // An empty entry is refused with a warning and changes nothing.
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
    // With no title chosen, index -1, as when the titles failed to load, no section changes, but
    // the entry still becomes a completion word and the box is cleared.
    if (at >= 0 && at < 6) {
        QPlainTextEdit *box = sections[at];
        const QString old = box->toPlainText();
        // A box holding "cough" that gets the entry "fever" becomes "cough", a line break, then
        // "fever"; an empty box takes the entry alone.
        box->setPlainText(old.isEmpty() ? entry : old + QLatin1Char('\n') + entry);
    }
    // A failure to store the word is reported, and the session's live list still gets the entry.
    mainmodule::reported([&] { Auocomplete::AddClinicalWord(entry); });
    if (clsAutoComplete *list = session().AcClinical.get())
        list->AddItem(entry);
    txtclinicalchart->setPlainText(QString());
}

void frmrecordbook::cmdresetc_Click()
{
    if (!askReset())
        return;
    // Each box that clearing changes fires chartChange, which turns Reset back on, so Reset is
    // turned off only after the loop.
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
    // The chart row takes its name and id from the tab header set in SSTab1_Click, and its opening
    // moment from when the tab was shown.
    chart.patientname = lblpnamec->text();
    chart.chartid = lblcidc->text().toLongLong();
    chart.opened = headerStamp(1);
    // Column order; the clock is read for each column.
    for (QPlainTextEdit *box : {txtchiefcomplaint, txtfamilyhistory, txtmedication,
                                txtpastmedicalhistory, txtphysical, txtprogress})
        chart.sections.append(stamp(platform::now()) + QLatin1Char('\n') + box->toPlainText());
    // Each stored section is a stamp line followed by the box's text.
    qint64 row = 0;
    // The first Save passes 0 and gets a new row, and later Saves pass the kept row id and rewrite
    // it. On failure, reported returns false after reporting, and clinicalsaved stays as it was.
    if (!mainmodule::reported(
            [&] { row = patientstore::saveChart(chart, clinicalsaved ? m_chartRowId : 0); }))
        return;
    m_chartRowId = row;
    clinicalsaved = true;
    cmdsavec->setEnabled(false);
    emit services::shell().patientsChanged();
    // Yes moves on to the tests tab, which stamps its header on the way.
    if (msgBox(QStringLiteral("clinical data saved.\nDo you want to fill test reports?"),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        unloadForm();
    else
        SSTab1->setCurrentIndex(2);
}

void frmrecordbook::cmdsavep_Click()
{
    // Name and result are required; the date box always holds a date.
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
    if (!mainmodule::reported([&] {
            // The test id is the patient id from the header, turned into a number.
            patientstore::addTestPerformed(id.toLongLong(), date, name, description, result,
                                           centre);
        }))
        return;
    // Listed as soon as it is stored, so a failing word list never tempts a second Save.
    const int r = MSFlexGrid1->appendRow();
    // Cells 0 to 5 follow the header order set in Form_Load: id, date, name, centre, description,
    // result.
    const QString cells[] = {id, platform::shortDate(date), name, centre, description, result};
    for (int c = 0; c < 6; ++c)
        MSFlexGrid1->setTextMatrix(r, c, cells[c]);
    const QStringList words = {name, centre, description, result};
    // Storing the words may fail and is reported; the live test list gets them either way.
    mainmodule::reported([&] { Auocomplete::AddTestWords(words); });
    if (clsAutoComplete *list = session().AcTests.get())
        for (const QString &w : words)
            list->AddItem(w);
    // The boxes are emptied, which holdsUnsavedWork relies on to see that no test is pending.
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
    if (!mainmodule::reported(
            [&] { patientstore::addTestSuggested(id.toLongLong(), date, name, description); }))
        return;
    const int r = MSFlexGrid2->appendRow();
    const QString cells[] = {id, platform::shortDate(date), name, description};
    for (int c = 0; c < 4; ++c)
        MSFlexGrid2->setTextMatrix(r, c, cells[c]);
    // The completion list learns these at the next log-in.
    mainmodule::reported([&] { Auocomplete::AddTestWords({name, description}); });
    txttestnames->clear();
    txttestdescriptions->setPlainText(QString());
    emit services::shell().patientsChanged();
}

void frmrecordbook::cmdresetp_Click()
{
    if (!askReset())
        return;
    // Reset also sets the date back to today, as the box opened.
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
    // The file dialog returns an empty name when cancelled.
    const QString file = platform::openFileName(QStringLiteral("select an image to add"), QString(),
                                                platform::qtFilter(ImageFilter));
    if (file.isEmpty())
        return; // Cancel changes nothing
    QString why;
    // picturestore::read gives a null image when the file cannot be read as a picture.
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
    // The boxes are unlocked through the readOnly property, which QLineEdit and QPlainTextEdit
    // both have, so one loop serves both kinds; wireTabs locked them.
    for (QWidget *box : std::initializer_list<QWidget *>{txtannotation, txtdescription, txtcomment})
        box->setProperty("readOnly", false);
    imgmain->showPicture(picture);
    txtannotation->clear();
    txtdescription->setPlainText(QString());
    txtcomment->setPlainText(QString());
    // The properties frame shows the picture's size from the viewer and the file's full path in
    // the platform's separator style.
    lblresolution->setText(imgmain->sizeText());
    lblpicturename->setText(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    // imageloaded marks a picture that is shown but not yet stored.
    imageloaded = true;
}

void frmrecordbook::cmdsaveimage_Click()
{
    patientstore::ImageRow row;
    // If textsToRow refuses the texts, nothing is saved.
    if (!textsToRow(row))
        return;
    // The image id is the patient id from the header, and taken is the moment the images tab was
    // shown.
    row.imageId = lblimageid->text().toLongLong();
    row.taken = headerStamp(3);
    // imagecounter is raised only after a successful store, so a failed save leaves it for the
    // next attempt.
    row.imageno = imagecounter;
    QString path;
    if (!mainmodule::reported(
            [&] { path = patientstore::saveImage(row, imgmain->loadedpicture()); }))
        return;
    const int r = MSFlexGrid3->appendRow();
    // The new list row is filled from the stored row and the path that saveImage returned.
    showSavedRow(r, row, path);
    ++imagecounter;
    // The view is cleared and imageloaded reset, so holdsUnsavedWork sees no pending picture.
    imgmain->clearView();
    imageloaded = false;
    offerImageWords(row);
    emit services::shell().patientsChanged();
}
