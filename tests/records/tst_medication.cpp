/*
 * Drives the medication chart window through a logged-in TestEnv with a pinned clock, and checks
 * it by its grid cells, buttons and the message box script. Covered are its layout and captions,
 * Add and Delete with their required fields, Export into an opener's text box, hiding and showing
 * again, the record book's link, printing from both charts, and how column widths follow the
 * words. Each test builds its own TestEnv and opens the window by menu, toolbar or openFor with a
 * caller name; that name decides whether Export is on. The helpers type a row's fields, flatten
 * data rows to '|'-joined text, and rebuild the time stamp that Export writes.
 */
#include "support/gridcells.h"
#include "support/testenv.h"

#include "platform/dates.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "records/frmmedication.h"
#include "records/frmnursechart.h"
#include "records/frmrecordbook.h"
#include "reference/limitedtextedit.h"
#include "reports/frmprintpreview.h"
#include "services/database.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextEdit>

#include <algorithm>

using namespace platform;

namespace {
// The clock every test pins with pinNow; stamp() and the date checks derive from it, so changing
// it changes the expected export text and picker dates.
const QDateTime Now(QDate(2026, 3, 2), QTime(10, 11, 12));

// A record window as far as the chart sees it: the chart box, its Reset (on with every change of
// the box) and the patient window's chart Save.
class frmcallerstandin : public Form
{
public:
    // Reset and Save start disabled so a test can tell whether an export turned them on; each
    // textChanged of the box turns Reset on and is counted.
    explicit frmcallerstandin(QWidget *parent = nullptr) : Form(parent)
    {
        setObjectName(QStringLiteral("frmcallerstandin"));
        setKind(Kind::Child);
        box = new QPlainTextEdit(this);
        cmdresetc = new QPushButton(QStringLiteral("Reset"), this);
        cmdcsave = new QPushButton(QStringLiteral("Save"), this);
        cmdresetc->setEnabled(false);
        cmdcsave->setEnabled(false);
        // Using cmdresetc as the context object drops the connection once the button is destroyed.
        connect(box, &QPlainTextEdit::textChanged, cmdresetc, [this] {
            cmdresetc->setEnabled(true);
            ++changes;
        });
    }
    QPlainTextEdit *box;
    QPushButton *cmdresetc;
    QPushButton *cmdcsave;
    // exportTo sets this to 0 after its own setPlainText and expects exactly 1 once any entries
    // were written, i.e. one edit for all of them.
    int changes = 0;
};

// "med|duration|dose|refill|pharmacy|instruction|side effects"
void fill(frmmedication *m, const QString &fields)
{
    // Missing trailing fields come back empty through value(), so "A|5|x" leaves refill, pharmacy,
    // instruction and side effects untyped.
    const QStringList v = fields.split('|');
    QLineEdit *lines[] = {m->txtmed, m->txtmedduration, m->txtdose, m->txtrefill, m->txtpharmacy};
    // keyClicks types one character at a time, so the window's typing handlers run as they would
    // for a user.
    for (int i = 0; i < 5; ++i)
        QTest::keyClicks(lines[i], v.value(i));
    QTest::keyClicks(m->txtinstruction, v.value(5));
    QTest::keyClicks(m->txtsideeffect, v.value(6));
}

// Starts at row 1 to skip the header, but includes the fixed column 0, so a joined row's field 1
// is the medication and field 2 the start date.
QStringList dataRows(const FlexGrid *g)
{
    QStringList out;
    for (int r = 1; r < g->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->Cols(); ++c)
            cells << g->TextMatrix(r, c);
        out << cells.join('|');
    }
    return out;
}

// The header line Export writes above each entry: shortDate of Now, a space, then longTime of Now.
QString stamp()
{
    return shortDate(Now.date()) + QLatin1Char(' ') + longTime(Now.time());
}
} // namespace

class tst_medication : public QObject
{
    Q_OBJECT
private slots:
    void window();
    void addDelete_data();
    void addDelete();
    void exportTo_data();
    void exportTo();
    void closeAndShowAgain();
    void fromRecordBook();
    void print_data();
    void print();
    void columnsKeepWords_data();
    void columnsKeepWords();
};

