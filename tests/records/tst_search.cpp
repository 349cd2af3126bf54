/*
 * Drives the patient search window and its row list against a generalinfo table that each test
 * fills itself, right after building its TestEnv. The window-level tests type a criterion and
 * search text, press the buttons, click and double-click the list, and then read back the listed
 * rows, the count label, the horizontal extent and the message box texts that msgboxscript
 * records. The lower-level tests call the recordstables query builders, patientsearch::NamePattern
 * and PatientListModel::Rows directly. They check three things: that each query's SQLite plan
 * reads a covering index without a temporary sort, that the pattern ranges come out as expected,
 * and that the width estimates, block limits and reused row storage give the same results as
 * measuring or filling anew.
 */
#include "support/listinput.h"
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "records/frmpatientinfo.h"
#include "records/frmsearchpatient.h"
#include "records/patientlistmodel.h"
#include "records/patientsearch.h"
#include "records/searchstore.h"
#include "services/session.h"
#include "shell/frmquicklaunch.h"
#include "shell/mdifrmzevra.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

using namespace platform;
using recordstables::PatientColumn;
using recordstables::PatientQuery;
// Lets QTest hold a PatientQuery in a QVariant, which addColumn<PatientQuery> and QFETCH need for
// the plansUseIndexes data rows.
Q_DECLARE_METATYPE(PatientQuery)

namespace {
// One fixture row, with its fields in the same order as the columns that seedPatients inserts.
struct Patient
{
    qint64 id;
    // UTF-8 literals, turned into QString only when inserted or formatted. The middle name may be
    // empty. Birth and entry are stored as the text given, so patient 3's entry keeps its 09:30
    // time.
    const char *first, *middle, *last, *birth, *entry;
};

// Names that trip a search: case beyond A-Z, the database's own pattern characters, an
// apostrophe, a first name starting with a digit, an entry stored with its time of day.
const Patient Fixture[] = {
    {1, "Asha", "", "Rao", "1970-03-14", "2020-01-05"},
    {2, "ömer", "K", "Yılmaz", "1980-01-01", "2020-01-06"},
    {3, "Ömer", "", "Demir", "1975-07-07", "2020-01-05 09:30:00"},
    {4, "Sam", "", "O'Brien", "1990-05-05", "2021-02-02"},
    {5, "smith", "", "Smithers", "1985-01-01", "2021-02-02"},
    {6, "Al%n", "", "Percent", "1960-01-04", "2019-01-01"},
    {7, "Alan", "", "Plain", "1960-01-02", "2019-01-03"},
    {8, "Al_n", "", "Under", "1960-01-03", "2019-01-02"},
    {9, "Al\\n", "", "Slash", "1960-01-01", "2019-01-04"},
    {10, "Émile", "", "Zola", "1940-04-02", "2018-06-01"},
    {12, "7Up", "", "Cola", "1970-03-14", "2020-01-05"},
    {13, "Smaug", "", "Dragon", "1900-01-01", "2017-01-01"},
};

// Writes every Fixture row into generalinfo with bound values, so the apostrophe, %, _ and
// backslash reach the table exactly as written. It uses db::live(), so each test builds its
// TestEnv before calling it.
void seedPatients()
{
    for (const Patient &p : Fixture)
        db::live().exec(
            QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename,"
                           " lastname, dateofbirth, dateandtime) VALUES (?, ?, ?, ?, ?, ?)"),
            {p.id, QString::fromUtf8(p.first), QString::fromUtf8(p.middle),
             QString::fromUtf8(p.last), QString::fromUtf8(p.birth), QString::fromUtf8(p.entry)});
}

// Returns the search form's model rows as text, from top to bottom, so they can be compared with
// rowsOf or with hand-built row lists.
QStringList listed(frmsearchpatient *f)
{
    QStringList out;
    for (int r = 0; r < f->patients()->rowCount(); ++r)
        out.append(f->patients()->text(r));
    return out;
}

// The row texts of the fixture's patients, in the given order.
QStringList rowsOf(const QList<qint64> &ids, const QString &sep = QStringLiteral("-"))
{
    QStringList out;
    // Output follows the order of ids, not the order of Fixture, and an id not in Fixture adds
    // nothing. An empty middle name leaves two blanks: rowsOf({1}) gives "1-Asha  Rao", and with
    // sep " " gives "1 Asha  Rao".
    for (qint64 id : ids)
        for (const Patient &p : Fixture)
            if (p.id == id)
                out.append(QString::number(id) + sep + QString::fromUtf8(p.first) +
                           QLatin1Char(' ') + QString::fromUtf8(p.middle) + QLatin1Char(' ') +
                           QString::fromUtf8(p.last));
    return out;
}

// Sets the combo's edit text rather than its index, so a criterion that is not among the items,
// such as "Phone", and the empty criterion can both be tried.
void choose(frmsearchpatient *f, const QString &criterion)
{
    f->Combo1->setEditText(criterion);
}

} // namespace

// Data-driven slots pair X_data, which adds named rows of columns, with X, which QTest runs once
// for each of those rows.
class tst_search : public QObject
{
    Q_OBJECT
private slots:
    void go_data();
    void go();
    void showAll_data();
    void showAll();
    void controlsDrawnOverTheFrame();
    void refusals();
    void failedQuery();
    void plansUseIndexes_data();
    void plansUseIndexes();
    void namePatternRanges_data();
    void namePatternRanges();
    void selectedPatientFromMenus();
    void blankAreaOfTheList();
    void usedAsAList_data();
    void usedAsAList();
    void storedNumbers_data();
    void storedNumbers();
    void orderOfNames_data();
    void orderOfNames();
    void widestRow_data();
    void widestRow();
    void rowEstimates();
    void namesBeyondEveryBlock();
    void reusedListsAsNew_data();
    void reusedListsAsNew();
};

