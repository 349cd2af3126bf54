/*
 * Tests clsAutoComplete: the sorted list it builds through AddItem and AddItems, and how it
 * behaves once attached to a text box. There, typing completes to the first matching entry and
 * selects the rest, and leaving the box puts back the entry's own spelling. Fixture shows a window
 * holding the completing box and a second box, waits until the window is active, then adds the
 * entries and attaches the list. Keys are sent with QTest so they follow the normal event path.
 * platform::msgboxscript::shown lists the message boxes that were raised, which onlyAllowList
 * checks, and the drop-down tests cover its contents, its visibility and its teardown in four
 * orders.
 */
#include "support/testenv.h"

#include "platform/msgbox.h"
#include "services/clsautocomplete.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// A window with the completing box and a second box to move the focus to.
struct Fixture
{
    // Owns both boxes through parenting, so they are deleted with it.
    QWidget window;
    QLineEdit *box;
    QLineEdit *other;
    // Declared after window, so it is destroyed first, while the boxes it is attached to still
    // exist.
    clsAutoComplete list;

    explicit Fixture(const QStringList &entries)
    {
        auto *layout = new QVBoxLayout(&window);
        box = new QLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.resize(300, 400);
        window.show();
        // A failing QVERIFY returns from the constructor early, leaving the list empty and
        // unattached.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        list.AddItems(entries);
        box->setFocus();
        list.setAutoCompleteTextbox(box);
    }
    // After a completion this is the tail the list filled in beyond what was typed.
    QString selected() const { return box->selectedText(); }
    void leave() { other->setFocus(); }
};

class tst_autocomplete : public QObject
{
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void addItemOneByOneMatchesBulk();
    void keys_data();
    void keys();
    void caseVariants();
    void multiLineBox();
    void dropDown();
    void dropDownDestroyed_data();
    void dropDownDestroyed();
    void onlyAllowList();
};

void tst_autocomplete::order_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("list");
    // Sorting is by character code, so upper case comes first: 'A' (65) and 'Z' (90) both precede
    // 'a' (97).
    QTest::newRow("character codes")
        << QStringList{"apple", "Zebra", "Apple"} << QStringList{"Apple", "Zebra", "apple"};
    // Empty strings are never added.
    QTest::newRow("empty ignored") << QStringList{"", "b", ""} << QStringList{"b"};
    // Duplicates are kept, each in sorted position.
    QTest::newRow("twice kept twice")
        << QStringList{"Pune", "Agra", "Pune"} << QStringList{"Agra", "Pune", "Pune"};
    // Filled out with blanks, "abc" sorts before "abc!" but after "abc\t".
    QTest::newRow("padded compare")
        << QStringList{"abc!", "abc", "abc\t"} << QStringList{"abc\t", "abc", "abc!"};
    // Entries longer than 100 characters are cut to 100.
    QTest::newRow("cut to 100") << QStringList{QString(120, QLatin1Char('x'))}
                                << QStringList{QString(100, QLatin1Char('x'))};
}

void tst_autocomplete::order()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, list);
    clsAutoComplete ac;
    for (const QString &s : added)
        ac.AddItem(s);
    QCOMPARE(ac.GetList(), list);
    QCOMPARE(ac.ItemCount(), list.size());
}

// Gamma is added to both lists first, so AddItems must merge into an existing list just as
// repeated AddItem calls do, duplicates and empties included.
void tst_autocomplete::addItemOneByOneMatchesBulk()
{
    const QStringList words{"delta", "Alpha", "alpha", "Beta", "delta", "", "beta ", "Beta"};
    clsAutoComplete one, bulk;
    one.AddItem(QStringLiteral("Gamma"));
    bulk.AddItem(QStringLiteral("Gamma"));
    for (const QString &w : words)
        one.AddItem(w);
    bulk.AddItems(words);
    QCOMPARE(bulk.GetList(), one.GetList());
}