void tst_medication::window()
{
    // A locale whose own short date has a two-digit year.
    const QLocale before;
    // A US English default makes the four-digit-year checks below meaningful; the scope guard
    // restores the old default even when a QCOMPARE returns early.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([before] { QLocale::setDefault(before); });
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Pinned after login and before the window opens, so the date picker's default is Now's date.
    pinNow(Now);
    main->menuItem(QStringLiteral("mnumedchart"))->trigger();
    auto *m = Forms::loaded<frmmedication>();
    QVERIFY(m && m->isVisible());
    // Opened from the main menu the caller is "mnumed", and with that caller Export (Command1)
    // stays off.
    QCOMPARE(session().MedicationCaller, QStringLiteral("mnumed"));
    QVERIFY(!m->Command1->isEnabled());
    QCOMPARE(m->dtpmeddate->date(), Now.date());
    QCOMPARE(m->MSFlexGrid1->Rows(), 1);
    QCOMPARE(m->MSFlexGrid1->Cols(), 9);
    QCOMPARE(m->MSFlexGrid1->FixedCols(), 1);
    QStringList header;
    for (int c = 0; c < 9; ++c)
        header << m->MSFlexGrid1->TextMatrix(0, c);
    QCOMPARE(header, (QStringList{"", "Medication", "Date", "Duration", "Dosage Time", "Refill no.",
                                  "Pharmacy no.", "Instruction", "Side Effects"}));
    QStringList bold;
    for (QLabel *l :
         {m->Label1, m->Label2, m->Label3, m->Label4, m->Label5, m->Label6, m->Label7, m->Label8})
        if (l->font().bold())
            bold << l->text();
    // The bold captions are exactly the four fields whose emptiness makes Add refuse; their
    // trailing spaces are part of the text compared.
    QCOMPARE(bold, (QStringList{"Medication* ", "Date Started*", "Duration* ", "Dosage Time* "}));
    QCOMPARE(m->Label7->buddy(), m->txtinstruction);

    // The date picker shows a four-digit year, as the chart's rows do.
    QVERIFY(m->dtpmeddate->displayFormat().contains(QStringLiteral("yyyy")));
    QCOMPARE(m->dtpmeddate->text(), shortDate(Now.date()));
    // With Now on 2026-03-02 the format "M/d/yyyy" gives "3/2/2026", which shortDate must match.
    QCOMPARE(m->dtpmeddate->text(), Now.date().toString(QStringLiteral("M/d/yyyy")));
    QVERIFY(m->dtpmeddate->text().contains(QString::number(Now.date().year())));
    // The captions keep the window's font, whole, each left of its box; the chart stays put.
    QWidget *const boxes[] = {m->txtmed,    m->dtpmeddate,  m->txtmedduration, m->txtdose,
                              m->txtrefill, m->txtpharmacy, m->txtinstruction, m->txtsideeffect};
    QLabel *const labels[] = {m->Label1, m->Label2, m->Label3, m->Label4,
                              m->Label5, m->Label6, m->Label7, m->Label8};
    for (int i = 0; i < 8; ++i) {
        QLabel *l = labels[i];
        QCOMPARE(l->font().pointSizeF(), m->font().pointSizeF());
        // A sizeHint no wider than the label means the caption is not clipped; the text names the
        // failing label.
        QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->text()));
        // Caption, box and grid must stand in that order from left to right for every row of the
        // form.
        QVERIFY(l->geometry().right() < boxes[i]->x());
        QVERIFY(boxes[i]->geometry().right() < m->MSFlexGrid1->x());
    }
    // The grid's left edge is fixed, so the checks above cannot pass by moving the grid.
    QCOMPARE(m->MSFlexGrid1->x(), px(5280));
}