// Each row gives the criterion, the search text, the expected row texts in list order, and the
// message box texts expected after Go.
void tst_search::go_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("boxes");
    const QStringList none;
    // Only the leading digits are read as the number: "12abc" finds patient 12.
    QTest::newRow("number with letters after") << "Patient ID"
                                               << "12abc" << rowsOf({12}) << none;
    QTest::newRow("letters only search 0") << "Patient ID"
                                           << "abc" << none << none;
    // Patient 7 exists, yet "7.5" finds nothing: a fraction is not cut down to its whole part.
    QTest::newRow("fraction matches nothing") << "Patient ID"
                                              << "7.5" << none << none;
    QTest::newRow("small letters") << "First Name"
                                   << "asha" << rowsOf({1}) << none;
    // A trailing star makes a prefix match. The rows are ordered by case-folded first name, so
    // "smaug" comes before "smith", giving 13 and then 5.
    QTest::newRow("two letters and star") << "First Name"
                                          << "sm*" << rowsOf({13, 5}) << none;
    // Both spellings fold alike, so ömer and Ömer both match. They tie on the name and are ordered
    // by number, 2 before 3.
    QTest::newRow("non-ASCII small") << "First Name"
                                     << "ömer" << rowsOf({2, 3}) << none;
    QTest::newRow("non-ASCII capitals") << "First Name"
                                        << "ÖMER" << rowsOf({2, 3}) << none;
    // A leading star matches the end of the name, ignoring case, beyond A-Z too.
    QTest::newRow("leading star") << "First Name"
                                  << "*MER" << rowsOf({2, 3}) << none;
    QTest::newRow("non-ASCII start and star") << "First Name"
                                              << "é*" << rowsOf({10}) << none;
    // %, _ and backslash in the search text match only themselves, not the database's own
    // wildcards, so each of these three rows finds just one patient.
    QTest::newRow("literal percent") << "First Name"
                                     << "Al%n" << rowsOf({6}) << none;
    QTest::newRow("literal underscore") << "First Name"
                                        << "al_N" << rowsOf({8}) << none;
    QTest::newRow("literal backslash") << "First Name"
                                       << "Al\\n"
                                       << rowsOf({9}) << none;
    // ? stands for exactly one character, so all four Al?n names match. Their order 6, 9, 8, 7
    // follows the character codes of %, backslash, _ and a.
    QTest::newRow("question mark one letter") << "First Name"
                                              << "Al?n" << rowsOf({6, 9, 8, 7}) << none;
    // Without a star the whole last name must match: Smithers is not found, and first names are
    // not searched.
    QTest::newRow("whole name only") << "Last Name"
                                     << "smith" << none << none;
    QTest::newRow("apostrophe") << "Last Name"
                                << "o'brien" << rowsOf({4}) << none;
    // A lone star lists every last name, ordered by case-folded name: Cola, Demir, Dragon,
    // O'Brien, Percent, Plain, Rao, Slash, Smithers, Under, Yılmaz, Zola.
    QTest::newRow("every last name")
        << "Last Name"
        << "*" << rowsOf({12, 3, 13, 4, 6, 7, 1, 9, 5, 8, 2, 10}) << none;
    // A date search takes month/day/year without leading zeros. Its rows use a blank between
    // number and name, hence the " " given to rowsOf.
    QTest::newRow("birth month/day/year") << "Date Of Birth"
                                          << "3/14/1970" << rowsOf({1, 12}, " ") << none;
    QTest::newRow("birth year-month-day") << "Date Of Birth"
                                          << "1970-03-14" << rowsOf({1, 12}, " ") << none;
    // Patient 3's entry carries a time of day, yet it is found by its day alone.
    QTest::newRow("entry with and without time") << "Date Of Entry"
                                                 << "01/05/2020" << rowsOf({1, 12, 3}, " ") << none;
    // A two-digit year is refused with a message and lists nothing.
    QTest::newRow("two-digit year")
        << "Date Of Birth"
        << "3/14/70" << none << QStringList{"Please enter a valid date"};
    QTest::newRow("no such day") << "Date Of Entry"
                                 << "2/30/2020" << none << QStringList{"Please enter a valid date"};
    // A criterion not among the known ones lists nothing and shows no message.
    QTest::newRow("typed criterion") << "Phone"
                                     << "Asha" << none << none;
}

// Runs one go_data row: picks the criterion, types the text, presses Go, and checks the rows, the
// messages and the count label.
void tst_search::go()
{
    QFETCH(QString, criterion);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, boxes);
    TestEnv env;
    seedPatients();
    auto *f = Forms::show<frmsearchpatient>();
    choose(f, criterion);
    f->txtsearchfor->setText(text);
    f->cmdgo->click();
    QCOMPARE(listed(f), rows);
    QCOMPARE(msgboxscript::shownTexts(), boxes);
    QCOMPARE(f->lblpatientno->text(), QString::number(rows.size()));
    // The horizontal extent must be the widest listed row plus two blanks, measured in the list's
    // own font. When nothing is listed it stays 0.
    int widest = 0;
    for (const QString &r : rows)
        widest = std::max(widest, f->lstpatientlist->fontMetrics().horizontalAdvance(r + "  "));
    QCOMPARE(f->horizontalExtent(), widest);
    // The search text and the criterion stay for the next search.
    QCOMPARE(f->txtsearchfor->text(), text);
}

// Each row gives a criterion and the patient numbers in the order that listing all of them must
// produce.
void tst_search::showAll_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QList<qint64>>("ids");
    // With no criterion chosen, all patients are listed by number.
    QTest::newRow("none chosen") << "" << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};
    QTest::newRow("Patient ID") << "Patient ID"
                                << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};
    // Case ignored beyond A-Z as well: é, ö and Ö after the plain letters, ö beside Ö.
    QTest::newRow("First Name") << "First Name"
                                << QList<qint64>{12, 6, 9, 8, 7, 1, 4, 13, 5, 10, 2, 3};
    // Case-folded last-name order, the same as the "every last name" search in go_data.
    QTest::newRow("Last Name") << "Last Name"
                               << QList<qint64>{12, 3, 13, 4, 6, 7, 1, 9, 5, 8, 2, 10};
    // Birth order, oldest first: 13 (1900), 10 (1940), then the four 1960 births by day (9, 7, 8,
    // 6), then 1 and 12, who share 1970-03-14 and are ordered by number, then 3, 2, 5, 4.
    QTest::newRow("Date Of Birth")
        << "Date Of Birth" << QList<qint64>{13, 10, 9, 7, 8, 6, 1, 12, 3, 2, 5, 4};
    // Entry order: patients 1, 12 and 3 all entered on 2020-01-05, and 3 comes last with its
    // stored time. Patients 4 and 5 share 2021-02-02 and are ordered by number.
    QTest::newRow("Date Of Entry")
        << "Date Of Entry" << QList<qint64>{13, 10, 6, 8, 7, 9, 1, 12, 3, 2, 4, 5};
    // A typed criterion lists no one.
    QTest::newRow("typed criterion") << "Phone" << QList<qint64>{};
}

// Runs one showAll_data row through Command2. The rows always use "-" after the number, even for
// date criteria, unlike date searches by Go.
void tst_search::showAll()
{
    QFETCH(QString, criterion);
    QFETCH(QList<qint64>, ids);
    TestEnv env;
    seedPatients();
    auto *f = Forms::show<frmsearchpatient>();
    choose(f, criterion);
    // Text is typed in first to show that Command2 ignores it and empties the field.
    f->txtsearchfor->setText(QStringLiteral("something"));
    f->Command2->click();
    QCOMPARE(listed(f), rowsOf(ids));
    QCOMPARE(f->lblpatientno->text(), QString::number(ids.size()));
    QCOMPARE(f->txtsearchfor->text(), QString());
    QVERIFY(msgboxscript::shown().isEmpty());
}