void tst_autocomplete::keys_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("typed"); // \b = Backspace, \x7f = Delete
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("afterLeaving");
    const QStringList cities{"Chennai", "Chicago"};
    // The typed prefix keeps its case, the rest comes from the entry and is selected, and leaving
    // puts back the entry's spelling.
    QTest::newRow("first match") << cities << "ch"
                                 << "chennai"
                                 << "ennai"
                                 << "Chennai";
    // Typing over the selection with the entry's next letter keeps the same match.
    QTest::newRow("step over") << cities << "che"
                               << "chennai"
                               << "nnai"
                               << "Chennai";
    // "chi" no longer fits Chennai, so the search starts again and finds Chicago.
    QTest::newRow("search again") << cities << "chi"
                                  << "chicago"
                                  << "cago"
                                  << "Chicago";
    // With no match, the text stays as typed with nothing selected, and leaving changes nothing.
    QTest::newRow("no entry continues") << QStringList{"London"} << "lx"
                                        << "lx"
                                        << ""
                                        << "lx";
    // Delete removes only the selected completion, and no new completion follows.
    QTest::newRow("delete drops the match") << QStringList{"London"} << "Lon\x7f"
                                            << "Lon"
                                            << ""
                                            << "Lon";
    QTest::newRow("backspace drops the match") << QStringList{"London"} << "Lon\b"
                                               << "Lon"
                                               << ""
                                               << "Lon";
    // No completion shows while the blank is present, yet after leaving the box reads "Pune".
    QTest::newRow("trailing blank") << QStringList{"Pune"} << "Pune "
                                    << "Pune "
                                    << ""
                                    << "Pune";
    // The entry was cut to 100 on adding, so one typed letter shows 100 characters with 99
    // selected.
    QTest::newRow("cut entry") << QStringList{QString(120, QLatin1Char('y'))} << "y"
                               << QString(100, QLatin1Char('y')) << QString(99, QLatin1Char('y'))
                               << QString(100, QLatin1Char('y'));
    QTest::newRow("empty list") << QStringList{} << "abc"
                                << "abc"
                                << ""
                                << "abc";
}

void tst_autocomplete::keys()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QFETCH(QString, afterLeaving);
    TestEnv env;
    Fixture f(entries);
    // Backspace and Delete go as key presses; every other character is typed on its own.
    for (QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(f.box, Qt::Key_Backspace);
        else if (c == QChar(0x7f))
            QTest::keyClick(f.box, Qt::Key_Delete);
        else
            QTest::keyClicks(f.box, QString(c));
    }
    QCOMPARE(f.box->text(), text);
    QCOMPARE(f.selected(), selected);
    f.leave();
    QCOMPARE(f.box->text(), afterLeaving);
}

// Matching ignores case, and the first entry in sort order wins: "Apple" sorts before "apple", so
// it is the match, shown in the typed case until the box is left.
void tst_autocomplete::caseVariants()
{
    TestEnv env;
    Fixture f({"apple", "Apple"});
    QCOMPARE(f.list.GetList(), QStringList({"Apple", "apple"}));
    QTest::keyClicks(f.box, QStringLiteral("ap"));
    QCOMPARE(f.box->text(), QStringLiteral("apple"));
    QCOMPARE(f.selected(), QStringLiteral("ple"));
    QCOMPARE(f.list.CurrentMatch(), QStringLiteral("Apple"));
    f.leave();
    QCOMPARE(f.box->text(), QStringLiteral("Apple"));
}

// A multi-line box works the same way, with the selection held in its text cursor.
void tst_autocomplete::multiLineBox()
{
    TestEnv env;
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    auto *chart = new QPlainTextEdit(&w);
    auto *other = new QLineEdit(&w);
    layout->addWidget(chart);
    layout->addWidget(other);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    clsAutoComplete ac;
    ac.AddItem(QStringLiteral("Fever since 3 days"));
    chart->setFocus();
    ac.setAutoCompleteTextbox(chart);
    QTest::keyClicks(chart, QStringLiteral("fev"));
    QCOMPARE(chart->toPlainText(), QStringLiteral("fever since 3 days"));
    QCOMPARE(chart->textCursor().selectedText(), QStringLiteral("er since 3 days"));
    other->setFocus();
    QCOMPARE(chart->toPlainText(), QStringLiteral("Fever since 3 days"));
}