// Steps: "+fields" types and adds, "@N" makes data row N current, "-" deletes, "^text" pastes
// into the instruction box.
void tst_medication::addDelete_data()
{
    // Each row is replayed step by step; the checks afterwards cover the grid, the current row and
    // every message shown.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("meds"); // column 1 of the data rows
    // The expected current row after the last step; -1 leaves it unchecked.
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("messages");
    // The one message a refused Add shows, whichever required field is empty.
    const QStringList req{"* Fields are required"};
    QTest::newRow("required only: optional columns empty")
        << QStringList{"+A|5 days|morning"} << QStringList{"A"} << 1 << QStringList();
    QTest::newRow("duration empty") << QStringList{"+A||morning"} << QStringList() << -1 << req;
    QTest::newRow("medication empty") << QStringList{"+|5|x"} << QStringList() << -1 << req;
    QTest::newRow("dosage empty") << QStringList{"+A|5|"} << QStringList() << -1 << req;
    // Spaces satisfy the required check, so the row's medication cell is a single space.
    QTest::newRow("blanks count as filled")
        << QStringList{"+ | | "} << QStringList{" "} << 1 << QStringList();
    // B at data row 2 is deleted, C moves up into row 2 and stays current there.
    QTest::newRow("A B C, B current: A C")
        << QStringList{"+A|1|a|r1|p1|i1|s1", "+B|2|b|r2|p2|i2|s2", "+C|3|c|r3|p3|i3|s3", "@2", "-"}
        << QStringList{"A", "C"} << 2 << QStringList();
    // Each Add makes the new row current, so the deletes remove C and then B.
    QTest::newRow("A B C, C current, Delete twice: A")
        << QStringList{"+A|1|a", "+B|2|b", "+C|3|c", "-", "-"} << QStringList{"A"} << 1
        << QStringList();
    // Deleting A leaves B C with the last row, C, current, so the second delete removes C.
    QTest::newRow("A B C, A current: B C, last current")
        << QStringList{"+A|1|a", "+B|2|b", "+C|3|c", "@1", "-", "-"} << QStringList{"B"} << 1
        << QStringList();
    // Delete on a header-only grid shows nothing and leaves the grid as it was.
    QTest::newRow("Delete on the empty grid")
        << QStringList{"-"} << QStringList() << -1 << QStringList();
    QTest::newRow("Delete until empty, once more")
        << QStringList{"+A|1|a", "-", "-"} << QStringList() << -1 << QStringList();
}

void tst_medication::addDelete()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, meds);
    QFETCH(int, current);
    QFETCH(QStringList, messages);
    TestEnv env;
    env.login();
    // Completion would turn "A" into a listed word; it is not what this table is about.
    session().AutoCompleteOn = false;
    pinNow(Now);
    // Opened as from the main menu, the same caller as the menu item.
    auto *m = frmmedication::openFor(QStringLiteral("mnumed"));
    auto *g = m->MSFlexGrid1;
    // Keyed by medication: each table row uses distinct names, so no snapshot overwrites another.
    QMap<QString, QString> rowOf; // medication -> its whole row when added
    for (const QString &step : steps) {
        if (step.startsWith('+')) {
            // Every Add uses the start date 2026-01-31, which the final check expects in column 2;
            // a successful Add resets the picker to Now.
            m->dtpmeddate->setDate(QDate(2026, 1, 31));
            fill(m, step.mid(1));
            // Comparing the row count before and after the click tells an accepted Add from a
            // refused one.
            const int before = g->Rows();
            m->cmdadd->click();
            if (g->Rows() > before) {
                // An accepted Add appends at the bottom and makes that row current.
                QCOMPARE(g->Row(), g->Rows() - 1);
                // A snapshot of the whole row, so later deletes can be shown to move rows up
                // intact rather than shifting single cells.
                rowOf.insert(g->TextMatrix(g->Row(), 1), dataRows(g).last());
                for (QLineEdit *b :
                     {m->txtmed, m->txtmedduration, m->txtdose, m->txtrefill, m->txtpharmacy})
                    QCOMPARE(b->text(), QString());
                QCOMPARE(m->txtinstruction->toPlainText(), QString());
                QCOMPARE(m->dtpmeddate->date(), Now.date());
            } else {
                // A refused Add leaves the inputs as typed.
                QCOMPARE(m->txtmed->text(), step.mid(1).section('|', 0, 0));
            }
        } else if (step.startsWith('@')) {
            // Row numbers count the header as row 0, so "@1" is the first data row.
            g->setRow(step.mid(1).toInt());
        } else {
            // The slot is called directly, so Delete runs even where its button might be disabled.
            m->cmddel_Click();
        }
    }
    QStringList got;
    for (int r = 1; r < g->Rows(); ++r)
        got << g->TextMatrix(r, 1);
    QCOMPARE(got, meds);
    // Every remaining row moved up whole.
    for (const QString &row : dataRows(g))
        QCOMPARE(row, rowOf.value(row.section('|', 1, 1)));
    // Only positive expectations are checked; tables ending with an empty grid pass -1.
    if (current > 0)
        QCOMPARE(g->Row(), current);
    // The script collects every message shown during the test, so accepted steps must add none.
    QCOMPARE(msgboxscript::shownTexts(), messages);
    if (!meds.isEmpty()) {
        const QStringList first = dataRows(g).first().split('|');
        // Column 0 is the fixed column and stays empty; column 2 holds the start date set before
        // each Add.
        QCOMPARE(first.at(0), QString());
        QCOMPARE(first.at(2), shortDate(QDate(2026, 1, 31)));
    }
}