// Builds a plain QGroupBox of the frame's title and size, fills it with plain copies of the
// controls at the same geometries, renders both, and compares pixels only inside each of the
// form's own control rectangles.
void tst_search::controlsDrawnOverTheFrame()
{
    // The controls of the "Search For" frame paint their own places: each looks exactly as Qt
    // draws it over the frame, a button pressed or not.
    TestEnv env;
    seedPatients();
    auto *f = Forms::show<frmsearchpatient>();
    choose(f, QStringLiteral("Last Name"));
    f->Command2->click();
    // The list is filled first so that the count label has text to draw.
    QVERIFY(!f->lblpatientno->text().isEmpty());
    f->txtsearchfor->setText(QStringLiteral("Smith"));
    f->cmdgo->setFocus();
    QGroupBox same(f->frsearch->title());
    // Keeps the comparison group box from being shown on screen while it is still rendered into an
    // image.
    same.setAttribute(Qt::WA_DontShowOnScreen);
    same.resize(f->frsearch->size());
    QList<QWidget *> copies;
    // cmdgo's copy is appended first; the pressed pass reaches it through copies.first().
    for (QPushButton *b : {f->cmdgo, f->Command2, f->cmdrefersh}) {
        auto *c = new QPushButton(b->text(), &same);
        c->setGeometry(b->geometry());
        copies.append(c);
    }
    auto *text = new QLineEdit(f->txtsearchfor->text(), &same);
    text->setGeometry(f->txtsearchfor->geometry());
    auto *criteria = new QComboBox(&same);
    criteria->setEditable(true);
    criteria->setGeometry(f->Combo1->geometry());
    criteria->setEditText(f->Combo1->currentText());
    auto *count = new QLabel(f->lblpatientno->text(), &same);
    count->setAlignment(f->lblpatientno->alignment());
    count->setGeometry(f->lblpatientno->geometry());
    copies.append(count);
    // The caption beside the count reaches into its place.
    auto *found = new QLabel(f->lblsearchstatus->text(), &same);
    // The caption's copy is not in own, so its own rectangle is not compared; it only counts where
    // it overlaps the count label's rectangle.
    found->setGeometry(f->lblsearchstatus->geometry());
    // The rectangles compared: the search text, the three buttons, the criterion combo and the
    // count label.
    const QList<QWidget *> own = {f->txtsearchfor, f->cmdgo,  f->Command2,
                                  f->cmdrefersh,   f->Combo1, f->lblpatientno};
    // Runs twice, the second time with both cmdgo and its copy held down, so a pressed button must
    // also draw the same.
    for (bool pressed : {false, true}) {
        f->cmdgo->setDown(pressed);
        static_cast<QPushButton *>(copies.first())->setDown(pressed);
        QImage drawn(f->frsearch->size(), QImage::Format_ARGB32_Premultiplied);
        QImage expected(drawn.size(), drawn.format());
        f->frsearch->render(&drawn);
        same.render(&expected);
        for (int i = 0; i < own.size(); ++i) {
            const QRect place = own[i]->geometry();
            QCOMPARE(drawn.copy(place), expected.copy(place));
        }
    }
    // Releases cmdgo so that the form is not left pressed for the rest of the test environment.
    f->cmdgo->setDown(false);
}

// Checks the order in which Go refuses input: empty text is refused before a missing criterion,
// and the count is set to "0" even on refusal.
void tst_search::refusals()
{
    TestEnv env;
    seedPatients();
    auto *f = Forms::show<frmsearchpatient>();
    // The combo offers five criteria and starts with none chosen.
    QCOMPARE(f->Combo1->count(), 5);
    QCOMPARE(f->Combo1->currentText(), QString());

    f->cmdgo->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Please enter detail for search"});
    QCOMPARE(f->lblpatientno->text(), QStringLiteral("0"));

    msgboxscript::clear();
    // With text present but no criterion, the second refusal appears.
    f->txtsearchfor->setText(QStringLiteral("Asha"));
    f->cmdgo->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Please select search criteria"});

    // Choosing a date criterion reminds of the form.
    msgboxscript::clear();
    f->Combo1->setCurrentIndex(3);
    // setCurrentIndex alone does not emit activated, so the signal is emitted here to reach the
    // form's handler for index 3.
    emit f->Combo1->activated(3);
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"Date Should Be in MM/DD/YYYY Format "});

    // Refresh empties the list and the count, leaving no selected patient.
    f->Command2->click();
    f->lstpatientlist->setCurrentIndex(f->patients()->index(0));
    QVERIFY(f->hasSelection());
    f->cmdrefersh->click();
    QCOMPARE(f->patients()->rowCount(), 0);
    QCOMPARE(f->lblpatientno->text(), QString());
    QVERIFY(!f->hasSelection());
}

// Renames the table so that the search query fails. Exactly one message must appear, and the count
// must read "0", with nothing listed.
void tst_search::failedQuery()
{
    TestEnv env;
    seedPatients();
    auto *f = Forms::show<frmsearchpatient>();
    db::live().exec(QStringLiteral("ALTER TABLE generalinfo RENAME TO generalinfo_gone"));
    choose(f, QStringLiteral("Last Name"));
    f->txtsearchfor->setText(QStringLiteral("R*"));
    f->cmdgo->click();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(f->lblpatientno->text(), QStringLiteral("0"));
    // Still usable once the table is back.
    db::live().exec(QStringLiteral("ALTER TABLE generalinfo_gone RENAME TO generalinfo"));
    // The same criterion and text "R*" are still in place, so the second Go finds Rao.
    f->cmdgo->click();
    QCOMPARE(listed(f), rowsOf({1}));
}

// Each row is a query built by recordstables for a search kind or a full listing, later run under
// EXPLAIN QUERY PLAN.
void tst_search::plansUseIndexes_data()
{
    using namespace recordstables;
    QTest::addColumn<PatientQuery>("query");
    QTest::newRow("number") << patientsByNumber(qint64(12));
    // A prefix search becomes the half-open range from "sm" to "sn", not exact.
    QTest::newRow("name range") << patientsByName(PatientColumn::FirstName, "sm", "sn", false);
    // An exact name passes an empty upper bound.
    QTest::newRow("name exact") << patientsByName(PatientColumn::LastName, "rao", "", true);
    // Both bounds empty: the open range used when the pattern has no leading letters.
    QTest::newRow("name open") << patientsByName(PatientColumn::LastName, "", "", false);
    QTest::newRow("birth") << patientsOnDate(PatientColumn::BirthDate, QDate(1970, 3, 14));
    QTest::newRow("entry") << patientsOnDate(PatientColumn::EntryDate, QDate(2020, 1, 5));
    QTest::newRow("all by number") << allPatients(PatientColumn::Number);
    QTest::newRow("all by first") << allPatients(PatientColumn::FirstName);
    QTest::newRow("all by last") << allPatients(PatientColumn::LastName);
    QTest::newRow("all by birth") << allPatients(PatientColumn::BirthDate);
    QTest::newRow("all by entry") << allPatients(PatientColumn::EntryDate);
}

// SQLite's EXPLAIN QUERY PLAN returns one row per step, with the detail text in column 3. The
// details are joined with '|' so that one string can be searched and printed on failure.
void tst_search::plansUseIndexes()
{
    QFETCH(PatientQuery, query);
    TestEnv env;
    seedPatients();
    QStringList plan;
    for (const db::Row &r :
         db::live().select(QStringLiteral("EXPLAIN QUERY PLAN ") + query.sql, query.binds))
        plan.append(r[3].toString());
    const QString all = plan.join(QLatin1Char('|'));
    // Each query must read a covering index whose name starts with generalinfo_by_, so the table
    // itself is never visited.
    QVERIFY2(all.contains(QLatin1String("USING COVERING INDEX generalinfo_by_")), qPrintable(all));
    // No TEMP B-TREE means the rows come out already in the index's order, without a separate sort
    // step.
    QVERIFY2(!all.contains(QLatin1String("TEMP B-TREE")), qPrintable(all));
}

// Each row gives a search pattern, its expected ranges as "from|to|exact" with exact written as 0
// or 1, and whether the ranges alone decide a match.
void tst_search::namePatternRanges_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("ranges");  // "from|to|exact"
    QTest::addColumn<bool>("rangesAreExact"); // no name read needs a check of its own
    // A plain pattern lowercases to one exact range with no upper bound.
    QTest::newRow("plain") << "Smith" << QStringList{"smith||1"} << true;
    QTest::newRow("star") << "Sm*" << QStringList{"sm|sn|0"} << true;
    // The upper bound is the prefix with its last character raised by one, and after z comes {:
    // "Z*" gives z to {.
    QTest::newRow("last letter z") << "Z*" << QStringList{"z|{|0"} << true;
    // With a wildcard at the start there is no prefix, so the range is open and every name read
    // must still be checked.
    QTest::newRow("wild at start") << "*x" << QStringList{"||0"} << false;
    QTest::newRow("question mark") << "Sm?th" << QStringList{"sm|sn|0"} << false;
    QTest::newRow("star inside") << "S*th" << QStringList{"s|t|0"} << false;
    QTest::newRow("non-ASCII first letter")
        << "ömer" << QStringList{QString::fromUtf8("Ö|×|0"), QString::fromUtf8("ö|÷|0")} << false;
    QTest::newRow("non-ASCII later")
        << "Mü*" << QStringList{QString::fromUtf8("mÜ|mÝ|0"), QString::fromUtf8("mü|mý|0")}
        << false;
}

