/*
 * Builds the general-information tab shared by both patient windows and turns its boxes into a
 * generalinfo row. makeGeneralTab must run first: it creates every control on the page at fixed
 * twip positions, and wireGeneralTab then attaches focus, leave, click, calendar and button
 * handlers to those pointers. Two hidden month views fill the birth and entry date boxes. Each
 * pick recomputes the age and checks the entry date against the birth date using the window's
 * Rules. The status indicator keeps its colour in a widget property that statusActive reads back.
 * The shown photo is kept unscaled for saving.
 */
#include "records/generaltab.h"

#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/form.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/sectiontitle.h"
#include "reference/frmicd10.h"
#include "reference/frmicd9cm.h"
#include "services/auocomplete.h"
#include "services/families.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <functional>

using platform::control;

const QString GeneralTab::PhotoFilterAdd =
    QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,)|*.jpg;*.gif;*.tif;*.bmp");
const QString GeneralTab::PhotoFilterChange =
    QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp)|*.jpg;*.gif;*.tif;*.bmp");

namespace recordwidgets {

// Each page is parented to tabs and added in array order, so captions[i] is shown on the page
// named "tab" plus names[i].
std::array<QWidget *, 4> addPatientTabs(QTabWidget *tabs, const std::array<QString, 4> &captions)
{
    const char *const names[] = {"General", "ClinicalChart", "Tests", "Images"};
    std::array<QWidget *, 4> pages{};
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(tabs);
        pages[i]->setObjectName(QStringLiteral("tab") + QString::fromLatin1(names[i]));
        tabs->addTab(pages[i], captions[i]);
    }
    return pages;
}

// findChildren searches recursively, so buttons inside nested pages and group boxes are covered as
// well as direct children.
void noDefaultButtons(QWidget *window)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void showSectionTitle(SectionTitle *title, QWidget *box, QLabel *printIcon, const QString &text)
{
    // A label with a buddy turns "&" into an access key, and the reports read the label's text:
    // the box is named after the title instead of taking the label as its buddy.
    title->setBuddy(nullptr);
    title->setTitle(text);
    box->setAccessibleName(text);
    const QString tip = QStringLiteral("Print ") + text;
    // The tool tip goes through SectionTitle::toolTipText, while the accessible name takes the
    // plain "Print <text>" string.
    printIcon->setToolTip(SectionTitle::toolTipText(tip));
    printIcon->setAccessibleName(tip);
}

// Every caption is 285 twips high. The buddy is optional, and without one an "&" in the text is
// not an access key.
QLabel *caption(QWidget *page, const char *name, const QString &text, int l, int t, int w,
                QWidget *buddy)
{
    auto *c = control<QLabel>(page, name, text, l, t, w, 285);
    if (buddy)
        c->setBuddy(buddy);
    return c;
}

// With maxLength 0 (the default) the text is uncapped. Notes and diagnosis are made that way, and
// only the address passes 255.
QPlainTextEdit *multiLine(QWidget *page, const char *name, int l, int t, int w, int h,
                          int maxLength)
{
    auto *box = control<QPlainTextEdit>(page, name, l, t, w, h);
    box->setTabChangesFocus(true);
    if (maxLength > 0) {
        // Truncating fires textChanged once more, but the text then fits and nothing repeats. For
        // example, pasting 300 characters with a cap of 255 keeps the first 255 and puts the
        // cursor at the end, even if the paste was in the middle.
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

} // namespace recordwidgets

using namespace recordwidgets;

namespace {
const QColor Green(0, 255, 0);
const QColor Red(255, 0, 0);

// A left click released over a watched control: labels and boxes have no Click of their own.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject *parent, std::function<void(QObject *)> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {
    }

protected:
    // The base call returns false, so the release still reaches the control after the callback
    // runs.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
            m_onClick(watched);
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void(QObject *)> m_onClick;
};
} // namespace

