/*
 * Tests the word-list editors, the procedures that add words to the autocomplete and medical
 * tables, and the sorting, searching, measuring and drawing beneath the editors' lists. Most tests
 * build a TestEnv, seed a table with wordrows::seed, and drive the real windows through key
 * presses, clicks and menu actions. They then read back the table with stored, the list as shown
 * with listed, and the message boxes recorded by msgboxscript. Data-driven tests pair a slot
 * ending in _data with the slot of the same name, and Opener rows let one test open each editor
 * its own way. The last tests check WordBlock and WordRowDelegate directly, without a window.
 */
#include "support/listinput.h"
#include "support/testenv.h"
#include "support/wordrows.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "reference/frmaddkeyword.h"
#include "reference/frmdiseaseandcondition.h"
#include "reference/frmmedicationdict.h"
#include "reference/frmproceduresandtests.h"
#include "reference/frmsymptomsandsigns.h"
#include "reference/wordlistmodel.h"
#include "services/auocomplete.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "services/wordtables.h"
#include "shell/frmautocomplete.h"
#include "shell/mdifrmzevra.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTest>
#include <QWindow>

using namespace platform;
using wordrows::listed;
using wordrows::seed;
using wordrows::stored;
using Opener = std::function<frmwordlisteditor *(mdifrmzevra *)>;
// Registering the std::function type lets QTest::addColumn<Opener> and QFETCH carry the lambdas in
// editorSettings' rows.
Q_DECLARE_METATYPE(Opener)