// Flattens NamePattern::ranges() into the "from|to|exact" texts and compares them with the row,
// together with rangesAreExact().
void tst_search::namePatternRanges()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, ranges);
    QFETCH(bool, rangesAreExact);
    const patientsearch::NamePattern p(pattern);
    QStringList got;
    for (const auto &r : p.ranges())
        got.append(r.from + QLatin1Char('|') + r.to + QLatin1Char('|') + QString::number(r.exact));
    QCOMPARE(got, ranges);
    QCOMPARE(p.rangesAreExact(), rangesAreExact);
}

// Follows the selected patient through the menus: what ::selectedPatient reports with the form
// closed, open, searched, clicked, double-clicked and right-clicked, and after reopening.
void tst_search::selectedPatientFromMenus()
{
    TestEnv env;
    seedPatients();
    // Logging in shows the quick launch window and enables both search menu items and the "fp"
    // toolbar button.
    mdifrmzevra *main = env.login();
    QVERIFY(Forms::loaded<frmquicklaunch>());
    QVERIFY(main->menuItem("mnufindpatient")->isEnabled());
    QVERIFY(main->menuItem("musreachpatient")->isEnabled());
    QVERIFY(main->toolbarButton("fp")->isEnabled());

    // Closed search: no selected patient, the message only.
    qint64 id = -1;
    // With no search form open, there is no selection and the message is shown.
    QVERIFY(!::selectedPatient(id));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No Patient Selected"});

    // Opening the search closes the quick launch window and places the search frame at the
    // window's origin.
    main->menuItem("mnufindpatient")->trigger();
    auto *f = Forms::loaded<frmsearchpatient>();
    QVERIFY(f);
    QVERIFY(!Forms::loaded<frmquicklaunch>());
    QCOMPARE(f->frame()->pos(), QPoint(0, 0));

    // A date search: the row's number stands before a blank, the first name starts with a digit.
    choose(f, QStringLiteral("Date Of Birth"));
    f->txtsearchfor->setText(QStringLiteral("3/14/1970"));
    // After a search, nothing is selected yet, and keyboard focus has moved to the list.
    f->cmdgo->click();
    msgboxscript::clear();
    QVERIFY(!::selectedPatient(id));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No Patient Selected"});
    QCOMPARE(QApplication::focusWidget(), f->lstpatientlist);

    // The date search lists patients 1 and 12, so the second row is patient 12; clicking it
    // selects 12.
    const QRect second = f->lstpatientlist->visualRect(f->patients()->index(1));
    QTest::mouseClick(f->lstpatientlist->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(::selectedPatient(id));
    QCOMPARE(id, qint64(12));

    // The double click takes the row's patient as the current one.
    const QRect first = f->lstpatientlist->visualRect(f->patients()->index(0));
    // (the test's double click comes without its first press)
    QTest::mousePress(f->lstpatientlist->viewport(), Qt::LeftButton, {}, first.center());
    // A double click makes the row's patient the session's current one, here 1.
    QTest::mouseDClick(f->lstpatientlist->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(session().CurrentPatientID, qint64(1));
    // Clicks the second row again, so the right-click check starts with patient 12 selected.
    QTest::mouseClick(f->lstpatientlist->viewport(), Qt::LeftButton, {}, second.center());

    // The right button shows the patient menu and keeps the selection.
    QTest::mousePress(f->lstpatientlist->viewport(), Qt::RightButton, {}, first.center());
    QMenu *popup = main->findChild<QMenu *>(QStringLiteral("mnupopup2"));
    QTRY_VERIFY(popup->isVisible());
    popup->close();
    QVERIFY(::selectedPatient(id));
    QCOMPARE(id, qint64(12));

    // The toolbar's button and the pop-up item bring the open window forward, unchanged.
    main->toolbarButton("fp")->trigger();
    main->menuItem("musreachpatient")->trigger();
    QCOMPARE(Forms::loaded<frmsearchpatient>(), f);
    QCOMPARE(f->patients()->rowCount(), 2);

    // Closed and opened again: empty list, empty criterion.
    f->unloadForm();
    QTRY_VERIFY(!Forms::loaded<frmsearchpatient>());
    msgboxscript::clear();
    QVERIFY(!::selectedPatient(id));
    // Reopening creates a fresh form with an empty list and no criterion.
    main->toolbarButton("fp")->trigger();
    f = Forms::loaded<frmsearchpatient>();
    QVERIFY(f);
    QCOMPARE(f->patients()->rowCount(), 0);
    QCOMPARE(f->Combo1->currentText(), QString());
}

// The list's blank area: a click there keeps the selected patient; a double click there opens
// the selected patient, or patient 0 ("No data available") when none is selected.
void tst_search::blankAreaOfTheList()
{
    // Works the list of two date-search rows (patients 1 and 12) with clicks at a point below
    // every row.
    TestEnv env;
    seedPatients();
    mdifrmzevra *main = env.login();
    main->menuItem("mnufindpatient")->trigger();
    auto *f = Forms::loaded<frmsearchpatient>();
    choose(f, QStringLiteral("Date Of Birth"));
    f->txtsearchfor->setText(QStringLiteral("3/14/1970"));
    f->cmdgo->click();
    QCOMPARE(f->patients()->rowCount(), 2);
    QWidget *area = f->lstpatientlist->viewport();
    const QRect second = f->lstpatientlist->visualRect(f->patients()->index(1));
    // Three row heights below the last row's bottom edge; the next line confirms that no row is
    // there.
    const QPoint blank(second.center().x(), second.bottom() + 3 * second.height());
    QVERIFY(!f->lstpatientlist->indexAt(blank).isValid());

    // A row is chosen by a click anywhere on its line, also right of its text.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 4, second.center().y()));
    qint64 id = -1;
    QVERIFY(::selectedPatient(id));
    QCOMPARE(id, qint64(12));

    // Neither a plain click nor a Ctrl click on the blank area clears the selection.
    QTest::mouseClick(area, Qt::LeftButton, {}, blank);
    QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, blank);
    QVERIFY(::selectedPatient(id));
    QCOMPARE(id, qint64(12));

    msgboxscript::clear();
    // A double click on the blank area opens the selected patient 12 in the patient info form,
    // without a message.
    QTest::mouseDClick(area, Qt::LeftButton, {}, blank);
    QCOMPARE(session().CurrentPatientID, qint64(12));
    QTRY_VERIFY(Forms::loaded<frmpatientinfo>());
    QCOMPARE(Forms::loaded<frmpatientinfo>()->txtpatientid->text(), QStringLiteral("12"));
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(::selectedPatient(id));
    QCOMPARE(id, qint64(12));

    // Refresh drops the selection with the list; a double click on the blank list opens 0.
    f->cmdrefersh->click();
    msgboxscript::clear();
    QTest::mouseDClick(area, Qt::LeftButton, {}, blank);
    QCOMPARE(session().CurrentPatientID, qint64(0));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
}

// The list as a user works it: keys, the wheel and clicks move the selected patient and the
// bars as in any list box, the chosen row stays in sight, and a screen reader finds that row
// focused and selected.
namespace {
// Where a row or the bar stands, counted from the list's top or its end.
enum From { Top, End, Anywhere, Nowhere };
} // namespace

void tst_search::usedAsAList_data()
{
    // Keys pressed, notches of the wheel turned down (up when less than 0) after them, then a
    // click on the row so far below the top row in sight (none when -1). Then the row chosen:
    // from the top or the end, so many pages (the rows the list shows, less one) and rows on;
    // and where the vertical bar stands, also in rows.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("rowFrom");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("barFrom");
    QTest::addColumn<int>("barRows");
    const QList<int> none;
    using K = QList<int>;
    // Focus alone selects nothing and leaves the bar at the top.
    QTest::newRow("the list focused") << none << 0 << -1 << int(Nowhere) << 0 << 0 << int(Top) << 0;
    // The first Down selects row 1 (patient 2): place(Top, 0·(shown−1) + 1) = 1.
    QTest::newRow("down") << K{Qt::Key_Down} << 0 << -1 << int(Top) << 0 << 1 << int(Top) << 0;
    QTest::newRow("down, down, up") << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 0 << -1
                                    << int(Top) << 0 << 1 << int(Top) << 0;
    // Up at row 0 stays at row 0.
    QTest::newRow("down, home, up") << K{Qt::Key_Down, Qt::Key_Home, Qt::Key_Up} << 0 << -1
                                    << int(Top) << 0 << 0 << int(Top) << 0;
    QTest::newRow("end") << K{Qt::Key_End} << 0 << -1 << int(End) << 0 << 0 << int(End) << 0;
    // Down on the last row stays there, with the bar at its maximum.
    QTest::newRow("down at the end")
        << K{Qt::Key_End, Qt::Key_Down} << 0 << -1 << int(End) << 0 << 0 << int(End) << 0;
    // Left and Right move neither the row nor the vertical bar.
    QTest::newRow("end, left, right") << K{Qt::Key_End, Qt::Key_Left, Qt::Key_Right} << 0 << -1
                                      << int(End) << 0 << 0 << int(End) << 0;
    QTest::newRow("end, home") << K{Qt::Key_End, Qt::Key_Home} << 0 << -1 << int(Top) << 0 << 0
                               << int(Top) << 0;
    // A page is shown−1 rows: with shown = 10, Page Down selects row 9. The bar's position is not
    // checked.
    QTest::newRow("page down") << K{Qt::Key_PageDown} << 0 << -1 << int(Top) << 1 << 0
                               << int(Anywhere) << 0;
    QTest::newRow("page down twice") << K{Qt::Key_PageDown, Qt::Key_PageDown} << 0 << -1 << int(Top)
                                     << 2 << 0 << int(Anywhere) << 0;
    QTest::newRow("page down twice, page up")
        << K{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp} << 0 << -1 << int(Top) << 1 << 0
        << int(Anywhere) << 0;
    // With shown = 10: End selects 299, Page Up goes back 9 to row 290, and Up gives 289 = 299 − 9
    // − 1.
    QTest::newRow("end, page up, up") << K{Qt::Key_End, Qt::Key_PageUp, Qt::Key_Up} << 0 << -1
                                      << int(End) << -1 << -1 << int(Anywhere) << 0;
    // A notch scrolls three rows; the selection stays where it was.
    QTest::newRow("the wheel") << none << 1 << -1 << int(Nowhere) << 0 << 0 << int(Top) << 3;
    QTest::newRow("down, the wheel")
        << K{Qt::Key_Down} << 2 << -1 << int(Top) << 0 << 1 << int(Top) << 6;
    QTest::newRow("a click") << none << 0 << 4 << int(Top) << 0 << 4 << int(Top) << 0;
    // Two notches put row 6 at the top; a click 3 rows below it selects row 9, and the bar stays
    // at 6.
    QTest::newRow("the wheel, a click") << none << 2 << 3 << int(Top) << 0 << 9 << int(Top) << 6;
    // With the bar at its maximum, the top row in sight is Count − shown. One notch up moves it
    // back 3, and clicking it selects Count − shown − 3, which is place(End, −(shown−1) − 3).
    QTest::newRow("end, the wheel up, a click")
        << K{Qt::Key_End} << -1 << 0 << int(End) << -1 << -3 << int(End) << -3;
}

// Fills 300 patients numbered 1..300, lists them in number order, plays the row's input on the
// list, and checks the bars, the selected row and what accessibility reports.
void tst_search::usedAsAList()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, notches);
    QFETCH(int, click);
    QFETCH(int, rowFrom);
    QFETCH(int, pages);
    QFETCH(int, rows);
    QFETCH(int, barFrom);
    QFETCH(int, barRows);
    TestEnv env;
    constexpr int Count = 300;
    {
        // One transaction around the 300 inserts, committed before the form reads them.
        db::Transaction t(db::live());
        for (int i = 1; i <= Count; ++i)
            db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname,"
                                           " middlename, lastname) VALUES (?, ?, '', ?)"),
                            {i, QStringLiteral("First%1").arg(i),
                             // One name wider than the list: the list scrolls sideways.
                             i == 150 ? QString(90, QLatin1Char('W')) : QStringLiteral("Last")});
        t.commit();
    }
    mdifrmzevra *main = env.login();
    main->menuItem("mnufindpatient")->trigger();
    auto *f = Forms::loaded<frmsearchpatient>();
    QListView *list = f->lstpatientlist;
    // Listing all orders rows by number, so row i holds patient i + 1, as checked below.
    f->Command2->click();
    QCOMPARE(f->patients()->rowCount(), Count);

    // The bars: a row a step, as far as the rows and the widest row need.
    QScrollBar *down = list->verticalScrollBar();
    QScrollBar *across = list->horizontalScrollBar();
    const int rowHeight = list->visualRect(f->patients()->index(0)).height();
    QVERIFY(rowHeight > 0);
    // The whole rows that fit; the next check keeps this between 5 and 99, so paging stays inside
    // the list.
    const int shown = list->viewport()->height() / rowHeight;
    QVERIFY(shown > 4 && shown < Count / 3);
    QVERIFY(down->isVisible());
    // The vertical bar steps one row at a time: its maximum leaves the last shown rows in sight,
    // and a page is the rows shown.
    QCOMPARE(down->maximum(), Count - shown);
    QCOMPARE(down->pageStep(), shown);
    QVERIFY(across->isVisible());
    // The horizontal bar counts pixels: the widest row's extent less the viewport width, which the
    // 90 W name makes positive.
    QCOMPARE(across->maximum(), f->horizontalExtent() - list->viewport()->width());

    // Plays the keys, the wheel notches and the optional click described by the data columns onto
    // the list.
    workList(list, keys, notches, click, rowHeight);
    QCoreApplication::processEvents();

    // From End, counting starts at the last row, Count − 1; from Top, at row 0.
    const auto place = [&](int from, int n) { return (from == End ? Count - 1 : 0) + n; };
    // With Anywhere the vertical bar is not checked; in every case the horizontal bar must still
    // be at 0.
    if (barFrom == End)
        QCOMPARE(down->value(), down->maximum() + barRows);
    else if (barFrom == Top)
        QCOMPARE(down->value(), barRows);
    QCOMPARE(across->value(), 0);

    // The row chosen, as the window and a screen reader have it.
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    // When no row should be chosen, neither the view nor the form may report one.
    if (rowFrom == Nowhere) {
        QVERIFY(selected.isEmpty());
        QVERIFY(!f->hasSelection());
        return;
    }
    const int expected = place(rowFrom, pages * (shown - 1) + rows);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), expected);
    QCOMPARE(list->currentIndex().row(), expected);
    QCOMPARE(f->selectedRow().patientId, qint64(expected + 1));
    // In sight, whole, unless the wheel turned it away.
    const QRect at = list->visualRect(selected.first());
    // The wheel may scroll the chosen row out of sight, so it is only required to be fully visible
    // when no wheel turned, or when a click followed.
    if (notches == 0 || click >= 0)
        QVERIFY(at.top() >= 0 && at.bottom() < list->viewport()->height());
    // A screen reader must see the list as a table with exactly one selected cell, and a focused
    // child, both named with the chosen row's text.
    QAccessibleInterface *listSeen = QAccessible::queryAccessibleInterface(list);
    QVERIFY(listSeen && listSeen->tableInterface());
    const QList<QAccessibleInterface *> cells = listSeen->tableInterface()->selectedCells();
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.first()->text(QAccessible::Name), f->patients()->text(expected));
    QAccessibleInterface *focused = listSeen->focusChild();
    QVERIFY(focused);
    QCOMPARE(focused->text(QAccessible::Name), f->patients()->text(expected));
}