void tst_medication::exportTo_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("meds");
    QTest::addColumn<bool>("closeOpener");
    QTest::addColumn<bool>("exportOn");
    // Export appends one block per data row, so this equals the number of rows added, or 0 where
    // Export is off.
    QTest::addColumn<int>("blocks"); // exported entries appended
    QTest::addColumn<bool>("saveOn");
    // The record book target has no Save to turn on, so Save stays off even after writing.
    QTest::newRow("record book, two rows")
        << "recordbook" << false << QStringList{"Amoxicillin", "Paracetamol"} << false << true << 2
        << false;
    // A read-only box still receives the entries, and the patient window's Save turns on.
    QTest::newRow("patient window, locked box")
        << "patientinfo" << true << QStringList{"Amoxicillin"} << false << true << 1 << true;
    // With no rows nothing is written, yet afterExport still runs and turns Save on.
    QTest::newRow("patient window, empty grid")
        << "patientinfo" << false << QStringList() << false << true << 0 << true;
    QTest::newRow("main menu") << "mnumed" << false << QStringList{"A"} << false << false << 0
                               << false;
    // The caller differs from "patientinfo" only in case, and Export stays off: the names are
    // matched exactly.
    QTest::newRow("other text") << "PatientInfo" << false << QStringList{"A"} << false << false << 0
                                << false;
    // Closing the opener after the rows are added turns Export off.
    QTest::newRow("opener closed")
        << "recordbook" << false << QStringList{"A"} << true << false << 0 << false;
}

void tst_medication::exportTo()
{
    QFETCH(QString, caller);
    QFETCH(bool, locked);
    QFETCH(QStringList, meds);
    QFETCH(bool, closeOpener);
    QFETCH(bool, exportOn);
    QFETCH(int, blocks);
    QFETCH(bool, saveOn);
    TestEnv env;
    env.login();
    pinNow(Now);
    // Preset so the final check can show Export does not pass through the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    auto *opener = Forms::show<frmcallerstandin>();
    const QString before = QStringLiteral("earlier text");
    opener->box->setPlainText(before);
    opener->box->setReadOnly(locked);
    // setPlainText above fired textChanged, which turned Reset on and counted once; both are reset
    // so only Export's changes count.
    opener->cmdresetc->setEnabled(false);
    opener->changes = 0;
    frmmedication::ExportTarget target{opener->box, opener, {}};
    target.afterExport = [opener] { opener->cmdcsave->setEnabled(true); };
    auto *m = frmmedication::openFor(caller, target);
    for (const QString &med : meds)
        fill(m, med + "|1 week|night"), m->cmdadd->click();
    if (closeOpener) {
        // The pointer is cleared because the form is gone; the early return below depends on it.
        opener->unloadForm();
        opener = nullptr;
    }
    QCOMPARE(m->Command1->isEnabled(), exportOn);
    m->Command1_Click(); // also pressed when disabled: it must still write nothing
    // With the opener closed there is no box left to read.
    if (!opener)
        return;
    QString expected = before;
    for (int i = 0; i < blocks; ++i)
        expected += "\n" + stamp() + "\n" + meds.at(i) + "\n";
    QCOMPARE(opener->box->toPlainText(), expected);
    QCOMPARE(opener->cmdcsave->isEnabled(), saveOn);
    // One textChanged for all blocks shows that the whole export is inserted in a single edit.
    QCOMPARE(opener->cmdresetc->isEnabled(), blocks > 0);
    QCOMPARE(opener->changes, blocks > 0 ? 1 : 0);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("on the clipboard"));
    if (blocks > 0) {
        // After exporting, the grid's current row is the last one.
        QCOMPARE(m->MSFlexGrid1->Row(), m->MSFlexGrid1->Rows() - 1);
        // One insertion: one undo takes it back.
        opener->box->document()->undo();
        QCOMPARE(opener->box->toPlainText(), before);
        // Pressed again, the same entries again.
        m->Command1->click();
        m->Command1->click();
        // expected.mid(before.size()) is just the appended part; two clicks append it twice after
        // the original text.
        QCOMPARE(opener->box->toPlainText(), before + (expected.mid(before.size())).repeated(2));
    }
}