namespace {
// Adds a word the way a user does, so the editor's own handlers run. The box is cleared first so
// earlier text does not prefix the word, and the text is typed key by key rather than set.
// Command1 is the button the tests use to add.
void addThroughEditor(frmwordlisteditor *f, const QString &word)
{
    f->txtnewword->clear();
    QTest::keyClicks(f->txtnewword, word);
    f->Command1->click();
}

// Clicks the centre of the row's rectangle in viewport coordinates, so the row must already be
// scrolled into view for the click to land on it.
void selectRow(frmwordlisteditor *f, int row)
{
    const QRect r = f->lstkeywordlist->visualRect(f->words()->index(row));
    QTest::mouseClick(f->lstkeywordlist->viewport(), Qt::LeftButton, {}, r.center());
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake.
class tst_wordlists : public QObject
{
    Q_OBJECT
private slots:
    void addWord_data();
    void addWord();
    void editorSettings_data();
    void editorSettings();
    void editorEndToEnd();
    void removesWhatOtherProgramsStored_data();
    void removesWhatOtherProgramsStored();
    void sidewaysScrolling();
    void usedAsAList_data();
    void usedAsAList();
    void keywordsReachCompletionAtNextLogin();
    void settingsWindow();
    void sortOrder_data();
    void sortOrder();
    void widestWordAmongMany();
    void rowsDrawnAsTheStyleDrawsThem_data();
    void rowsDrawnAsTheStyleDrawsThem();
};

// Every one of the eight procedures against the same cases; only the medical lists answer.
void tst_wordlists::addWord_data()
{
    QTest::addColumn<int>("procedure");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("duplicate");

    // The cases pin the duplicate rule. Only an exact match counts: case and trailing blanks make
    // a new word, and quote, % and _ are matched as plain characters. Empty text adds nothing and
    // shows no message.
    const struct
    {
        const char *name;
        QStringList before;
        QString word;
        QStringList after;
        bool duplicate;
    } cases[] = {
        {"first word", {}, "Fever", {"Fever"}, false},
        {"empty text", {"Fever"}, "", {"Fever"}, false},
        {"exact duplicate", {"Fever", "Cough"}, "Cough", {"Fever", "Cough"}, true},
        {"differs in case", {"Fever"}, "fever", {"Fever", "fever"}, false},
        {"trailing blank kept", {"fever"}, "fever ", {"fever", "fever "}, false},
        {"blanks only", {"fever"}, "   ", {"fever", "   "}, false},
        {"quote and pattern characters", {"O'Neil%"}, "O'Neil_", {"O'Neil%", "O'Neil_"}, false},
        {"duplicate with quote", {"O'Neil%"}, "O'Neil%", {"O'Neil%"}, true},
    };
    int count = 0;
    // The table count comes back through the pointer. The rows are the cross product, table by
    // case, so "exact duplicate" runs once against each table.
    const Auocomplete::WordTable *tables = Auocomplete::wordTables(&count);
    for (int p = 0; p < count; ++p)
        for (const auto &c : cases)
            QTest::addRow("%s: %s", tables[p].procedure, c.name)
                << p << c.before << c.word << c.after << c.duplicate;
}

void tst_wordlists::addWord()
{
    QFETCH(int, procedure);
    QFETCH(QStringList, before);
    QFETCH(QString, word);
    QFETCH(QStringList, after);
    QFETCH(bool, duplicate);
    // The public procedures, in the order of the table.
    void (*const procedures[])(const QString &) = {
        Auocomplete::AddGeneralWord, Auocomplete::AddClinicalWord, Auocomplete::AddTestWord,
        Auocomplete::AddImageWord,   Auocomplete::AddDisease,      Auocomplete::AddSymptom,
        Auocomplete::AddProcedure,   Auocomplete::AddDrug};
    // Passing nullptr skips the count. The same index picks the procedure from the array above, so
    // that array must keep the order of the table.
    const Auocomplete::WordTable &t = Auocomplete::wordTables(nullptr)[procedure];

    TestEnv env;
    seed(t.table, before);
    procedures[procedure](word);

    QCOMPARE(stored(t.table), after);
    // A table answers only a duplicate and only when its flag says so. Otherwise a duplicate is
    // refused silently: the stored rows stay as they were and no box is recorded.
    const bool answers = duplicate && t.answersAlreadyExists;
    QCOMPARE(msgboxscript::shownTexts(),
             answers ? QStringList{QStringLiteral("Already exists")} : QStringList{});
    if (answers)
        QCOMPARE(msgboxscript::shown().first().icon, Icon::Information);
    // Tables whose name starts with "autocomplete" are the general lists; every other table is
    // medical and must be the one that answers "Already exists".
    const bool medical = QByteArray(t.table).startsWith("autocomplete") == false;
    QCOMPARE(t.answersAlreadyExists, medical);
}

void tst_wordlists::editorSettings_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("newBox");
    // The texts are expected in this order: Label1, the new-word box's tip, Label2, the search
    // box's tip, the total label and the list's tip.
    QTest::addColumn<QStringList>("texts"); // Label1, its tip, Label2, its tip, total, list tip
    QTest::addColumn<QColor>("searchBack");
    QTest::addColumn<bool>("answers");

    // The keyword dictionary has no menu item of its own: it is reached through the settings
    // window's cmdauk button. Like the other autocomplete tables it does not answer duplicates.
    QTest::newRow("frmaddkeyword")
        << Opener([](mdifrmzevra *main) {
               main->menuItem(QStringLiteral("mnuautocompletesettings"))->trigger();
               Forms::loaded<frmautocomplete>()->cmdauk->click();
               return Forms::loaded<frmaddkeyword>();
           })
        << "Keyword Dictionary"
        << "autocomplete_dictionary"
        << "txtnewkeyword"
        << QStringList{"Enter Keyword : ",        "Enter new keyword to add to database",
                       "Search Keyword :",        "Enter keyword to search in database",
                       "Total Keywords Added : ", ""}
        << QColor(192, 192, 255) << false;
    QTest::newRow("frmdiseaseandcondition")
        << Opener([](mdifrmzevra *main) {
               main->menuItem(QStringLiteral("mnudiseasesandconditions"))->trigger();
               return Forms::loaded<frmdiseaseandcondition>();
           })
        << "Diseases And Conditions"
        << "diseases_and_conditions"
        << "txtnewdisease"
        << QStringList{"Enter Disease : ",       "Enter new disease to add to database",
                       "Search Disaese :",       "Enter disease to search in database",
                       "Total Disaese Added : ", ""}
        << QColor(128, 255, 128) << true;
    QTest::newRow("Frmsymptomsandsigns")
        << Opener([](mdifrmzevra *main) {
               main->menuItem(QStringLiteral("mnusymptomsandsigns"))->trigger();
               return Forms::loaded<Frmsymptomsandsigns>();
           })
        << "Symptoms And Signs"
        << "symptoms_and_signs"
        << "txtnewkeyword"
        << QStringList{"Enter Symptom : ",        "Enter new symptom to add to database",
                       "Search Symptom :",        "Enter symptom to search",
                       "Total Symptoms Added : ", ""}
        << QColor(255, 128, 128) << true;
    QTest::newRow("frmproceduresandtests")
        << Opener([](mdifrmzevra *main) {
               main->menuItem(QStringLiteral("mnuproceduresandtests"))->trigger();
               return Forms::loaded<frmproceduresandtests>();
           })
        << "Procedure And Test"
        << "procedures_and_tests"
        << "txtnewdisease" << QStringList{"Enter Procedure or Test : ",
                                          "Enter new Procedure or test to add to database",
                                          "Search Procedure or Test :",
                                          "Enter Procedure or test to Search",
                                          "Total Procedures Added : ",
                                          "List of procedure"}
        << QColor(255, 128, 255) << true;
    QTest::newRow("frmmedicationdict")
        << Opener([](mdifrmzevra *main) {
               main->menuItem(QStringLiteral("mnumedications"))->trigger();
               return Forms::loaded<frmmedicationdict>();
           })
        << "Medication"
        << "medication"
        << "txtnewkeyword"
        << QStringList{"Enter Drug : ",        "Enter new medication to add to database ",
                       "Search Drug : ",       "Enter medication to search in database",
                       "Total Drugs Added : ", ""}
        << QColor(192, 192, 255) << true;
}

// Each window: its texts, its table, where it stands, and how it answers a word already there.
void tst_wordlists::editorSettings()
{
    QFETCH(Opener, open);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(QString, newBox);
    QFETCH(QStringList, texts);
    QFETCH(QColor, searchBack);
    QFETCH(bool, answers);

    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    // The name is held in a local so the pointer from constData() stays valid for every seed and
    // stored call below. A temporary from toLatin1() would die at the end of its statement.
    const QByteArray tableName = table.toLatin1();
    seed(tableName.constData(), {QStringLiteral("Asthma")});

    // The opener must leave the editor shown inside an MDI subwindow, and the subwindow must carry
    // the same caption.
    frmwordlisteditor *f = open(main);
    QVERIFY(f && f->isVisible() && f->subWindow());
    QCOMPARE(f->windowTitle(), caption);
    QCOMPARE(f->subWindow()->windowTitle(), caption);
    // Every editor exposes its new-word box as txtnewword, but the object name differs per window.
    // Looking it up by that name must return the same widget.
    QCOMPARE(f->txtnewword->objectName(), newBox);
    QCOMPARE(f->findChild<QLineEdit *>(newBox), f->txtnewword);
    const QStringList shown{f->Label1->text(),          f->txtnewword->toolTip(),
                            f->Label2->text(),          f->txtsearchkeyword->toolTip(),
                            f->lbltotalkeyword->text(), f->lstkeywordlist->toolTip()};
    QCOMPARE(shown, texts);
    // The two boxes are known by their prompts, to screen readers as to the eye.
    QCOMPARE(QAccessible::queryAccessibleInterface(f->txtnewword)->text(QAccessible::Name),
             texts[0]);
    QCOMPARE(QAccessible::queryAccessibleInterface(f->txtsearchkeyword)->text(QAccessible::Name),
             texts[2]);
    // The list has no label over it: it goes by the window's caption.
    QCOMPARE(QAccessible::queryAccessibleInterface(f->lstkeywordlist)->text(QAccessible::Name),
             caption);
    QCOMPARE(f->txtsearchkeyword->palette().color(QPalette::Base), searchBack);
    // The count shows 1, for the single seeded "Asthma".
    QCOMPARE(f->lbltno->text(), QStringLiteral("1"));
    const QRect m = Form::mainTwips();
    // The editor sits 3060 twips right of the main area's left edge, at its top. The expected
    // point goes through px and tw as the window's own placement does.
    QCOMPARE(f->geometryTwips().topLeft(), QPoint(tw(px(m.left() + 3060)), tw(px(m.top()))));
    f->activateWindow();
    // Activating the editor puts its caption in the main window's status panel 3.
    QCOMPARE(main->panel(3)->text(), caption);

    // Adding the seeded word again leaves the table as it was, and clears the box even though the
    // word was refused.
    addThroughEditor(f, QStringLiteral("Asthma"));
    QCOMPARE(msgboxscript::shownTexts(),
             answers ? QStringList{QStringLiteral("Already exists")} : QStringList{});
    QCOMPARE(stored(tableName.constData()), QStringList{QStringLiteral("Asthma")});
    QVERIFY(f->txtnewword->text().isEmpty());
    // A word that differs only in case is a new word, so it is stored and the count rises to 2.
    addThroughEditor(f, QStringLiteral("asthma"));
    QCOMPARE(stored(tableName.constData()), (QStringList{"Asthma", "asthma"}));
    QCOMPARE(f->lbltno->text(), QStringLiteral("2"));
}

void tst_wordlists::editorEndToEnd()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    // The diseases editor is opened directly, over an empty table, so the count starts at 0.
    auto *f = Forms::show<frmdiseaseandcondition>();
    QCOMPARE(f->lbltno->text(), QStringLiteral("0"));
    QCOMPARE(f->words()->rowCount(), 0);