// A number another program stored that is no whole number is listed as stored and opens nobody,
// never the patient whose number it starts with or reads as.
void tst_search::storedNumbers_data()
{
    // Each row gives a stored patient number, the row text the list must show for it, and whether
    // opening that row reaches the patient.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("opens");
    // A negative whole number is a valid number and opens the patient.
    QTest::newRow("negative") << QVariant(qint64(-1)) << "-1-Odd  One" << true;
    // A null QString binds as NULL, which is listed with an empty number before the "-".
    QTest::newRow("NULL") << QVariant(QString()) << "-Odd  One" << false;
    // Listed as 2.5, never rounded or cut down to 2.
    QTest::newRow("fraction") << QVariant(2.5) << "2.5-Odd  One" << false;
    QTest::newRow("text") << QVariant(QStringLiteral("77abc")) << "77abc-Odd  One" << false;
}

// Lists the odd row beside three decoy patients and opens it by double click, by the Demographics
// menu, and through ::selectedPatient.
void tst_search::storedNumbers()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, row);
    QFETCH(bool, opens);
    TestEnv env;
    // The patients a wrong reading would open.
    for (qint64 id : {0, 2, 77})
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname)"
                                       " VALUES (?, 'Other', 'Person')"),
                        {id});
    db::live().exec(
        QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename, lastname)"
                       " VALUES (?, 'Odd', '', 'One')"),
        {stored});
    mdifrmzevra *main = env.login();
    main->menuItem("mnufindpatient")->trigger();
    auto *f = Forms::loaded<frmsearchpatient>();
    f->Command2->click();
    const int r = int(listed(f).indexOf(row));
    QVERIFY2(r >= 0, qPrintable(listed(f).join(QLatin1Char('|'))));
    // Four rows: the three decoys and the odd one.
    QCOMPARE(f->lblpatientno->text(), QStringLiteral("4"));

    // Either the patient info form shows the stored number with first name Odd and no message
    // appears, or only "No data available" appears and no info form. Each call ends by unloading
    // the form and clearing messages, so the next path starts clean.
    const auto check = [&](const char *how) {
        if (opens) {
            QVERIFY2(msgboxscript::shown().isEmpty(), how);
            QTRY_VERIFY(Forms::loaded<frmpatientinfo>());
            QCOMPARE(Forms::loaded<frmpatientinfo>()->txtpatientid->text(), stored.toString());
            QCOMPARE(Forms::loaded<frmpatientinfo>()->txtfirstname->text(), QStringLiteral("Odd"));
        } else {
            QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
            QVERIFY2(!Forms::loaded<frmpatientinfo>(), how);
        }
        Forms::unload<frmpatientinfo>();
        msgboxscript::clear();
    };
    const QRect at = f->lstpatientlist->visualRect(f->patients()->index(r));
    QTest::mousePress(f->lstpatientlist->viewport(), Qt::LeftButton, {}, at.center());
    QTest::mouseDClick(f->lstpatientlist->viewport(), Qt::LeftButton, {}, at.center());
    check("double click");
    // The Demographics menu item opens the selected row the same way as the double click.
    main->menuItem("mnudemographics")->trigger();
    check("View Demographics");
    qint64 id = 0;
    // ::selectedPatient yields the stored number only for a whole number; otherwise it returns
    // false and shows the message.
    QCOMPARE(::selectedPatient(id), opens);
    if (opens)
        QCOMPARE(id, stored.toLongLong());
    else
        QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
}