void GeneralTab::makeGeneralTab(QWidget *page,
                                const QList<QPair<const char *, const char *>> &actions,
                                QList<QPushButton *> *made)
{
    // Rows are 400 twips apart from 120: row(3) is 1320, row(15) is 6120. Captions sit 30 twips
    // lower to line up with the box text.
    const auto row = [](int i) { return 120 + i * 400; };
    // l, b and w are each column's caption left, box left and box width: the left column at 120,
    // 1560, 2280 and the right column at 4020, 5520, 2400.
    const int l1 = 120, b1 = 1560, w1 = 2280, l2 = 4020, b2 = 5520, w2 = 2400;
    const auto line = [page](const char *name, int l, int t, int w) {
        return control<QLineEdit>(page, name, l, t, w, 315);
    };

    txtpatientid = line("txtpatientid", b1, row(0), w1);
    // The id and the age are read-only. generalLineBoxes leaves both out.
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

    // The address is 1110 twips high, so it fills right-column rows 0 to 2 (120 to 1230) and the
    // city starts at row(3), 1320.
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

    // The width b1 + w1 - l1 = 3720 makes the notes end at 3840, the right edge of the left-column
    // boxes. The diagnosis is likewise 3900 wide and ends at 7920.
    txtnotes = multiLine(page, "txtnotes", l1, row(15), b1 + w1 - l1, 1800);
    caption(page, "lblnotes", QStringLiteral("Notes"), l1, row(14) + 60, 1380, txtnotes);
    txtdiagnosis = multiLine(page, "txtdiagnosis", l2, row(15), b2 + w2 - l2, 1800);
    caption(page, "lbldiagnosis", QStringLiteral("Daignosis"), l2, row(14) + 60, 1260,
            txtdiagnosis);
    // The Paste button's right edge, 6840 + 1080, matches the diagnosis box's right edge. It sits
    // on the caption row above it.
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

    // Both calendars take the same rectangle and start hidden. showMonthViews decides which one,
    // if either, is shown.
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

    // Action buttons stack downward from 6000 in the order given, each 420 high with a 60-twip
    // gap. Each made button is appended to made in that order.
    int top = 6000;
    for (const auto &[name, text] : actions) {
        auto *b =
            control<QPushButton>(page, name, QString::fromLatin1(text), 11160, top, 2040, 420);
        made->append(b);
        top += 480;
    }
    // These are found by object name among everything on the page. If the actions hold no button
    // of that name, the pointer is null.
    cmdsave = page->findChild<QPushButton *>(QStringLiteral("cmdsave"));
    cmdclose = page->findChild<QPushButton *>(QStringLiteral("cmdclose"));
    cmdprint = page->findChild<QPushButton *>(QStringLiteral("cmdprint"));
}

// All line edits except the read-only patient id and age, 19 in all.
QList<QLineEdit *> GeneralTab::generalLineBoxes() const
{
    return {txtfirstname,   txtmiddlename, txtlastname,  txtcity,       txtstate,
            txtzipcode,     txtcountry,    txteducation, txtoccupation, txtworkphone,
            txthomephone,   txtmobileno,   txtfax,       txtemail,      txtdateofbirth,
            txtnationality, txtreffredto,  txtreffredby, txtdateandtime};
}