    // An empty box is refused; blanks would not be.
    f->Command1->click();
    // Only wholly empty text is refused, with a warning. Text of blanks alone would be stored, as
    // addWord shows.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{QStringLiteral("Please enter the keyword")});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Warning);
    QCOMPARE(stored(wordtables::Diseases), QStringList{});
    // The record is cleared so the later checks count only the boxes raised after this point.
    msgboxscript::clear();

    for (const char *w : {"fever", "Fever", "b", "abc", "ab", "Cough's *?"})
        addThroughEditor(f, QString::fromUtf8(w));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{});
    // The list orders by the case-folded word first. "Fever" and "fever" tie on that, so the plain
    // comparison puts capital F first. The table itself keeps insertion order, as the check after
    // Remove shows.
    const QStringList sorted{"ab", "abc", "b", "Cough's *?", "Fever", "fever"};
    QCOMPARE(listed(f), sorted);
    QCOMPARE(f->lbltno->text(), QStringLiteral("6"));

    // The search selects the first word that starts with the text, the very first one included.
    const struct
    {
        const char *typed;
        const char *selected;
    } searches[] = {{"a", "ab"}, {"ab", "ab"},    {"abc", "abc"},     {"abcx", "abc"},
                    {"", "abc"}, {"FE", "Fever"}, {"c", "Cough's *?"}};
    for (const auto &s : searches) {
        f->txtsearchkeyword->clear();
        QTest::keyClicks(f->txtsearchkeyword, QString::fromUtf8(s.typed));
        QCOMPARE(f->selectedWord(), QString::fromUtf8(s.selected));
    }

    // Remove takes exactly the selected row, never its case twin.
    selectRow(f, sorted.indexOf(QStringLiteral("Fever")));
    QCOMPARE(f->selectedWord(), QStringLiteral("Fever"));
    f->Command3->click();
    QCOMPARE(stored(wordtables::Diseases), (QStringList{"fever", "b", "abc", "ab", "Cough's *?"}));
    QCOMPARE(f->lbltno->text(), QStringLiteral("5"));
    // The list is filled afresh with nothing selected: a second Remove deletes nothing.
    QCOMPARE(f->selectedRow(), -1);
    f->Command3->click();
    QCOMPARE(f->lbltno->text(), QStringLiteral("5"));
    // Row 3 of the refilled list, ab, abc, b, Cough's *?, fever, is the word with the quote and
    // the pattern characters. Removing it shows no box.
    selectRow(f, 3);
    QCOMPARE(f->selectedWord(), QStringLiteral("Cough's *?"));
    f->Command3->click();
    QCOMPARE(listed(f), (QStringList{"ab", "abc", "b", "fever"}));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{});

    // The right button shows the main window's menu and leaves the selection alone, so
    // "Copy Selected" copies the word selected before.
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    // An action shown in a menu need not be that menu's child object, so when findChild finds
    // nothing the menu's own action list is searched by name.
    QAction *copy = main->mnupopup3->findChild<QAction *>(QStringLiteral("mnucopy"));
    if (!copy)
        for (QAction *a : main->mnupopup3->actions())
            if (a->objectName() == QLatin1String("mnucopy"))
                copy = a;
    QVERIFY(copy);
    // Row 2 of ab, abc, b, fever holds "b". It is the row right-clicked both times.
    const QRect rowB = f->lstkeywordlist->visualRect(f->words()->index(2));
    QTest::mousePress(f->lstkeywordlist->viewport(), Qt::RightButton, {}, rowB.center());
    // The popup may appear only after events are processed, hence the retrying check. It is hidden
    // again so it does not hold input during the steps that follow.
    QTRY_VERIFY(main->mnupopup3->isVisible());
    main->mnupopup3->hide();
    // The right press left nothing selected, so Copy shows its prompt and the clipboard keeps
    // "unchanged".
    QCOMPARE(f->selectedRow(), -1);
    copy->trigger();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{QStringLiteral("please select keyword")});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("unchanged"));
    selectRow(f, 1);
    QTest::mousePress(f->lstkeywordlist->viewport(), Qt::RightButton, {}, rowB.center());
    QTRY_VERIFY(main->mnupopup3->isVisible());
    main->mnupopup3->hide();
    // With "abc" selected first, a right press on "b" keeps "abc", and Copy places "abc" on the
    // clipboard.
    QCOMPARE(f->selectedWord(), QStringLiteral("abc"));
    copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));

    // Command4 closes the editor, and afterwards it is no longer loaded.
    f->Command4->click();
    QVERIFY(!Forms::loaded<frmdiseaseandcondition>());
}