// Names ordered without regard to case, beyond A to Z too: the list gives what sorting every
// row by its case-folded name and then its number gives.
void tst_search::orderOfNames_data()
{
    // Each row gives the ordering criterion, the names for that column, and the fixed name put in
    // the other column.
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("other"); // the name the list is not ordered by
    // Mixed scripts, case pairs, ligature and full-width forms, characters outside the Basic
    // Multilingual Plane, and an empty name.
    const QStringList mixed = {"Émile",        "emile",  "Zola",   "émile",   "Ærø",     "ÆRØ",
                               "Łukasz",       "lukas",  "Ørsted", "örsted",  "Öztürk",  "Ozturk",
                               "Παπαδόπουλος", "παππάς", "Ωμέγα",  "Иванов",  "иванова", "Ёлкин",
                               "Яковлев",      "王小明", "李",     "محمد",    "Åsa",     "ÅSA",
                               "Smith",        "smith",  "SMITH",  "Šťastný", "ß",       "ẞ",
                               "Ǆemal",        "ǅemal",  "ǆemal",  "𐐀𐐁",      "𐐨",       "ﬀ",
                               "Ａｂｃ",       "ａｂｃ", "",       "Ol",      "ÓL",      "ol"};
    QTest::newRow("last name") << "Last Name" << mixed << "F";
    QTest::newRow("first name") << "First Name" << mixed << "L";
    // Keys alike but for a letter's case beyond A to Z, many times over.
    QStringList many;
    // Alternates the first letter between Á and A and cycles the suffix over 0..6: i = 0 gives
    // "Ándré0", i = 1 gives "André1", i = 3 gives "Ándré3".
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("%1ndré%2").arg(i % 3 ? "A" : "Á").arg(i % 7);
    QTest::newRow("many alike") << "Last Name" << many << "F";
    // Names with blanks, long ones among them, beside another name with blanks: a key is
    // never taken from the wrong blank.
    const QString longName = QString(QStringLiteral("Ölçer ")).repeated(60);
    const QStringList blanks = {"van der Berg",
                                "Van Der Berg",
                                "Vandenberg",
                                "de la Cruz",
                                "De La Cruz",
                                "Ölçer Smith",
                                "ölçer",
                                "Olcer Smith",
                                " Émile",
                                "Émile ",
                                "Émile",
                                "emile",
                                " ",
                                "  ",
                                "",
                                "Zola Ærø",
                                longName,
                                longName + "a",
                                "Ωμέγα Ίων",
                                "ωμέγα"};
    // The other column's name also holds a blank, so the two names each have a blank in them.
    QTest::newRow("last names with blanks") << "Last Name" << blanks << "Ana María";
    QTest::newRow("first names with blanks") << "First Name" << blanks << "Le Blanc";
}