void GeneralTab::wireGeneralTab(platform::Form *form, const Rules &rules)
{
    // The rules are kept for checkEntryAfterBirth, which reads the refusal texts on each date
    // pick.
    m_rules = rules;
    // Without typedDates the date boxes can only be filled from the month views.
    txtdateofbirth->setReadOnly(!rules.typedDates);
    txtdateandtime->setReadOnly(!rules.typedDates);

    // GotFocus: the word list first, then the month views.
    const auto general = [this, form](QWidget *box, bool words) {
        if (words)
            families::attachWordList(form, box, &Session::AcGeneral);
        form->whenFocused(box, [this] { showMonthViews(false, false); });
    };
    for (QWidget *box : std::initializer_list<QWidget *>{
             txtfirstname, txtmiddlename, txtlastname, txtaddress, txtcity, txtstate, txtzipcode,
             txtcountry, txteducation, txtoccupation, txtnationality, txtreffredto, txtreffredby,
             txtnotes, txtdiagnosis})
        general(box, true);
    for (QWidget *box : std::initializer_list<QWidget *>{txtpatientid, txtage, txtworkphone,
                                                         txthomephone, txtmobileno, txtfax,
                                                         txtemail, cmbgender, cmbmaritalstatus})
        general(box, false);
    // The date boxes open their own calendar on focus, and the other calendar is hidden.
    form->whenFocused(txtdateofbirth, [this] { showMonthViews(true, false); });
    form->whenFocused(txtdateandtime, [this] { showMonthViews(false, true); });

    // LostFocus checks.
    for (QWidget *box :
         std::initializer_list<QWidget *>{txtworkphone, txthomephone, txtmobileno, txtfax})
        families::checkNumberOnLeave(form, box);
    families::checkEmailOnLeave(form, txtemail);

    // The filter is parented to the form and dies with it. A click on a date box that already has
    // focus brings no new focus event, so clicking also reopens its calendar. The enabled check
    // keeps a disabled indicator from toggling.
    auto *clicks = new ClickFilter(form, [this](QObject *watched) {
        if (watched == txtdateofbirth)
            showMonthViews(true, false);
        else if (watched == txtdateandtime)
            showMonthViews(false, true);
        else if (watched == statusindicator && statusindicator->isEnabled())
            statusindicator_Click();
    });
    for (QWidget *w :
         std::initializer_list<QWidget *>{txtdateofbirth, txtdateandtime, statusindicator})
        w->installEventFilter(clicks);

    const auto picked = [this](const QDate &d, bool birth) {
        if (birth)
            MonthView1_DateClick(d);
        else
            MonthView2_DateClick(d);
    };
    // Both clicked and activated (Enter or double-click in the calendar) count as a pick. The form
    // is the context, so these connections end with the form.
    QObject::connect(MonthView1, &QCalendarWidget::clicked, form,
                     [picked](const QDate &d) { picked(d, true); });
    QObject::connect(MonthView1, &QCalendarWidget::activated, form,
                     [picked](const QDate &d) { picked(d, true); });
    QObject::connect(MonthView2, &QCalendarWidget::clicked, form,
                     [picked](const QDate &d) { picked(d, false); });
    QObject::connect(MonthView2, &QCalendarWidget::activated, form,
                     [picked](const QDate &d) { picked(d, false); });

    QObject::connect(cmdicd9cm, &QPushButton::clicked, form, [this] { cmdicd9cm_Click(); });
    QObject::connect(Command2, &QPushButton::clicked, form, [this] { Command2_Click(); });
    QObject::connect(Command3, &QPushButton::clicked, form, [this] { Command3_Click(); });
}

void GeneralTab::showMonthViews(bool first, bool second)
{
    MonthView1->setVisible(first);
    MonthView2->setVisible(second);
    // Raising puts the shown calendar above the other, which occupies the same rectangle, and
    // above any overlapping control.
    if (first)
        MonthView1->raise();
    if (second)
        MonthView2->raise();
}

void GeneralTab::setStatusIndicator(bool active)
{
    const QColor c = active ? Green : Red;
    // The colour is stored as the "BackColor" property, because statusColour reads it from there.
    // The style sheet only paints it.
    statusindicator->setProperty("BackColor", c);
    statusindicator->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid black; }").arg(c.name()));
    lblstatusindicator->setText(active ? QStringLiteral("Active Patient")
                                       : QStringLiteral("Inactive Patient"));
    session().PatientActive = active;
}

QColor GeneralTab::statusColour() const
{
    return statusindicator->property("BackColor").value<QColor>();
}

bool GeneralTab::statusActive() const
{
    // Only exact pure green counts as active. An indicator never set has an invalid colour and
    // reads as inactive, so its first click turns it green.
    return statusColour() == Green;
}

void GeneralTab::statusindicator_Click()
{
    setStatusIndicator(!statusActive());
}

void GeneralTab::cmdicd9cm_Click()
{
    platform::Forms::show<frmicd9cm>();
}

void GeneralTab::Command2_Click()
{
    platform::Forms::show<frmicd10>();
}

void GeneralTab::Command3_Click()
{
    // The clipboard text and a newline are appended after the existing diagnosis, and the whole
    // text is replaced in one call.
    txtdiagnosis->setPlainText(txtdiagnosis->toPlainText() + QApplication::clipboard()->text() +
                               QLatin1Char('\n'));
}

// Only the years are compared. For example, birth 2000-12-31 and entry 2001-01-01 give "1", and
// birth in 2005 with entry in 2004 gives an empty string.
QString GeneralTab::ageText(const QDate &birth, const QDate &entry)
{
    if (!birth.isValid() || !entry.isValid())
        return QString();
    const int age = entry.year() - birth.year();
    return age >= 0 ? QString::number(age) : QString();
}

void GeneralTab::MonthView1_DateClick(const QDate &date)
{
    pickeddateofbirth = date;
    txtdateofbirth->setText(platform::shortDate(date));
    // The age uses birthForRules and entryForRules, which a window may override, rather than the
    // picked dates directly.
    txtage->setText(ageText(birthForRules(), entryForRules()));
    // A birth date later than an entry date already accepted is refused as well.
    if (!txtdateandtime->text().isEmpty())
        checkEntryAfterBirth();
    MonthView1->hide();
    // Focus moves to the next field after a pick, and that focus hides the calendars again.
    cmbmaritalstatus->setFocus();
}