void tst_wordlists::removesWhatOtherProgramsStored_data()
{
    // "shown" is what the list displays for that row. changedAfterListing marks the row that is
    // rewritten after the list is filled; Remove must then leave that row in place.
    QTest::addColumn<QString>("value"); // an SQL literal, as another program may have written it
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changedAfterListing");
    QTest::newRow("null") << "NULL"
                          << "" << false;
    QTest::newRow("text that is not UTF-8")
        << "CAST(X'46C3283FFF' AS TEXT)" << QStringLiteral("F\uFFFD(?\uFFFD") << false;
    QTest::newRow("blob") << "X'416C6C657267790079'" << QStringLiteral("Allergy") + QChar(0) + "y"
                          << false;
    QTest::newRow("number") << "42"
                            << "42" << false;
    // A row that holds another word since the list was filled is not the one the user chose.
    QTest::newRow("changed since listed") << "'Gout'"
                                          << "Gout" << true;
}

// Remove deletes the row the user chose, whatever another program stored in it, and nothing else.
void tst_wordlists::removesWhatOtherProgramsStored()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(bool, changedAfterListing);
    TestEnv env;
    QVERIFY(env.login());
    seed(wordtables::Symptoms, {QStringLiteral("Cough"), QStringLiteral("Rash")});
    // The value is an SQL expression rather than a word, so it is spliced into the statement text
    // instead of being bound.
    db::live().exec(
        QStringLiteral("INSERT INTO symptoms_and_signs (symptom) VALUES (%1)").arg(value));
    const qint64 odd =
        db::live().scalar(QStringLiteral("SELECT max(rowid) FROM symptoms_and_signs")).toLongLong();
    auto *f = Forms::show<Frmsymptomsandsigns>();
    QTRY_VERIFY(f->lstkeywordlist->isVisible());
    // rowOf maps a row id to its list row, so the odd row is found wherever the sort placed it.
    const int row = f->words()->rowOf(odd);
    QVERIFY(row >= 0);
    QCOMPARE(f->words()->word(row), shown);
    if (changedAfterListing)
        db::live().exec(
            QStringLiteral("UPDATE symptoms_and_signs SET symptom = 'Fever' WHERE rowid = ?"),
            {odd});
    selectRow(f, row);
    f->Command3->click();
    QCOMPARE(msgboxscript::shownTexts(), QStringList{});

    // The file as any other reader sees it.
    QStringList left;
    {
        // A second connection under its own name reads the file itself. The block ends the query
        // and the handle before removeDatabase, since Qt warns when a connection is removed while
        // still in use.
        QSqlDatabase c =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("file"));
        c.setDatabaseName(db::databasePath());
        QVERIFY(c.open());
        QSqlQuery q(
            QStringLiteral("SELECT rowid, typeof(symptom) FROM symptoms_and_signs ORDER BY rowid"),
            c);
        while (q.next())
            left.append(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("file"));
    // The two seeded rows always remain as text. The odd row is gone, unless it changed after
    // listing; then it remains, holding 'Fever'. The count label must match what is left: 2 or 3.
    QStringList expected{QStringLiteral("1 text"), QStringLiteral("2 text")};
    if (changedAfterListing)
        expected.append(QString::number(odd) + QStringLiteral(" text"));
    QCOMPARE(left, expected);
    QCOMPARE(f->lbltno->text(), QString::number(expected.size()));
}