// Inserts the names under scrambled numbers, builds the expected order itself, and checks that
// both Show All and a "*" search by Go produce it.
void tst_search::orderOfNames()
{
    QFETCH(QString, criterion);
    QFETCH(QStringList, names);
    QFETCH(QString, other);
    TestEnv env;
    const bool byLast = criterion == QStringLiteral("Last Name");
    struct Row
    {
        qint64 id;
        QString name;
    };
    std::vector<Row> expected;
    db::Transaction t(db::live());
    for (int i = 0; i < names.size(); ++i) {
        // Numbers out of step with the order the rows are stored in.
        const qint64 id = (i * 37) % 101 + 1000 * (i / 101);
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename,"
                                       " lastname) VALUES (?, ?, '', ?)"),
                        {id, byLast ? other : names[i], byLast ? names[i] : other});
        expected.push_back({id, names[i]});
    }
    t.commit();
    // Orders by the case-folded names, compared code unit by code unit, and then by number, which
    // is the rule the list must follow.
    std::stable_sort(expected.begin(), expected.end(), [](const Row &a, const Row &b) {
        if (int c = a.name.toCaseFolded().compare(b.name.toCaseFolded()))
            return c < 0;
        return a.id < b.id;
    });
    QStringList want;
    for (const Row &r : expected)
        want << QString::number(r.id) +
                    (byLast ? "-" + other + "  " + r.name : "-" + r.name + "  " + other);

    auto *f = Forms::show<frmsearchpatient>();
    choose(f, criterion);
    f->Command2->click();
    QCOMPARE(listed(f), want);
    // A Go by a pattern orders its rows alike.
    f->txtsearchfor->setText(QStringLiteral("*"));
    f->cmdgo->click();
    QCOMPARE(listed(f), want);
}

// The list scrolls sideways as far as its widest row needs: the widest row found from bounds
// is the one measuring every row finds.
void tst_search::widestRow_data()
{
    // Each row gives a font family, where empty keeps the list's own font, and the first names to
    // list.
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("names");
    const QStringList kerning = {"AVAVAVAVAV To Ty", "WWWWW", "iiiiiiiiiiiiiiiiiiiiii",
                                 "fi fl ffi office", "LT AT VA Yo"};
    const QStringList scripts = {
        "Émile Zola", "王小明 李", "محمد عبد الله", "e\u0301\u0301\u0301\u0301", "Παπαδόπουλος",
        "Ёлкин",      "𐐀𐐁𐐂"};
    QStringList equal;
    // Only ten distinct texts, "Name0000" to "Name0009", each repeated 200 times, so many rows tie
    // for widest.
    for (int i = 0; i < 2000; ++i)
        equal << QStringLiteral("Name%1").arg(i % 10, 4, 10, QLatin1Char('0'));
    for (const char *family : {"", "Liberation Sans", "Liberation Mono", "DejaVu Serif"}) {
        QTest::addRow("kerning %s", family) << family << kerning;
        QTest::addRow("scripts %s", family) << family << scripts;
        QTest::addRow("equal widths %s", family) << family << equal;
        QTest::addRow("tab and stray byte %s", family) << family
                                                       << QStringList{"a\tb", "Normal name",
                                                                      QString::fromUtf8("x\xff"
                                                                                        "y")};
        // One 5000-character name beside a short one.
        QTest::addRow("long %s", family) << family << QStringList{QString(5000, 'm'), "short"};
    }
}

// Lists the names and checks that the horizontal extent equals the widest row, plus two blanks, as
// the list's font measures it.
void tst_search::widestRow()
{
    QFETCH(QString, family);
    QFETCH(QStringList, names);
    TestEnv env;
    db::Transaction t(db::live());
    for (int i = 0; i < names.size(); ++i)
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename,"
                                       " lastname) VALUES (?, ?, '', 'x')"),
                        {i - 3, names[i]});
    t.commit();
    auto *f = Forms::show<frmsearchpatient>();
    if (!family.isEmpty())
        f->lstpatientlist->setFont(QFont(family, 11));
    f->Command2->click();
    int widest = 0;
    for (const QString &r : listed(f))
        widest = std::max(widest, f->lstpatientlist->fontMetrics().horizontalAdvance(r + "  "));
    QCOMPARE(f->horizontalExtent(), widest);
}

// A row of a whole number and plain names is estimated from its digits' count and its names
// where they are kept: the estimate the row's written text gets.
void tst_search::rowEstimates()
{
    using Estimate = platform::TextWidths::Estimate;
    // Each family is paired with each separator: hyphen, blank, and U+2013, the en dash.
    for (const char *family : {"", "Liberation Mono", "DejaVu Serif"}) {
        for (const QChar separator : {QChar('-'), QChar(' '), QChar(0x2013)}) {
            const QFont font(family, 11);
            // Shared because measure() takes shared ownership; widths refers to the same object.
            const auto shared = std::make_shared<platform::TextWidths>(font);
            platform::TextWidths &widths = *shared;
            // Only the two ASCII separators are required to step alike; the en dash is left out of
            // this check.
            if (separator != QChar(0x2013))
                QVERIFY2(widths.digitSteps(char(separator.unicode())),
                         "the fonts' figures step alike, so the short way is taken");
            // The same rows, estimated as they are appended and afterwards.
            PatientListModel::Rows rows(separator), measured(separator);
            measured.measure(shared, "  ");
            // Mixed with powers of ten below, these numbers give every digit count from 1 to 10
            // and beyond, as well as 0 and a negative number.
            std::vector<qint64> numbers = {0, 7, 4294967294, 4294967295, 4294967296, -12};
            // Adds each power of ten and the number just below it: 9 and 10, 99 and 100, up to
            // 999999999 and 1000000000.
            for (qint64 power = 10; power <= 1000000000; power *= 10)
                numbers.insert(numbers.end(), {power - 1, power});
            const QList<QByteArray> names[] = {
                {"Olivia", "", "Smith"},
                {"Ann", "B", "Lee-Jones"},
                {"", "", ""},
                {"Zoë", "", "Smith"},
                {"Olivia", "", "Ørsted"},
                {"W", "", "WWWW"},
                {"a\tb", "", "x"},
                {"Tab\t", "", ""},
                {"x\xff", "", "y"},
                {"Иван", "", "Smith"},
                {"伟", "", "Smithson"},
                {"VAT", "fi", "To"},
                {"Bartholomew", "Maximilian-Alexander", "de la Fuente y Ramírez"},
                {"Christopher", "", "Featherstonehaugh"}};
            QStringList texts;
            for (const qint64 n : numbers) {
                for (const QList<QByteArray> &name : names) {
                    // Each number is appended with every name, as a whole number with no stored
                    // text.
                    rows.append({n, {}}, name[0], name[1], name[2]);
                    measured.append({n, {}}, name[0], name[1], name[2]);
                    texts << QString::number(n) + separator +
                                 QString::fromUtf8(name[0] + ' ' + name[1] + ' ' + name[2]);
                }
            }
            // The names are kept as they came, whatever their length.
            for (size_t i = 0; i < size_t(texts.size()); ++i)
                QCOMPARE(rows.text(i), texts[qsizetype(i)]);
            for (PatientListModel::Rows *r : {&rows, &measured}) {
                // Appended after the text check: a number kept only as "12.5" and a number with
                // neither value, to both row sets.
                r->append({std::nullopt, "12.5"}, "Ann", "", "Lee");
                r->append({std::nullopt, {}}, "Ann", "", "Lee");
            }
            // The widest row must come out the same whether the widths were found during appends
            // or afterwards.
            QCOMPARE(measured.widest(widths, "  "), rows.widest(widths, "  "));
            // The second time round every pair has been measured: no row falls back for that.
            QByteArray scratch, digits;
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    // The row's own estimate must match TextWidths::estimate over the row's stored
                    // pieces in both width and margin, on both passes.
                    const Estimate fast = rows.estimate(i, widths, "  ", scratch);
                    const Estimate slow = widths.estimate(rows.storedPieces(i, digits, "  "));
                    QVERIFY2(fast.width == slow.width && fast.margin == slow.margin,
                             qPrintable(QStringLiteral("%1 in '%2': %3 (%4) against %5 (%6)")
                                            .arg(rows.text(i), family)
                                            .arg(fast.width)
                                            .arg(fast.margin)
                                            .arg(slow.width)
                                            .arg(slow.margin)));
                }
            }
        }
    }
}

