/*
 * A tabbed window for one existing patient, with tabs for general details, the clinical chart,
 * tests and images. The constructor builds the four tabs and wires the general tab's date rules,
 * word lists and buttons. Form_Load resets the image state, fills the section titles and combo
 * lists, and closes the three record tabs when the current patient number is shared. The window
 * opens locked. Edit, after the shared-number check and a password prompt, unlocks it and enables
 * Save and the photo buttons. Save writes the shown row back by its row id and locks the window
 * again, while Delete removes every row of the number and reopens an empty search window.
 */
#include "records/frmpatientinfo.h"

#include "platform/accessibletabs.h"
#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/deletionstore.h"
#include "records/frmrecordbook.h"
#include "records/frmsearchpatient.h"
#include "records/generalstore.h"
#include "records/patientprocedures.h"
#include "records/sectiontitle.h"
#include "reference/referencetables.h"
#include "services/families.h"
#include "services/frmaccess.h"
#include "services/frmaccessdel.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/session.h"
#include "services/shellservices.h"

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

    // The tab widget covers the whole client area.
    SSTab1 = control<QTabWidget>(this, "SSTab1", 0, 0, ClientWidth, ClientHeight);
    const std::array<QWidget *, 4> pages = recordwidgets::addPatientTabs(
        SSTab1, {QStringLiteral("&General Patient Information "), QStringLiteral("&Clinical Chart"),
                 QStringLiteral("&Test And Test Report "), QStringLiteral("I&mages")});
    buildGeneralTab(pages[0]);
    buildChartTab(pages[1]);
    buildTestsTab(pages[2]);
    buildImagesTab(pages[3]);
    wireGeneral();
    recordwidgets::noDefaultButtons(this);
    // The index the signal passes is dropped; SSTab1_Click reads currentIndex itself.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) { SSTab1_Click(0); });
}

void frmpatientinfo::buildGeneralTab(QWidget *page)
{
    QList<QPushButton *> made;
    // made receives the buttons in the listed order, so index 0 is Edit and index 4 is Delete
    // Record. Only those two are taken from it here.
    makeGeneralTab(page,
                   {{"cmdedit", "E&dit"},
                    {"cmdsave", "&Save"},
                    {"cmdclose", "C&lose"},
                    {"cmdprint", "&Print"},
                    {"cmddelete", "&Delete Record"}},
                   &made);
    cmdedit = made[0];
    cmddelete = made[4];
    cmdicd9cm->setToolTip(
        QStringLiteral("Click to open international classification of disease 9cm database"));
    Command2->setToolTip(
        QStringLiteral("Click to open international classification of disease 10 database"));
    // Nothing picked yet: the dates come with the patient.
    pickeddateofbirth = QDate();
    // An invalid date means nothing is known, so shownDate parses the box text instead.
    pickeddateofentry = QDate();
    setStatusIndicator(true);
    // The window opens read-only, the combos too.
    setGeneralLocked(true);
}

void frmpatientinfo::wireGeneral()
{
    GeneralTab::Rules rules;
    rules.entryBeforeBirth = QStringLiteral("Date Of Birth can not be smaller than present date");
    // Entry before birth gets the same message whether or not the two dates fall in the same year.
    rules.entryBeforeBirthSameYear = rules.entryBeforeBirth;
    rules.typedDates = true;
    GeneralTab::wireGeneralTab(this, rules);

    // The other tabs' entry boxes take their word lists on focus.
    families::attachWordList(this, txtclinicaldata, &Session::AcClinical);
    for (QWidget *box : std::initializer_list<QWidget *>{
             txtnameoftest1, txtnameoftest2, Txttestcenter1, txttestdescription, txttestresult1})
        families::attachWordList(this, box, &Session::AcTests);
    for (QWidget *box : std::initializer_list<QWidget *>{txtannotation, txtdescription, txtcomment})
        families::attachWordList(this, box, &Session::AcImages);

    connect(cmdedit, &QPushButton::clicked, this, &frmpatientinfo::cmdedit_Click);
    connect(cmdsave, &QPushButton::clicked, this, &frmpatientinfo::cmdsave_Click);
    connect(cmddelete, &QPushButton::clicked, this, &frmpatientinfo::cmddelete_Click);
    connect(cmdclose, &QPushButton::clicked, this, &frmpatientinfo::cmdclose_Click);
    connect(cmdadd, &QPushButton::clicked, this, &frmpatientinfo::cmdadd_Click);
    connect(cmdchange, &QPushButton::clicked, this, &frmpatientinfo::cmdchange_Click);
    connect(cmdremove, &QPushButton::clicked, this, &frmpatientinfo::cmdremove_Click);
    connect(cmdprint, &QPushButton::clicked, this, &frmpatientinfo::cmdprint_Click);

    // A third failed re-authentication puts the open record out of sight.
    services::shell().addLockOutWindow(this);
}