void tst_wordlists::sidewaysScrolling()
{
    TestEnv env;
    QVERIFY(env.login());
    seed(wordtables::Symptoms, {QStringLiteral("Cough"), QStringLiteral("Rash")});
    auto *f = Forms::show<Frmsymptomsandsigns>();
    QTRY_VERIFY(f->lstkeywordlist->isVisible());
    // Two short words fit the list, so there is nothing to scroll sideways.
    QCOMPARE(f->lstkeywordlist->horizontalScrollBar()->maximum(), 0);

    const QString longWord = QStringLiteral("Pain radiating from the lower back down the left leg "
                                            "to the heel, worse on standing");
    addThroughEditor(f, longWord);
    // The scroll width is the long word's advance plus two blanks. The bar's range is that width
    // less the viewport's width, and it updates only after layout, hence the retrying check.
    const int extent = f->lstkeywordlist->fontMetrics().horizontalAdvance(longWord + "  ");
    QCOMPARE(f->horizontalExtent(), extent);
    QTRY_COMPARE(f->lstkeywordlist->horizontalScrollBar()->maximum(),
                 extent - f->lstkeywordlist->viewport()->width());

    // "pain" matches the long word without regard to case and selects it. Removing it brings the
    // sideways range back to 0, so the width is measured again from the words left.
    f->txtsearchkeyword->setText(QStringLiteral("pain"));
    f->Command3->click();
    QTRY_COMPARE(f->lstkeywordlist->horizontalScrollBar()->maximum(), 0);
}

// The editor's list as a user works it: keys, the wheel and a click choose the word and move the
// bar as in any list box, and a screen reader finds that word selected. The row chosen is counted
// from the top (from the end when below 0: -1 the last), in rows, or in pages of the rows shown
// less one; the bar's place in rows from its top, or -1 at its end.
void tst_wordlists::usedAsAList_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("bar");
    using K = QList<int>;
    // The columns are the keys, the wheel notches, the click and the row chosen. A page is one row
    // fewer than the number of rows shown. The last column is the bar's place: -1 checks that the
    // bar is at its end, and -2 leaves the bar unchecked.
    QTest::newRow("down, down") << K{Qt::Key_Down, Qt::Key_Down} << 0 << -1 << 2 << 0 << 0;
    QTest::newRow("end") << K{Qt::Key_End} << 0 << -1 << -1 << 0 << -1;
    QTest::newRow("end, up, home")
        << K{Qt::Key_End, Qt::Key_Up, Qt::Key_Home} << 0 << -1 << 0 << 0 << 0;
    QTest::newRow("page down twice")
        << K{Qt::Key_PageDown, Qt::Key_PageDown} << 0 << -1 << 0 << 2 << -2;
    // Two notches leave the bar at row 6. A click five rows below the top of the view then chooses
    // row 6 + 5 = 11.
    QTest::newRow("the wheel, a click") << K{} << 2 << 5 << 11 << 0 << 6;
}