// Once every block of names is taken, the rows that do not fit, and all after them, are listed
// by number alone; nothing is written beyond a block.
void tst_search::namesBeyondEveryBlock()
{
    // 200 KiB of x, so one name can fill a block by itself.
    const QByteArray big(200 * 1024, 'x');
    const QFont font;
    PatientListModel::Rows rows;
    // Allows only two blocks of name storage.
    rows.limitBlocks(2);
    rows.measure(platform::TextWidths::of(font), "  ");
    rows.append({1, {}}, big, "", "One");
    rows.append({2, {}}, "Ann", "", "Two");
    rows.append({3, {}}, big, "", "Three");  // the second and last block
    rows.append({4, {}}, big, "", "Four");   // no room left
    rows.append({5, {}}, "Ann", "", "Five"); // would fit, but the list is full
    // Rows 4 and 5 keep their number and separator but no names.
    const QStringList texts = {"1-" + QString::fromLatin1(big) + "  One", "2-Ann  Two",
                               "3-" + QString::fromLatin1(big) + "  Three", "4-", "5-"};
    QCOMPARE(rows.size(), size_t(texts.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.text(i), texts[qsizetype(i)]);
    // The widest row must be found from the texts as they are actually kept, measured with the
    // same font.
    int widest = 0;
    for (const QString &t : texts)
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(t + "  "));
    QCOMPARE(rows.widest(*platform::TextWidths::of(font), "  "), widest);
}

// A list filled in the memory of the one before it (a press after the first) lists, opens,
// orders and measures as a list filled in new memory.
struct ListFill
{
    int rows;           // rows appended, their names cycling through a few
    int longRowAt = -1; // a row whose names take more than a block
    int keyField = 0;   // ordered by: 0 number, 1 first name, 3 last name
    // Every fifth row, counting from 0, gets no whole number, only text such as "1000.5".
    bool oddNumbers = false;
    QChar separator = QLatin1Char('-');
};
// Lets QTest hold a ListFill in a QVariant for the reusedListsAsNew data columns.
Q_DECLARE_METATYPE(ListFill)

namespace {
// Appends the requested rows in a set pattern and then orders them. Calling it twice with the same
// ListFill gives the same rows, which is what the reuse comparison depends on.
void fill(PatientListModel::Rows &rows, const ListFill &f)
{
    // Eight name triples mixing case, accents and scripts, chosen in turn by the index below.
    static const char *const Names[][3] = {{"Zoë", "", "Økland"},   {"ann", "B", "smith"},
                                           {"Émile", "", "Zola"},   {"Иван", "", "Петров"},
                                           {"Ann", "", "Smith"},    {"伟", "", "王"},
                                           {"olivia", "", "Adams"}, {"Ömer", "K", "Yılmaz"}};
    // 300 KiB, so the long row needs more than a block for itself.
    const QByteArray big(300 * 1024, 'w');
    // The order key is set before any append.
    rows.setOrderKey(f.keyField);
    for (int i = 0; i < f.rows; ++i) {
        // Because 3 and 8 share no factor, every eight consecutive rows use all eight triples. For
        // 30 rows, i = 0 picks triple 30 % 8 = 6, the Adams row.
        const auto &n = Names[(i * 3 + f.rows) % 8];
        const QByteArray fraction = QByteArray::number(f.rows + i) + ".5";
        const recordstables::PatientNumber number =
            f.oddNumbers && i % 5 == 0 ? recordstables::PatientNumber{std::nullopt, fraction}
                                       : recordstables::PatientNumber{qint64(f.rows - i), {}};
        // Only the long row's first name is replaced by the big name; its middle and last names
        // stay from the triple.
        rows.append(number, i == f.longRowAt ? QByteArrayView(big) : QByteArrayView(n[0]), n[1],
                    n[2]);
    }
    // Orders ignoring case only after every row is in.
    rows.orderIgnoringCase();
}
} // namespace

void tst_search::reusedListsAsNew_data()
{
    QTest::addColumn<ListFill>("before");
    QTest::addColumn<ListFill>("after");
    // A large fill followed by a small one, so the reused memory holds far more than the second
    // list needs.
    QTest::newRow("long, then short") << ListFill{40000} << ListFill{30};
    QTest::newRow("short, then longer than every block kept") << ListFill{30} << ListFill{60000};
    // The second argument, 10, makes row 10 the long one.
    QTest::newRow("a row of its own block, then none") << ListFill{5000, 10} << ListFill{9000};
    QTest::newRow("none, then a row of its own block") << ListFill{9000} << ListFill{5000, 4000};
    // Ordered by last name with odd numbers in the first fill, then by number in the second.
    QTest::newRow("by last name, then by number")
        << ListFill{20000, -1, 3, true} << ListFill{20000};
    QTest::newRow("by last name, then by first name")
        << ListFill{20000, -1, 3} << ListFill{15000, -1, 1};
    QTest::newRow("by number, then by first name")
        << ListFill{20000, -1, 0, true} << ListFill{15000, -1, 1};
    QTest::newRow("numbers that are no whole number, twice")
        << ListFill{1000, -1, 0, true} << ListFill{20, -1, 3, true};
    // The first fill uses a blank separator; the second uses "-", a long row 50, ordering by last
    // name, and odd numbers.
    QTest::newRow("a date's separator, then a name's")
        << ListFill{100, -1, 0, false, QLatin1Char(' ')} << ListFill{100, 50, 3, true};
}

// Fills one row store with before, restarts it for after, and fills both it and a new store with
// after; the two must then agree row by row and in their widest row.
void tst_search::reusedListsAsNew()
{
    QFETCH(ListFill, before);
    QFETCH(ListFill, after);
    const QFont font;
    const auto widths = platform::TextWidths::of(font);
    // The reused store starts with before's separator; restart() later gives it after's separator.
    PatientListModel::Rows reused(before.separator), fresh(after.separator);
    fill(reused, before);
    reused.restart(after.separator);
    // Both stores are measured before they are filled, so any difference can only come from the
    // reused memory.
    for (PatientListModel::Rows *rows : {&reused, &fresh}) {
        rows->measure(widths, "  ");
        fill(*rows, after);
    }
    QCOMPARE(reused.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i) {
        QCOMPARE(reused.text(i), fresh.text(i));
        QCOMPARE(reused.patientId(i), fresh.patientId(i));
    }
    QCOMPARE(reused.widest(*widths, "  "), fresh.widest(*widths, "  "));
}

// Provides main(), which creates the application object and runs every private slot of tst_search.
QTEST_MAIN(tst_search)
#include "tst_search.moc"