void frmpatientinfo::Form_Load()
{
    // In this order; a failing step is reported and the steps after it do not run.
    try {
        imageloaded = true;
        imageeditmode = false;
        // Its unsaved entries go without a question.
        platform::Forms::unload<frmrecordbook>();
        // These stay disabled until a granted Edit, matching the locked general tab.
        for (QPushButton *b : {cmdsave, cmdicd9cm, cmdadd, cmdchange, cmdremove, Command2})
            b->setEnabled(false);
        const QStringList titles = referencetables::readChartTitles();
        // The three arrays run in parallel: index i pairs title i with its label, its box and its
        // print icon. A title missing from the list comes as a default QString.
        SectionTitle *const sectionLabels[] = {lblcc, lblpmh, lblfh, lblpe, lblmap, lblpnafv};
        QWidget *const sectionBoxes[] = {txtcc, txtpmh, txtfh, txtpe, txtmap, txtpnafv};
        // Image5 prints the progress notes here, Image6 the medication section.
        QLabel *const sectionIcons[] = {Image1, Image2, Image3, Image4, Image6, Image5};
        for (int i = 0; i < 6; ++i)
            recordwidgets::showSectionTitle(sectionLabels[i], sectionBoxes[i], sectionIcons[i],
                                            titles.value(i));
        // The quick-launch window gives way for the rest of the run, as for a profile window.
        emit services::shell().profileOpened();
        imagecounter = 1;
        placeFromMain(3060, 0);
        SSTab1->setCurrentIndex(0);
        // The clinical-data combo lists the same first six titles, in the same order as the
        // sections.
        cmbclinicaldata->addItems(titles.mid(0, 6));
        cmbclinicaldata->setCurrentIndex(0);
        cmbgender->addItems(
            {QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other")});
        cmbmaritalstatus->addItems({QStringLiteral("Single"), QStringLiteral("Married"),
                                    QStringLiteral("Saparated"), QStringLiteral("Divorced"),
                                    QStringLiteral("Other")});
        cmbinsurance->addItems(referencetables::readInsuranceNames());
        for (QComboBox *c : {cmbgender, cmbmaritalstatus, cmbinsurance}) {
            // No index and no edit text leave each combo blank until showGeneralRow puts a
            // patient's value in.
            c->setCurrentIndex(-1);
            c->setEditText(QString());
        }
        // Nothing kept under a number more than one patient holds can be told to be this
        // patient's: those tabs stay closed (OpenPatient says why).
        const bool shared = patientstore::holdersOf(session().CurrentPatientID).count > 1;
        // Tabs 1 to 3 are the chart, the tests and the images; the general tab stays open either
        // way.
        for (int tab = 1; tab < 4; ++tab)
            platform::setTabEnabled(SSTab1, tab, !shared);
        // Returning here skips binding the test and image grids, so nothing stored under the
        // shared number is loaded.
        if (shared)
            return;
        bindTestGrids();
        bindImageGrid();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

bool frmpatientinfo::holdsUnsavedWork() const
{
    // Pending chart or image work counts whether or not the general tab is unlocked.
    if (chartChanged() || imageWorkPending())
        return true;
    // Save is on from a granted Edit until the Save.
    if (!cmdsave->isEnabled())
        return false;
    // QLineEdit::setText clears the modified flag, so text put in by showGeneralRow does not
    // count; only typing does.
    for (const QLineEdit *box : generalLineBoxes())
        if (box->isModified())
            return true;
    for (const QPlainTextEdit *box : {txtaddress, txtnotes, txtdiagnosis})
        if (box->document()->isModified())
            return true;
    return false;
}

void frmpatientinfo::setGeneralLocked(bool locked)
{
    for (QComboBox *c : {cmbgender, cmbmaritalstatus, cmbinsurance})
        c->setEnabled(!locked);
    for (QLineEdit *box :
         {txtfirstname, txtmiddlename, txtlastname, txtcity, txtstate, txtzipcode, txtcountry,
          txteducation, txtoccupation, txtworkphone, txthomephone, txtmobileno, txtfax, txtemail,
          txtnationality, txtreffredto, txtreffredby}) {
        // Line boxes are made both read-only and disabled, while the three multi-line boxes below
        // are only read-only, so they can still scroll.
        box->setReadOnly(locked);
        box->setEnabled(!locked);
    }
    for (QPlainTextEdit *box : {txtaddress, txtnotes, txtdiagnosis})
        box->setReadOnly(locked);
    txtdateofbirth->setEnabled(!locked);
    txtdateandtime->setEnabled(!locked);
    statusindicator->setEnabled(!locked);
}

void frmpatientinfo::showGeneralRow(const patientstore::GeneralInfo &g)
{
    txtpatientid->setText(QString::number(g.patientId));
    txtfirstname->setText(g.firstname);
    txtmiddlename->setText(g.middlename);
    txtlastname->setText(g.lastname);
    txtcity->setText(g.city);
    txtstate->setText(g.state);
    txtzipcode->setText(g.zipcode);
    txtcountry->setText(g.country);
    txtaddress->setPlainText(g.address);
    txteducation->setText(g.education);
    txtoccupation->setText(g.occupation);
    txtworkphone->setText(g.workphone);
    txthomephone->setText(g.homephone);
    txtmobileno->setText(g.mobileno);
    txtfax->setText(g.fax);
    txtemail->setText(g.email);
    cmbgender->setEditText(g.gender);
    // The boxes show the stored dates; the age and the entry check compare them.
    pickeddateofbirth = g.dateofbirth;
    // An invalid stored date shows as an empty box, which Save then refuses as a missing required
    // field.
    txtdateofbirth->setText(g.dateofbirth.isValid() ? platform::shortDate(g.dateofbirth)
                                                    : QString());
    // An absent age leaves the box empty rather than showing 0.
    txtage->setText(g.age ? QString::number(*g.age) : QString());
    cmbmaritalstatus->setEditText(g.maritalstatus);
    txtnationality->setText(g.nationality);
    txtreffredto->setText(g.reffredto);
    txtreffredby->setText(g.reffredby);
    pickeddateofentry = g.dateandtime;
    txtdateandtime->setText(g.dateandtime.isValid() ? platform::shortDate(g.dateandtime)
                                                    : QString());
    txtnotes->setPlainText(g.notes);
    txtdiagnosis->setPlainText(g.diagnosis);
}

bool frmpatientinfo::showStoredPhoto(const QString &storedPath)
{
    const QString file = picturestore::resolve(storedPath);
    const QImage img = file.isEmpty() ? QImage() : picturestore::read(file);
    if (img.isNull())
        return false;
    showPhoto(img);
    return true;
}

void frmpatientinfo::showNoPhoto()
{
    QImage img = picturestore::read(platform::programPath(QStringLiteral("no_image.jpg")));
    if (img.isNull()) {
        // Without the shipped picture a blank one stands in, so Save still has a photo to store.
        img = QImage(180, 144, QImage::Format_RGB32);
        img.fill(Qt::white);
    }
    showPhoto(img);
}

// Returns the known date for as long as the box still shows exactly its short-date text. After any
// edit, the typed text is parsed instead and yields an invalid date when unreadable. For example,
// a loaded birth date left untouched comes back unchanged, while one retyped by hand goes through
// parseDate.
QDate frmpatientinfo::shownDate(const QLineEdit *box, const QDate &known)
{
    const QString text = box->text();
    if (known.isValid() && text == platform::shortDate(known))
        return known;
    return platform::parseDate(text);
}

QDate frmpatientinfo::birthForRules() const
{
    return shownDate(txtdateofbirth, pickeddateofbirth);
}

QDate frmpatientinfo::entryForRules() const
{
    return shownDate(txtdateandtime, pickeddateofentry);
}

void frmpatientinfo::cmdedit_Click()
{
    if (patientprocedures::refusedAsShared(headerPatientNumber(),
                                           patientprocedures::Withheld::Changes))
        return;
    if (!frmaccess::ask())
        return;
    patientprocedures::UnlockPatientInfo();
    for (QPushButton *b : {cmdsave, cmdicd9cm, cmdadd, cmdchange, cmdremove, Command2})
        b->setEnabled(true);
}

void frmpatientinfo::cmdsave_Click()
{
    // Only emptiness is checked here; whether the dates can be read is checked just below.
    if (txtfirstname->text().isEmpty() || txtlastname->text().isEmpty() ||
        txtdateofbirth->text().isEmpty() || txtdateandtime->text().isEmpty()) {
        platform::msgBox(QStringLiteral("'*' fields are required..."));
        txtfirstname->setFocus();
        return;
    }
    // The dates shown, as loaded or picked; a typed one is read once, and refused unreadable.
    const QDate birth = birthForRules();
    const QDate entry = entryForRules();
    // Birth is checked before entry. The first unreadable date gets the warning and the focus, and
    // nothing is stored.
    for (const auto &[date, box] : {std::pair{birth, txtdateofbirth}, {entry, txtdateandtime}}) {
        if (!date.isValid()) {
            platform::msgBox(QStringLiteral("Please enter a valid date"), QMessageBox::Ok,
                             platform::Icon::Warning);
            box->setFocus();
            return;
        }
    }
    patientstore::GeneralInfo g = boxesToRow();
    g.dateofbirth = birth;
    g.dateandtime = entry;
    // The status the indicator shows, whatever another window did to the session's flag.
    g.patientstatus = statusActive();
    try {
        // The row the window shows, not the first one of its number.
        if (m_generalRowId == 0)
            throw RuntimeError(err::NoCurrentRecord, QStringLiteral("the patient's row is gone"));
        patientstore::saveGeneral(g, m_generalRowId, photo());
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Only after a successful save do the dates become the known ones that shownDate compares
    // against.
    pickeddateofbirth = birth;
    pickeddateofentry = entry;
    offerSavedWords();
    // The status indicator is disabled too, so the saved status cannot be changed until the next
    // granted Edit.
    for (QWidget *w : std::initializer_list<QWidget *>{cmdsave, Command2, cmdicd9cm, cmdadd,
                                                       cmdchange, cmdremove, statusindicator})
        w->setEnabled(false);
    emit services::shell().patientsChanged();
    platform::msgBox(QStringLiteral("Detail Updated successfully"), QMessageBox::Ok,
                     platform::Icon::Information);
    patientprocedures::LockPatientInfo();
}

void frmpatientinfo::cmddelete_Click()
{
    // Deleting removes every row of the number, another patient's too.
    if (patientprocedures::refusedAsShared(headerPatientNumber(),
                                           patientprocedures::Withheld::Changes))
        return;
    if (platform::msgBox(QStringLiteral("This will completely remove all patient detail....\n"
                                        "Do you still want to continue?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!frmaccessdel::ask())
        return;
    QStringList notRemoved;
    try {
        // The number is read from the id box text; toLongLong gives 0 when the text is not a
        // number.
        notRemoved = patientstore::deletePatient(txtpatientid->text().toLongLong());
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Pictures that could not be removed do not undo the deletion; their file names are only
    // listed to the user.
    if (!notRemoved.isEmpty())
        platform::msgBox(QStringLiteral("The patient was deleted, but these picture files could "
                                        "not be removed:\n") +
                             notRemoved.join(QLatin1Char('\n')),
                         QMessageBox::Ok, platform::Icon::Warning);
    // The summary panel counts afresh; the search comes back empty, without the patient.
    emit services::shell().patientsChanged();
    // Unloading before showing makes the search window load anew.
    platform::Forms::unload<frmsearchpatient>();
    platform::Forms::show<frmsearchpatient>();
    // The window unloads itself last, after the search window is back.
    unloadForm();
}

void frmpatientinfo::cmdclose_Click()
{
    // Unsaved edits go without a question.
    unloadForm();
}

void frmpatientinfo::cmdadd_Click()
{
    choosePhoto(PhotoFilterAdd);
}

void frmpatientinfo::cmdchange_Click()
{
    // Add and Change differ only in the filter they hand to choosePhoto.
    choosePhoto(PhotoFilterChange);
}

void frmpatientinfo::cmdremove_Click()
{
    showEmptyPhoto();
}

void frmpatientinfo::cmdprint_Click()
{
    patientprocedures::RequestReport(this, QStringLiteral("patientinfo"),
                                     QStringLiteral("general"));
}

void frmpatientinfo::SSTab1_Click(int)
{
    // The general tab, index 0, needs no work when it is shown.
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