void tst_wordlists::usedAsAList()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, notches);
    QFETCH(int, click);
    QFETCH(int, row);
    QFETCH(int, pages);
    QFETCH(int, bar);
    TestEnv env;
    QVERIFY(env.login());
    QStringList words;
    // The numbers are zero-padded to three digits so the sorted order equals numeric order, and
    // words[i] sits at row i.
    for (int i = 0; i < 200; ++i)
        words << QStringLiteral("Symptom %1").arg(i, 3, 10, QLatin1Char('0'));
    seed(wordtables::Symptoms, words);
    auto *f = Forms::show<Frmsymptomsandsigns>();
    QTRY_VERIFY(f->lstkeywordlist->isVisible());
    QListView *list = f->lstkeywordlist;
    QScrollBar *down = list->verticalScrollBar();
    const int rowHeight = list->visualRect(f->words()->index(0)).height();
    const int shown = list->viewport()->height() / rowHeight;
    // Only whole rows count as shown. The bounds leave room for the paging and wheel cases. The
    // bar counts in rows, so its maximum is 200 - shown.
    QVERIFY(shown > 6 && shown < 100);
    QCOMPARE(down->maximum(), 200 - shown);

    workList(list, keys, notches, click, rowHeight);

    // With 20 rows shown, "end" gives row 200 - 1 = 199, and "page down twice" gives row 0 + 2 ×
    // 19 = 38.
    const int expected = (row < 0 ? 200 + row : row) + pages * (shown - 1);
    QCOMPARE(list->currentIndex().row(), expected);
    QCOMPARE(f->selectedWord(), words[expected]);
    if (bar == -1)
        QCOMPARE(down->value(), down->maximum());
    else if (bar >= 0)
        QCOMPARE(down->value(), bar);
    const QRect at = list->visualRect(list->currentIndex());
    // The current row must be wholly inside the viewport, not merely selected.
    QVERIFY(at.top() >= 0 && at.bottom() < list->viewport()->height());
    QAccessibleInterface *seen = QAccessible::queryAccessibleInterface(list);
    QVERIFY(seen && seen->tableInterface());
    const QList<QAccessibleInterface *> cells = seen->tableInterface()->selectedCells();
    // A screen reader must see exactly one selected cell, and that cell must name the chosen word.
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.first()->text(QAccessible::Name), words[expected]);
}

// The keyword dictionary writes only its table: the session's general list sees the change at
// the next log-in, which fills the lists afresh.
void tst_wordlists::keywordsReachCompletionAtNextLogin()
{
    TestEnv env;
    // The table is seeded before logging in so that the log-in fills the general list with
    // "Yonkers". The lookup of "yon" finds it without regard to case.
    seed(wordtables::GeneralWords, {QStringLiteral("Yonkers")});
    QVERIFY(env.login());
    Session &s = session();
    QVERIFY(s.AcGeneral->index().findFirst(QStringLiteral("yon")) >= 0);

    auto *settings = Forms::show<frmautocomplete>();
    settings->cmdauk->click();
    auto *f = Forms::loaded<frmaddkeyword>();
    QVERIFY(f);
    addThroughEditor(f, QStringLiteral("Zanzibar"));
    f->txtsearchkeyword->setText(QStringLiteral("yon"));
    // Searching "yon" selects "Yonkers" and removes it, which leaves only "Zanzibar" in the table.
    f->Command3->click();
    QCOMPARE(stored(wordtables::GeneralWords), QStringList{QStringLiteral("Zanzibar")});

    // The session's list still holds the old words until FillWordLists runs again.
    QCOMPARE(s.AcGeneral->index().findFirst(QStringLiteral("zan")), -1);
    QVERIFY(s.AcGeneral->index().findFirst(QStringLiteral("yon")) >= 0);
    mainmodule::FillWordLists();
    QVERIFY(s.AcGeneral->index().findFirst(QStringLiteral("zan")) >= 0);
    QCOMPARE(s.AcGeneral->index().findFirst(QStringLiteral("yon")), -1);
}

void tst_wordlists::settingsWindow()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    // Completion is switched off before the window opens, so the Disable choice, acd, starts
    // checked.
    session().AutoCompleteOn = false;
    main->menuItem(QStringLiteral("mnuautocompletesettings"))->trigger();
    auto *f = Forms::loaded<frmautocomplete>();
    QVERIFY(f && f->isVisible());
    QTRY_COMPARE(main->panel(3)->text(), QStringLiteral("Auto Complete Settings"));
    // Unlike the editors, the settings window is not shown as an MDI subwindow.
    QVERIFY(!f->subWindow());
    QVERIFY(f->acd->isChecked());
    QVERIFY(!f->ace->isChecked());
    QTest::mouseClick(f->ace, Qt::LeftButton);
    QVERIFY(session().AutoCompleteOn);
    QTest::mouseClick(f->acd, Qt::LeftButton);
    QVERIFY(!session().AutoCompleteOn);
    // Keys arriving at the window choose as well: Up from Disable to Enable, Down back again.
    QVERIFY(QTest::qWaitForWindowActive(f));
    f->acd->setFocus();
    QTest::keyClick(f->windowHandle(), Qt::Key_Up);
    QVERIFY(f->ace->isChecked());
    QVERIFY(session().AutoCompleteOn);
    QTest::keyClick(f->windowHandle(), Qt::Key_Down);
    QVERIFY(f->acd->isChecked());
    QVERIFY(!session().AutoCompleteOn);
    // An assistive tool sets the state without a click; the choice applies all the same.
    f->ace->setChecked(true);
    QVERIFY(session().AutoCompleteOn);
    f->acd->setChecked(true);
    QVERIFY(!session().AutoCompleteOn);
    f->cmdc->click();
    QVERIFY(!Forms::loaded<frmautocomplete>());
    // When reopened, the window reads its choice from the session again, so it shows Disable until
    // the session says otherwise.
    f = Forms::show<frmautocomplete>();
    QVERIFY(f->acd->isChecked());
    f->cmdc->click();

    session().AutoCompleteOn = true;
    f = Forms::show<frmautocomplete>();
    QVERIFY(f->ace->isChecked());
    // From the settings window, cmdauk opens the keyword dictionary inside an MDI subwindow.
    f->cmdauk->click();
    QVERIFY(Forms::loaded<frmaddkeyword>());
    QVERIFY(Forms::loaded<frmaddkeyword>()->subWindow());
}