void tst_autocomplete::dropDown()
{
    TestEnv env;
    {
        // All three entries begin with "m", so the drop-down, named lstDropDownAutoC1, lists all
        // three; after "mark" only Mark and Marko remain.
        Fixture f({"Mark", "Marko", "Mary"});
        f.list.setUseDropDownList(true);
        QTest::keyClicks(f.box, QStringLiteral("m"));
        QListWidget *drop = f.list.dropDown();
        QVERIFY(drop && drop->isVisible());
        QCOMPARE(drop->objectName(), QStringLiteral("lstDropDownAutoC1"));
        QCOMPARE(f.box->text(), QStringLiteral("mark"));
        QCOMPARE(drop->count(), 3);
        QTest::keyClicks(f.box, QStringLiteral("ar"));
        QCOMPARE(drop->count(), 3);
        QTest::keyClicks(f.box, QStringLiteral("k"));
        QCOMPARE(drop->count(), 2);
        QCOMPARE(drop->item(1)->text(), QStringLiteral("Marko"));
        QVERIFY(drop->isVisible());
    }
    {
        // When exactly one entry still matches, the drop-down is hidden.
        Fixture f({"Mark", "Martin", "Mary"});
        f.list.setUseDropDownList(true);
        QTest::keyClicks(f.box, QStringLiteral("mark"));
        QVERIFY(!f.list.dropDown()->isVisible());
    }
    {
        Fixture f({"Solo", "Other"});
        f.list.setUseDropDownList(true);
        QTest::keyClicks(f.box, QStringLiteral("s"));
        QVERIFY(!f.list.dropDown()->isVisible()); // one candidate shows no list
    }
}

// Each row names the way the drop-down is torn down while it shows.
void tst_autocomplete::dropDownDestroyed_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("the completion destroyed") << 0;
    QTest::newRow("the drop-down switched off") << 1;
    QTest::newRow("the completion moved to another window") << 2;
    QTest::newRow("its window destroyed first") << 3;
}

// The drop-down goes in every way while it shows, holding the focus; the sanitizer build checks
// that none of its last events reaches a filter gone, or treats a list being destroyed as one.
void tst_autocomplete::dropDownDestroyed()
{
    QFETCH(int, how);
    TestEnv env;
    auto window = std::make_unique<QWidget>();
    window->resize(300, 400);
    auto *box = new QLineEdit(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto list = std::make_unique<clsAutoComplete>();
    list->AddItems({"Mark", "Marko", "Mary"});
    box->setFocus();
    list->setAutoCompleteTextbox(box);
    list->setUseDropDownList(true);
    QTest::keyClicks(box, QStringLiteral("m"));
    // QPointer turns null once the list widget is deleted, so the checks below need no owning
    // reference.
    QPointer<QListWidget> drop = list->dropDown();
    QVERIFY(drop && drop->isVisible());
    // Down moves the focus from the box into the drop-down.
    QTest::keyClick(box, Qt::Key_Down);
    QVERIFY(drop->hasFocus());
    QWidget other;
    auto *elsewhere = new QLineEdit(&other);
    switch (how) {
    case 0:
        list.reset();
        break;
    case 1:
        list->setUseDropDownList(false);
        QVERIFY(!list->dropDown());
        break;
    case 2:
        // Attaching to a box in another window creates a different drop-down.
        list->setAutoCompleteTextbox(elsewhere);
        QVERIFY(list->dropDown() != drop.data());
        break;
    case 3:
        // Destroying the window takes the drop-down and the box with it, and the list no longer
        // refers to the box.
        window.reset();
        QVERIFY(!drop);
        QVERIFY(!list->AutoCompleteTextbox());
        list.reset();
        break;
    }
    // One more key goes to whatever holds the focus now, or to other when nothing does, so any
    // filter left behind would receive an event.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &other, 'a');
    // Deferred deletions run now, before the drop-down is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Polls until the drop-down is gone, which must happen in every row.
    QTRY_VERIFY(!drop);
}

void tst_autocomplete::onlyAllowList()
{
    TestEnv env;
    Fixture f({"Delhi"});
    f.list.OnlyAllowList = true;
    // With "d" completed to "delhi", the "x" is refused because no entry would match.
    QTest::keyClicks(f.box, QStringLiteral("dx"));
    QCOMPARE(f.box->text(), QStringLiteral("delhi"));
    // setText bypasses typing, so the box holds text that is not in the list when it is left.
    f.box->setText(QStringLiteral("Mumbai"));
    f.leave();
    QCOMPARE(platform::msgboxscript::shown().size(), 1);
    QCOMPARE(platform::msgboxscript::shown().first().text, QStringLiteral("Item not in list!"));
    // Leaving is refused once the message is shown: the focus returns to the box.
    QTRY_VERIFY(f.box->hasFocus());
    f.box->clear();
    f.leave();
    QCOMPARE(platform::msgboxscript::shown().size(), 1); // an empty box may be left
}

QTEST_MAIN(tst_autocomplete)
#include "tst_autocomplete.moc"