void GeneralTab::checkEntryAfterBirth()
{
    const QDate b = birthForRules();
    const QDate e = entryForRules();
    if (!b.isValid() || !e.isValid())
        return;
    QString refusal;
    // An equal date is accepted. For example, birth 2020-05-10 with entry 2020-05-09 is the same
    // year, month and an earlier day, so the same-year text is used. An empty rule text means that
    // case is not refused.
    if (e.year() < b.year())
        refusal = m_rules.entryBeforeBirth;
    else if (e.year() == b.year() &&
             (e.month() < b.month() || (e.month() == b.month() && e.day() < b.day())))
        refusal = m_rules.entryBeforeBirthSameYear;
    if (!refusal.isEmpty()) {
        platform::msgBox(refusal, QMessageBox::Ok, platform::Icon::Warning);
        // Only the entry box is cleared. The picked entry date itself stays as it was.
        txtdateandtime->setText(QString());
    }
}

void GeneralTab::MonthView2_DateClick(const QDate &date)
{
    pickeddateofentry = date;
    txtdateandtime->setText(platform::shortDate(date));
    txtage->setText(ageText(birthForRules(), entryForRules()));
    checkEntryAfterBirth();
    MonthView2->hide();
    // Focus goes to the notes, the next field after the entry date.
    txtnotes->setFocus();
}

void GeneralTab::showPhoto(const QImage &image)
{
    // The unscaled image is kept for photo(), and only a copy scaled to fit the frame with its
    // aspect ratio is displayed.
    m_photo = image;
    imgpatient->setPixmap(QPixmap::fromImage(image.scaled(
        imgpatient->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool GeneralTab::choosePhoto(const QString &filter)
{
    // The filter string goes through platform::qtFilter before reaching the dialog. Add and Change
    // pass different filters.
    const QString file = platform::openFileName(QStringLiteral("select a photo to add"), QString(),
                                                platform::qtFilter(filter));
    if (file.isEmpty())
        return false; // Cancel changes nothing
    const QImage img = picturestore::read(file);
    if (img.isNull())
        return false; // not a picture: the photo stays as it was
    showPhoto(img);
    return true;
}

bool GeneralTab::showEmptyPhoto()
{
    // The empty photo is the file no_image.jpg in the program's folder. If it cannot be read, the
    // error is reported and the current photo stays.
    const QString path = platform::programPath(QStringLiteral("no_image.jpg"));
    const QImage img = picturestore::read(path);
    if (img.isNull()) {
        mainmodule::ReportError(
            RuntimeError(err::FileNotFound, QStringLiteral("no picture at ") + path));
        return false;
    }
    showPhoto(img);
    return true;
}

QStringList GeneralTab::savedWords() const
{
    return {txtfirstname->text(), txtmiddlename->text(),     txtlastname->text(),
            txtcity->text(),      txtstate->text(),          txtzipcode->text(),
            txtcountry->text(),   txtaddress->toPlainText(), txtoccupation->text(),
            txteducation->text(), txtnationality->text(),    txtreffredto->text(),
            txtreffredby->text()};
}

void GeneralTab::offerSavedWords() const
{
    const QStringList words = savedWords();
    try {
        // A failing word table is reported and does not stop the session list below from learning
        // the words.
        Auocomplete::AddGeneralWords(words);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    // Without a session word list only the table is offered the words. Empty texts are offered
    // too.
    if (clsAutoComplete *list = session().AcGeneral.get())
        for (const QString &w : words)
            list->AddItem(w);
}

patientstore::GeneralInfo GeneralTab::boxesToRow() const
{
    patientstore::GeneralInfo g;
    // An empty or non-numeric id converts to 0.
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
    // An empty age is stored as no age.
    bool ageOk = false;
    const int age = txtage->text().toInt(&ageOk);
    if (ageOk)
        g.age = age;
    g.maritalstatus = cmbmaritalstatus->currentText();
    g.nationality = txtnationality->text();
    g.reffredto = txtreffredto->text();
    g.reffredby = txtreffredby->text();
    g.notes = txtnotes->toPlainText();
    g.diagnosis = txtdiagnosis->toPlainText();
    g.insurance = cmbinsurance->currentText();
    return g;
}