void tst_medication::closeAndShowAgain()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    auto *opener = Forms::show<frmcallerstandin>();
    // An empty callback: nothing runs after export.
    auto *m = frmmedication::openFor(QStringLiteral("recordbook"), {opener->box, opener, {}});
    fill(m, "A|1|a");
    m->cmdadd->click();
    // The 255-character cap holds on typing and on paste.
    QTest::keyClicks(m->txtinstruction, QString(250, 'x'));
    QApplication::clipboard()->setText(QString(20, 'y'));
    m->txtinstruction->paste();
    // 250 typed plus 20 pasted would be 270; the cap keeps 255, so only 5 of the pasted characters
    // land.
    QCOMPARE(m->txtinstruction->toPlainText().size(), 255);

    // Close hides the frame instead of unloading, so the same object stays loaded with its rows
    // and caller.
    m->cmdclose->click();
    QVERIFY(Forms::loaded<frmmedication>() == m);
    QVERIFY(!m->frame()->isVisible());
    // The toolbar reshows that same instance, keeping caller "recordbook" and Export on.
    main->toolbarButton(QStringLiteral("meds"))->trigger();
    QCOMPARE(Forms::loaded<frmmedication>(), m);
    QVERIFY(m->frame()->isVisible());
    QCOMPARE(m->MSFlexGrid1->Rows(), 2);
    QCOMPARE(session().MedicationCaller, QStringLiteral("recordbook"));
    QVERIFY(m->Command1->isEnabled());

    // The menu discards the chart: empty, without Export.
    main->menuItem(QStringLiteral("mnumedchart"))->trigger();
    // Fetched again, as the menu may have replaced the instance with an empty chart.
    m = Forms::loaded<frmmedication>();
    QCOMPARE(m->MSFlexGrid1->Rows(), 1);
    QVERIFY(!m->Command1->isEnabled());
    // The close box unloads it.
    m->frame()->close();
    // Unlike Close, the frame's close box leaves no loaded chart.
    QVERIFY(!Forms::loaded<frmmedication>());
}

// The record book's Medication Chart icon: an open chart is discarded, Export lands in the
// record book's section, and stops once the record book is closed.
void tst_medication::fromRecordBook()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Without completion "Old" and "Zyloric" are stored exactly as typed.
    session().AutoCompleteOn = false;
    pinNow(Now);
    // A chart from the main menu with one row, which the record book's icon must discard.
    auto *old = frmmedication::openFor(QStringLiteral("mnumed"));
    fill(old, "Old|1|a");
    old->cmdadd->click();
    main->menuItem(QStringLiteral("mnunewpatient"))->trigger();
    auto *book = Forms::loaded<frmrecordbook>();
    QVERIFY(book);
    QTest::mouseClick(book->Image7, Qt::LeftButton);
    auto *m = Forms::loaded<frmmedication>();
    QVERIFY(m && m->isVisible());
    // A header-only grid shows the earlier chart's row was discarded.
    QCOMPARE(m->MSFlexGrid1->Rows(), 1);
    QCOMPARE(session().MedicationCaller, QStringLiteral("recordbook"));
    QVERIFY(m->Command1->isEnabled());
    fill(m, "Zyloric|10 days|morning");
    m->cmdadd->click();
    // Existing text in the record book's section, to show Export appends after it.
    book->txtmedication->setPlainText(QStringLiteral("seen before"));
    m->Command1->click();
    QCOMPARE(book->txtmedication->toPlainText(), "seen before\n" + stamp() + "\nZyloric\n");
    book->unloadForm();
    // Once the record book is unloaded, Export on the still-open chart turns off.
    QVERIFY(!m->Command1->isEnabled());
}