// The editor's order taken from the keys' first eight bytes and then the texts, all in UTF-8, is
// the order of comparing the whole case-folded words, then the words (as strings, by UTF-16 code
// units), then the row ids; and the search, on the same bytes, finds the first row whose folded
// word starts with the folded typed text.
void tst_wordlists::sortOrder_data()
{
    // The words are raw bytes, so rows can hold text that is not UTF-8 and the sort must still
    // order them.
    QTest::addColumn<QByteArrayList>("words"); // as the table holds them
    const auto utf8 = [](const QStringList &words) {
        QByteArrayList out;
        for (const QString &w : words)
            out.append(w.toUtf8());
        return out;
    };
    QTest::newRow("keys that tie on their head")
        << utf8({"Hypertension", "hypertensive", "Hyper", "hyp", "HYPERTENSION", "hyper", "Hypo",
                 "hy", "", "hypertension", QString::fromUtf8("hyp\0x", 5)});
    QTest::newRow("keys that tie on eight characters or differ after four")
        << utf8({"Pneumonia, bacterial", "pneumonia, viral", "PNEUMONIA", "Pneumoni", "pneumon",
                 "Pneumonia", "pneumothorax", "Pneu", "pneumonia, bacterial",
                 QString::fromUtf8("pneumon\0ia", 10), QString::fromUtf8("Pneumoné", 9),
                 "Pneumo\U00010400"});
    QTest::newRow("accents and scripts")
        << utf8({"Émile", "émile", "emile", "Ærø", "Øre", "straße", "STRASSE", "Иванов", "иван",
                 "王小明", "محمد", "𐐀𐐁", "\uE000x", "ﬀ", "Zebra", "apple"});
    // Beyond U+FFFF against U+E000 to U+FFFF within the first eight bytes, and folds that change
    // a character's length in bytes (U+212A to k, U+023A to U+2C65).
    QTest::newRow("characters whose UTF-8 order is not UTF-16's")
        << utf8({"a\U00010400", "a\uFF21", "a\uE000", "A\U0001F600b", "a\uFFFD", "\u212Aelvin",
                 "kelvin", "\u023Ab", "\u2C65a", "\u2C65", "abcdefg\U00010400", "abcdefg\uFF41"});
    QTest::newRow("bytes that are not UTF-8")
        << QByteArrayList{"abc\xff",  "ABC\xef\xbf\xbd", "abc",           "\xc3",
                          "\xc3\x83", "\xf0\x90\x90",    "\xed\xa0\x80x", "Abc\xff"};
}

void tst_wordlists::sortOrder()
{
    QFETCH(QByteArrayList, words);
    struct Row
    {
        qint64 rowid;
        QString word;
    };
    std::vector<Row> want;
    WordBlock got;
    // Row ids against the order the rows come in.
    for (int i = 0; i < words.size(); ++i) {
        // Row ids run from n down to 1, against arrival order. A sort that kept arrival order, or
        // sorted on row id alone, would then fail to match.
        want.push_back({qint64(words.size() - i), QString::fromUtf8(words[i])});
        got.add(want.back().rowid, words[i]);
    }
    got.sort();
    // The reference order compares the case-folded words first, then the words themselves, then
    // the row ids.
    std::stable_sort(want.begin(), want.end(), [](const Row &a, const Row &b) {
        if (int c = a.word.toCaseFolded().compare(b.word.toCaseFolded()))
            return c < 0;
        if (int c = a.word.compare(b.word))
            return c < 0;
        return a.rowid < b.rowid;
    });
    QCOMPARE(got.size(), want.size());
    // Each position must match both its word and its row id, so ties broken on row id are checked
    // too.
    for (size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got.word(i), want[i].word);
        QCOMPARE(got.rowid(i), want[i].rowid);
    }

    // Every start of every word, in capitals too, and texts no word starts.
    const auto firstStarting = [&want](const QString &typed) {
        for (size_t i = 0; i < want.size(); ++i)
            if (want[i].word.toCaseFolded().startsWith(typed.toCaseFolded()))
                return int(i);
        return -1;
    };
    // "zzz" and the emoji start no word. The empty text must give -1 even though every word starts
    // with it.
    QStringList typed = {QStringLiteral("zzz"), QStringLiteral("\U0001F601"), QString()};
    for (const Row &r : want)
        for (qsizetype n = 1; n <= r.word.size(); ++n)
            if (!r.word[n - 1].isHighSurrogate())
                typed << r.word.first(n) << r.word.first(n).toUpper();
    for (const QString &t : typed)
        QVERIFY2(got.findPrefix(t) == (t.isEmpty() ? -1 : firstStarting(t)), qPrintable(t));
}

// Kerned words whose characters' own advances add up to more than a plain word's, three hundred of
// them after it: the plain word, wider as shaped, still sets the list's scroll width.
void tst_wordlists::widestWordAmongMany()
{
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    // Sums each character's advance alone, which leaves out the kerning between pairs.
    const auto ownAdvances = [&fm](const QString &word) {
        int sum = 0;
        for (const QChar c : word)
            sum += fm.horizontalAdvance(c);
        return sum;
    };
    // "AVAT" kerns between its letter pairs, so shaped as a whole it is narrower than its summed
    // advances.
    const QString kerned = QStringLiteral("AVAT").repeated(12);
    QString plain;
    // "x" is appended while one more would stay under the kerned word's sum. The plain word
    // therefore sums to less than the kerned word.
    while (ownAdvances(plain + QLatin1Char('x')) < ownAdvances(kerned))
        plain += QLatin1Char('x');
    const QString blanks = QStringLiteral("  ");
    // This guards the test's premise: shaped, with the two blanks, the plain word is still the
    // wider. Without kerning in the font the later check would prove nothing.
    QVERIFY(fm.horizontalAdvance(plain + blanks) > fm.horizontalAdvance(kerned + blanks));

    WordBlock words;
    // The plain word comes first, with row id 1, followed by three hundred kerned copies. A width
    // taken from summed advances would choose a kerned row instead.
    words.add(1, plain.toUtf8());
    for (int i = 0; i < 300; ++i)
        words.add(i + 2, kerned.toUtf8());
    QCOMPARE(words.widestWidth(font), fm.horizontalAdvance(plain + blanks));
    // An empty block has no width.
    QCOMPARE(WordBlock().widestWidth(font), 0);
}

// The list's rows are drawn without the style's paragraph layout: every pixel must be what the
// style's own drawing gives, selected, current, inactive or disabled, in any script.
void tst_wordlists::rowsDrawnAsTheStyleDrawsThem_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    // An empty family leaves the view on the desktop's default font.
    QTest::newRow("the desktop's font") << QString() << 0.0;
    QTest::newRow("DejaVu Serif 11") << QStringLiteral("DejaVu Serif") << 11.0;
    QTest::newRow("Liberation Sans 10.5") << QStringLiteral("Liberation Sans") << 10.5;
    QTest::newRow("Liberation Mono 13") << QStringLiteral("Liberation Mono") << 13.0;
}

void tst_wordlists::rowsDrawnAsTheStyleDrawsThem()
{
    QFETCH(QString, family);
    QFETCH(qreal, points);
    // Inherits everything from WordRowDelegate but paints through QStyledItemDelegate, so the two
    // delegates differ only in how they draw.
    struct StyleDrawn : WordRowDelegate
    {
        using WordRowDelegate::WordRowDelegate;
        void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override
        {
            QStyledItemDelegate::paint(p, o, i);
        }
    };
    const QStringList rows = {
        QStringLiteral("1024-Mary Ann Smith"),
        QStringLiteral("7-Zoë Åsa Müller-Lüdenscheidt"),
        QStringLiteral("318-Γιώργος Παπαδόπουλος"),
        QStringLiteral("42-Дмитрий Иванов"),
        QStringLiteral("99-王 小明"),
        QStringLiteral("5-محمد عبد الله"),
        QStringLiteral("6-Nguyễn Thị Minh Khai"),
        QStringLiteral("AVATAR WAVE fly ff fi"),
        QString(),
    };
    QStringListModel model(rows);
    QListView view;
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSizeF(points);
        view.setFont(font);
    }
    view.setModel(&model);
    // Both delegates get the same row width, taken from row 1 plus two blanks, so their rows lay
    // out alike and only the pixels are compared.
    view.setUniformItemSizes(true);
    view.resize(260, 200);
    WordRowDelegate own;
    StyleDrawn styled;
    const int width = QFontMetrics(view.font()).horizontalAdvance(rows[1] + QStringLiteral("  "));
    own.setRowWidth(width);
    styled.setRowWidth(width);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QVERIFY(view.hasFocus());
    // The current row and the selected row are different rows, so both states are drawn in one
    // image.
    view.setCurrentIndex(model.index(3));
    view.selectionModel()->select(model.index(1), QItemSelectionModel::Select);
    // Installs the delegate, lays the items out again so its size hints take effect, and grabs the
    // viewport.
    const auto drawn = [&view](QAbstractItemDelegate *d) {
        view.setItemDelegate(d);
        view.doItemsLayout();
        return view.viewport()->grab().toImage();
    };
    QCOMPARE(drawn(&own), drawn(&styled));
    // Activating another window makes the view's window inactive, so the inactive colours are
    // compared next.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(drawn(&own), drawn(&styled));
    // Then the disabled colours are compared.
    view.setEnabled(false);
    QCOMPARE(drawn(&own), drawn(&styled));
    // own and styled are destroyed before view, so the view is left without either delegate.
    view.setItemDelegate(nullptr);
}

// QTEST_MAIN creates the application and runs every slot. The moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_wordlists)
#include "tst_wordlists.moc"