void tst_medication::print_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("profiles");
    QTest::addColumn<QString>("message");
    // Each source gets three rows; the profiles string is searched with contains, so "clinic
    // physician" inserts both profiles.
    for (const char *source : {"medication", "nurse_chart"}) {
        const QString s = QString::fromLatin1(source);
        QTest::addRow("%s, both profiles", source) << s << "clinic physician"
                                                   << "";
        QTest::addRow("%s, no clinic profile", source)
            << s << "physician"
            << "fill the clinical profile before printing";
        QTest::addRow("%s, no physician profile", source)
            << s << "clinic"
            << "fill the physician profile before printing";
    }
}

// Both charts print through the one report request: the source named, the kind left alone.
void tst_medication::print()
{
    QFETCH(QString, source);
    QFETCH(QString, profiles);
    QFETCH(QString, message);
    TestEnv env;
    env.login();
    session().AutoCompleteOn = false;
    // "physician" alone does not contain "clinic", so each single-profile row inserts only its own
    // table.
    if (profiles.contains("clinic"))
        db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Clinic')");
    if (profiles.contains("physician"))
        db::live().exec("INSERT INTO physician_profile (physicianname) VALUES ('Dr. A')");
    // An observation for patient 12 gives the nurse chart a row to print.
    db::live().exec(
        "INSERT INTO nurse_observation VALUES ('Mary', 12, '2026-03-01 08:00:00', 'slept')");
    // Preset values show that the print kind is never changed and the source only when the preview
    // opens.
    session().strPrintWhat = QStringLiteral("before");
    session().strPrintFrom = QStringLiteral("earlier");
    QObject patientWindow;
    // The stack object owns the patient source, which reports patient 12 to the nurse chart.
    frmnursechart::setPatientSource(&patientWindow, [] { return qint64(12); });
    QPushButton *printButton = nullptr;
    if (source == QLatin1String("medication")) {
        auto *m = frmmedication::openFor(QStringLiteral("mnumed"));
        fill(m, "Zyloric|10 days|morning");
        m->cmdadd->click();
        printButton = m->cmdprint;
    } else {
        printButton = Forms::show<frmnursechart>()->cmdprint;
    }
    QVERIFY(printButton->isEnabled());
    printButton->click();
    // The print kind is left alone in every case, refused or not.
    QCOMPARE(session().strPrintWhat, QStringLiteral("before"));
    auto *preview = Forms::loaded<frmprintpreview>();
    if (!message.isEmpty()) {
        QCOMPARE(msgboxscript::shownTexts(), QStringList{message});
        // A refusal leaves the print source as it was and opens no preview.
        QCOMPARE(session().strPrintFrom, QStringLiteral("earlier"));
        QVERIFY(!preview);
        return;
    }
    QCOMPARE(msgboxscript::shownTexts(), QStringList());
    // On success the print source is the chart's name, as the data rows spell it.
    QCOMPARE(session().strPrintFrom, source);
    QVERIFY(preview && preview->isVisible());
    const QString report = preview->rtb->toPlainText();
    QVERIFY2(report.contains(source == QLatin1String("medication") ? "Zyloric" : "slept"),
             qPrintable(report));
}

void tst_medication::columnsKeepWords_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("usual") << QStringList{"Amoxicillin 500 mg|7 days|three times a day|2|PH-1043|"
                                          "After meals, with a full glass of water|Rash, nausea",
                                          "Ibuprofen|3 days|night||||"}
                           << false;
    // Sixty repetitions make the medication far wider than the grid, though no single word is
    // long.
    QTest::newRow("a long name of usual words")
        << QStringList{QStringLiteral("Paracetamol 500 mg with codeine phosphate ").repeated(60) +
                       "|14 days|every 6 hours|||Take with a full glass of water; see "
                       "https://example.org/leaflets/paracetamol-codeine-500-30.pdf first.|"}
        << true;
    QTest::newRow("long words") << QStringList{"Hydroxychloroquine|14 days|Intramuscularly|1|"
                                               "PH-104399|Contraindicated in pregnancy|"
                                               "Thrombocytopenia, agranulocytosis"}
                                << true;
    // "PH-" and 48 sevens form one unbreakable run wider than a third of the grid, so it may break
    // anywhere.
    QTest::newRow("a run longer than a third of the grid")
        << QStringList{"Ibuprofen|3 days|night|1|PH-" + QString(48, QLatin1Char('7')) + "||"}
        << true;
}

// The medication grid at the window's size: no column is narrower than the longest word of its
// header or entries (an entry's run longer than a third of the grid breaks anywhere), header
// words never break; where the columns do not fit, the grid scrolls sideways rather than break
// words. The start date reads on one line, and a cell cut at the grid's height has its whole
// text as its tool tip.
void tst_medication::columnsKeepWords()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, scrolls);
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnumedchart"))->trigger();
    auto *m = Forms::loaded<frmmedication>();
    FlexGrid *g = m->MSFlexGrid1;
    // Fields are set directly rather than typed, so long entries skip key-by-key input.
    for (const QString &entry : entries) {
        const QStringList v = entry.split('|');
        QLineEdit *lines[] = {m->txtmed, m->txtmedduration, m->txtdose, m->txtrefill,
                              m->txtpharmacy};
        for (int i = 0; i < 5; ++i)
            lines[i]->setText(v.value(i));
        m->txtinstruction->setPlainText(v.value(5));
        m->txtsideeffect->setPlainText(v.value(6));
        m->cmdadd->click();
    }
    QCOMPARE(g->Rows(), 1 + entries.size());
    // Fitting may finish after pending events; QTRY_VERIFY keeps spinning the event loop until it
    // does.
    QTRY_VERIFY(g->isFitted());
    const int room = g->viewport()->width();
    // The columns overflow the viewport exactly when the row is expected to scroll, and the scroll
    // bar agrees.
    QCOMPARE(widthOfAll(g) > room, scrolls);
    QCOMPARE(g->horizontalScrollBar()->maximum() > 0, scrolls);
    // Without scrolling, the columns fill the viewport exactly, leaving no gap on the right.
    if (!scrolls)
        QCOMPARE(widthOfAll(g), room);
    const QFontMetrics fm = g->fontMetrics();
    // The room a column needs for text on one line: the cell's margins and grid line.
    const auto wide = [&fm](QStringView text) { return fm.horizontalAdvance(text.toString()) + 9; };
    for (int c = 1; c < g->Cols(); ++c) {
        for (const QString &word : g->TextMatrix(0, c).split(' '))
            QVERIFY2(wide(word) <= g->columnWidth(c), qPrintable(word));
        for (int r = 1; r < g->Rows(); ++r) {
            const QModelIndex index = g->model()->index(r, c);
            const QString text = g->TextMatrix(r, c);
            const QStringList lines = cellLines(g, index);
            const QString where = QStringLiteral("%1,%2").arg(r).arg(c);
            for (const QString &line : lines)
                QVERIFY2(fm.horizontalAdvance(line) + 6 < g->columnWidth(c), qPrintable(where));
            // Each run between line breaks stands whole on a line, or has a third of the grid.
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
            // toNextBoundary returns -1 after the last boundary, which ends the loop.
            for (qsizetype from = 0, to = breaks.toNextBoundary(); to > 0;
                 from = to, to = breaks.toNextBoundary()) {
                const QString run = text.mid(from, to - from).trimmed();
                // With a 900-pixel viewport, a run needing up to 300 must stand whole on some
                // line; a wider run only requires its column to be at least 300 wide.
                if (wide(run) <= room / 3)
                    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                         [&run](const QString &l) { return l.contains(run); }),
                             qPrintable(where + ": " + run));
                else
                    QVERIFY2(g->columnWidth(c) >= room / 3, qPrintable(where + ": " + run));
            }
            // Column 2, the start date, must read on one line.
            if (c == 2)
                QCOMPARE(lines, QStringList{text});
            const QString tip = cellToolTip(g, index);
            // Cut text gets the whole text as its tip; text with at least 8 pixels to spare gets
            // none; the narrow band between is left unchecked.
            if (int(lines.size()) * fm.lineSpacing() > g->rowHeight(r))
                QCOMPARE(tip, text);
            else if (int(lines.size()) * fm.lineSpacing() + 8 <= g->rowHeight(r))
                QCOMPARE(tip, QString());
        }
    }
    // Scrolled to its end, the grid shows its last column whole.
    if (scrolls) {
        // Scrolled to the end, column 8 must end exactly at the viewport's right edge.
        g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
        QCOMPARE(g->columnViewportPosition(8) + g->columnWidth(8), room);
    }
}

QTEST_MAIN(tst_medication)
#include "tst_medication.moc"
