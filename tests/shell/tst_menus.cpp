/*
 * Drives the logged-in main window through its menu bar, three popup menus and toolbar, and checks
 * what each entry shows or opens. Each test builds its own TestEnv and logs in before touching
 * anything. Message boxes are read back from msgboxscript, which records each box and replies with
 * whatever answer was set before the triggering step. Two small forms register selection providers
 * with the shell services, so Copy Selected and the selected-patient lookup have something to
 * read. Tests with a _data twin run their body once per table row.
 */
#include "support/testenv.h"

#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmmedication.h"
#include "records/frmrecordbook.h"
#include "records/patientsearch.h"
#include "services/session.h"
#include "services/shellservices.h"
#include "shell/frmabout.h"
#include "shell/frmlicense.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

using namespace platform;

namespace {
// Stand-ins for the windows other parts of the program build: only what the menus look for.
class frmwordlist : public Form
{
public:
    explicit frmwordlist(QWidget *parent = nullptr) : Form(parent)
    {
        setKind(Kind::Child);
        setWindowTitle(QStringLiteral("Word list"));
        list = new QListWidget(this);
        list->setObjectName(QStringLiteral("lstkeywordlist"));
        list->addItems({"Fever", "Cough"});
        // The provider returns the current row's text only when that row is also selected;
        // otherwise it returns an empty string, which Copy Selected answers with its "please
        // select keyword" message.
        services::shell().setSelectedWordProvider(this, [this] {
            return list->currentItem() && list->currentItem()->isSelected()
                       ? list->currentItem()->text()
                       : QString();
        });
    }
    QListWidget *list;
};

class frmsearchstandin : public Form
{
public:
    explicit frmsearchstandin(QWidget *parent = nullptr) : Form(parent)
    {
        // Takes the same object name the opens table expects for Find Patient, so the shell treats
        // this form as the search window.
        setObjectName(QStringLiteral("frmsearchpatient"));
        setKind(Kind::Child);
        setWindowTitle(QStringLiteral("Search"));
        list = new QListWidget(this);
        list->setObjectName(QStringLiteral("lstpatientlist"));
        // Rows follow the number-then-names form that patientNumberOf parses: row 1 yields 7.
        list->addItems({"12-Asha  Rao", "7-Ravi K Iyer"});
        // Two callbacks: the first reports the selected patient, the second is a focus request
        // that selectedPatient makes after warning that nothing is selected.
        services::shell().setSelectedPatientProvider(
            this,
            [this]() -> std::optional<services::ListedPatient> {
                // A row that is current but not selected counts as no selection, the same rule the
                // word list applies.
                if (!list->currentItem() || !list->currentItem()->isSelected())
                    return std::nullopt;
                return services::ListedPatient{
                    mdifrmzevra::patientNumberOf(list->currentItem()->text())};
            },
            [this] {
                // Focus moves only while the list is visible, so a hidden search window is left as
                // it is.
                if (list->isVisible())
                    list->setFocus();
            });
    }
    QListWidget *list;
};

// One line per entry: caption, name, shortcut, enabled ("-" is a separator); a submenu's items
// follow it indented.
void dump(const QMenu *menu, const QString &indent, QStringList &out)
{
    // Walks the actions in menu order and recurses into each submenu with two more spaces of
    // indent, so nesting shows up as indentation in the output.
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        // PortableText writes shortcuts as "Ctrl+N" on every platform; an item with no shortcut
        // leaves that field empty, as in "Backup|mnubackup||on".
        out << indent + QStringLiteral("%1|%2|%3|%4")
                            .arg(a->text(), a->objectName(),
                                 a->shortcut().toString(QKeySequence::PortableText),
                                 a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        if (a->menu())
            dump(a->menu(), indent + QStringLiteral("  "), out);
    }
}

} // namespace

// Each private slot runs as one test; a slot with a _data twin runs once per row that twin adds.
class tst_menus : public QObject
{
    Q_OBJECT
private slots:
    void menuTree();
    void popupMenus();
    void toolbar();
    void opens_data();
    void opens();
    void underConstruction_data();
    void underConstruction();
    void exit_data();
    void exit();
    void closeBox_data();
    void closeBox();
    void rightClickOnBackground();
    void copySelected();
    void selectedPatient();
    void patientNumberOf_data();
    void patientNumberOf();
};

void tst_menus::menuTree()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QStringList got;
    // Top-level entries get only caption and name, since a menu-bar title has no shortcut or
    // enabled field to dump.
    for (QAction *top : main->menuBar()->actions()) {
        got << top->text() + QLatin1Char('|') + top->objectName();
        dump(top->menu(), QStringLiteral("  "), got);
    }
    const QStringList expected = {
        "&File|mnufile",
        "  New Patient...|mnunewpatient|Ctrl+N|on",
        "  Find Patient...|mnufindpatient|Ctrl+F|on",
        "  -",
        "  Demographics...|mnudemographics|Ctrl+D|on",
        "  Clinical Chart...|mnuclinicalchart|Ctrl+H|on",
        "  Test Reports...|mnutestreport|Ctrl+T|on",
        "  images...|mnuimages|Ctrl+I|on",
        "  Medication chart...|mnumedchart|Ctrl+M|on",
        "  Nurse Observations...|mnunurseobservation|Ctrl+O|on",
        "  -",
        "  Backup|mnubackup||on",
        "    Backup...|mnubackup1||on",
        "    Restore...|mnurestore||on",
        "  -",
        "  Exit|mnuexit||on",
        "&Edit|mnuedit",
        "  Clinic Profile...|mnuclinicaprofile|F2|on",
        "  Physician Profile...|mnuphysicianprofile|F5|on",
        "  -",
        "  List Insurance Companies...|mnulistinsurancecompanies|F3|on",
        "&Tool|mnutool",
        "  Clinical Chart Configuration...|mnuclinicalchartconfiguration||on",
        "  Auto Complete Settings...|mnuautocompletesettings||on",
        "  -",
        "  International Classification Of disease|mnuinternationalclassificationofdisease||on",
        "    ICD-9CM...|mnuicd9cm||on",
        "    ICD-10...|mnuicd10||on",
        "  Browser|mnubrowser|Ctrl+B|on",
        "  Option...|mnuoption||on",
        "  User Control...|mnuusercontrol||on",
        "&Medical Databases|mnumedicaldatabases",
        "  Diseases And Conditions...|mnudiseasesandconditions||on",
        "  Symptomps And Signs...|mnusymptomsandsigns||on",
        "  Procedures And Tests...|mnuproceduresandtests||on",
        "  Medications...|mnumedications||on",
        "Tele&consultation|mnuteleconf",
        "  Telechat...|mnutelechat||on",
        "  Send File...|mnusendfile||on",
        "  Recieve File...|mnurecievefile||on",
        "&Statistics|mnustat",
        "  Most Visited Patients...|mnumostvisitedpatient||on",
        "  Patient Reffered To...|mnupatientrefferedto||on",
        "  Patient Reffered by...|mnupatientrefferedby||on",
        "  Region...|mnuregion||on",
        "  Blood Group...|mnubloodgroup||on",
        "  Gender Ratio...|mnugenderratio||on",
        "  Marital Status...|mnumaritalstatus||on",
        "&Help|mnuhelp",
        "  Help Content...|mnuhelpcontent||on",
        "  About...|mnuabout||on",
        "&License|mnulicense",
        "  View License Agreement|mnuviewlicenceagreement||on",
        "&Window|mnuwindow",
        "  Cascade|mnucascade||on",
    };
    // Compared line by line so a failure names the entry.
    for (int i = 0; i < qMin(got.size(), expected.size()); ++i)
        QCOMPARE(got.at(i), expected.at(i));
    // The size is checked after the line loop, so an extra or missing trailing entry still fails
    // once every shared line has matched.
    QCOMPARE(got.size(), expected.size());
    // Every item is reachable by its name.
    QCOMPARE(main->menuItem(QStringLiteral("mnuexit"))->text(), QStringLiteral("Exit"));
}

void tst_menus::popupMenus()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QStringList got;
    // The popups are reached as members of the main window, not through the menu bar.
    for (QMenu *popup : {main->mnupopup1, main->mnupopup2, main->mnupopup3}) {
        got << popup->title() + QLatin1Char('|') + popup->objectName();
        dump(popup, QStringLiteral("  "), got);
    }
    const QStringList expected = {
        "popup1|mnupopup1",
        "  Add New Patient|mnuaddnewpatient||on",
        "  Search Patient|musreachpatient||on",
        "  View Clinical Profile|mnuviewclinicalprofile||on",
        "  View Physician Profile|mnuviewphysicianprofile||on",
        "  View Insurance Companies|mnuviewinsurancecompanies||on",
        "popup2|mnupopup2",
        "  View Demographics|mnuviewdemographics||on",
        "  View Clinical Chart|mnuviewclinicaldata||on",
        "  view Test Report|mnuviewtestreport||on",
        "  View Images|mnuviewimages||on",
        "popup3|mnupopup3",
        "  Copy Selected|mnucopy||on",
    };
    // The whole list is compared at once because it is short enough that a failure is still easy
    // to read.
    QCOMPARE(got, expected);
    // Not in the menu bar.
    for (QAction *top : main->menuBar()->actions())
        QVERIFY(!top->objectName().startsWith(QLatin1String("mnupopup")));
}

void tst_menus::toolbar()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main->Toolbar1 && main->Toolbar1->isVisible());
    QCOMPARE(main->Toolbar1->objectName(), QStringLiteral("Toolbar1"));
    QStringList got;
    for (QAction *a : main->Toolbar1->actions()) {
        // Every button must carry an icon.
        QVERIFY(!a->icon().isNull());
        // The data field holds a short key such as "np" or "stat"; underConstruction passes "stat"
        // to toolbarButton.
        got << QStringLiteral("%1|%2|%3|%4")
                   .arg(a->data().toString(), a->text(), a->toolTip(),
                        a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    const QStringList expected = {
        "np|New Patient|New Patient|on", "fp|Find Patient|Find Patient|on",
        "ci|Clinic Info|Clinic Info|on", "pi|Physician Info|Physician Info|on",
        "meds|Medication|Medication|on", "stat|Statistics|Statistics|on",
        "telecon|Telecon|Telecon|on",
    };
    QCOMPARE(got, expected);
}

void tst_menus::opens_data()
{
    // Each row pairs a menu item's object name with the object name and title of the form it
    // should show. A File entry and its popup twin open the same form, such as New Patient and Add
    // New Patient.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("About") << "mnuabout"
                           << "frmabout"
                           << "About";
    QTest::newRow("View License Agreement") << "mnuviewlicenceagreement"
                                            << "frmlicense"
                                            << "zevra License Agreement";
    QTest::newRow("List Insurance Companies") << "mnulistinsurancecompanies"
                                              << "frminsurance"
                                              << "Insurance";
    QTest::newRow("View Insurance Companies") << "mnuviewinsurancecompanies"
                                              << "frminsurance"
                                              << "Insurance";
    QTest::newRow("Clinical Chart Configuration") << "mnuclinicalchartconfiguration"
                                                  << "frmclinicalchartconfiguration"
                                                  << "Clinical Chart Configuration";
    QTest::newRow("ICD-9CM") << "mnuicd9cm"
                             << "frmicd9cm"
                             << "ICD-9CM";
    QTest::newRow("ICD-10") << "mnuicd10"
                            << "frmicd10"
                            << "ICD 10";
    QTest::newRow("New Patient") << "mnunewpatient"
                                 << "frmrecordbook"
                                 << "Record Book";
    QTest::newRow("Add New Patient") << "mnuaddnewpatient"
                                     << "frmrecordbook"
                                     << "Record Book";
    QTest::newRow("Medication chart") << "mnumedchart"
                                      << "frmmedication"
                                      << "Medication chart";
    QTest::newRow("Find Patient") << "mnufindpatient"
                                  << "frmsearchpatient"
                                  << "Search Patient";
    QTest::newRow("Search Patient") << "musreachpatient"
                                    << "frmsearchpatient"
                                    << "Search Patient";
}

void tst_menus::opens()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(item)->trigger();
    Form *shown = nullptr;
    // Finds the form by object name among all forms. The count check further down ensures there is
    // only one.
    for (Form *f : Forms::all())
        if (f->objectName() == window)
            shown = f;
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->windowTitle(), caption);
    // The new form's MDI subwindow must be the active one.
    QCOMPARE(main->mdiArea()->activeSubWindow(), shown->subWindow());
    // Status panel 3 must show the shown form's caption.
    QCOMPARE(main->panel(3)->text(), caption);
    // A second click brings the same window forward.
    main->menuItem(item)->trigger();
    // Counted after a second trigger, so it proves the click reused the open form rather than
    // building another.
    int count = 0;
    for (Form *f : Forms::all())
        count += f->objectName() == window;
    QCOMPARE(count, 1);
    // Neither click may raise a message box.
    QVERIFY(msgboxscript::shown().isEmpty());
}

void tst_menus::underConstruction_data()
{
    QTest::addColumn<QString>("item"); // a menu item, or "stat" for the toolbar button
    for (const char *name :
         {"mnumostvisitedpatient", "mnupatientrefferedto", "mnupatientrefferedby", "mnuregion",
          "mnubloodgroup", "mnugenderratio", "mnumaritalstatus", "stat"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_menus::underConstruction()
{
    QFETCH(QString, item);
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Form count taken before the click, so the check at the end proves the click opens no window.
    const int before = Forms::all().size();
    // A null from toolbarButton sends the name to menuItem instead; of the table's rows, only
    // "stat" resolves to a toolbar button.
    if (QAction *button = main->toolbarButton(item))
        button->trigger();
    else
        main->menuItem(item)->trigger();
    QCOMPARE(msgboxscript::shown().size(), 1);
    const ShownBox box = msgboxscript::shown().first();
    QCOMPARE(box.text, QStringLiteral("Under Construction"));
    QCOMPARE(box.icon, Icon::Information);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // An empty title is accepted alongside the application title.
    QVERIFY(box.title.isEmpty() || box.title == appTitle());
    QCOMPARE(Forms::all().size(), before);
}

void tst_menus::exit_data()
{
    // Columns: the scripted reply to the exit question, the audit trail expected afterwards, and
    // whether the program ended.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("audit");
    QTest::addColumn<bool>("ended");
    QTest::newRow("No") << int(QMessageBox::No) << QStringList{"Dr. Asha|login"} << false;
    QTest::newRow("Yes") << int(QMessageBox::Yes)
                         << QStringList{"Dr. Asha|login", "Dr. Asha|logout"} << true;
}

void tst_menus::exit()
{
    QFETCH(int, answer);
    QFETCH(QStringList, audit);
    QFETCH(bool, ended);
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Set before the trigger, so the exit question receives this reply.
    msgboxscript::answer(QMessageBox::StandardButton(answer));
    main->menuItem(QStringLiteral("mnuexit"))->trigger();
    QCOMPARE(msgboxscript::shown().size(), 1);
    const ShownBox box = msgboxscript::shown().first();
    QCOMPARE(box.text, QStringLiteral("Do you really want to exit?"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.icon, Icon::None);
    // No leaves only the login event; Yes adds the logout.
    QCOMPARE(TestEnv::auditEvents(), audit);
    QCOMPARE(programEnded(), ended);
    // In both rows the main window is still visible afterwards, so ending is read from
    // programEnded, not from the window.
    QVERIFY(main->isVisible());
}

void tst_menus::closeBox_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("closeBox"); // else another window closes the main window
    // The medication chart opened from the record book: a row typed and added ("add"), boxes
    // typed ("type"), Export, Delete of the current row.
    QTest::addColumn<QStringList>("chart");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("named"); // the windows the question names; none: not asked
    QTest::addColumn<bool>("ended");
    // NoButton means no reply is scripted. Every row using it expects no question.
    const int none = int(QMessageBox::NoButton), no = int(QMessageBox::No),
              yes = int(QMessageBox::Yes);
    const QStringList book{QStringLiteral("book")}, chart{QStringLiteral("chart")};
    const QStringList nothing;
    QTest::newRow("a record book untouched")
        << false << false << true << nothing << none << nothing << true;
    QTest::newRow("typing, go back") << true << false << true << nothing << no << book << false;
    QTest::newRow("typing, exit without saving")
        << true << false << true << nothing << yes << book << true;
    QTest::newRow("typing reset") << true << true << true << nothing << none << nothing << true;
    QTest::newRow("typing, closed by another window")
        << true << false << false << nothing << none << nothing << true;
    QTest::newRow("medication row added, go back")
        << false << false << true << QStringList{"add"} << no << chart << false;
    QTest::newRow("medication typed, exit without saving")
        << false << false << true << QStringList{"type"} << yes << chart << true;
    // Export hands the added rows to the record book, so the book is the window named, not the
    // chart.
    QTest::newRow("medication rows exported: the record book holds them")
        << false << false << true << QStringList{"add", "add", "export"} << no << book << false;
    // A row added after the export is held only by the chart, so both windows are named.
    QTest::newRow("medication exported, then a row more")
        << false << false << true << QStringList{"add", "export", "add"} << no
        << QStringList{"book", "chart"} << false;
    // Adding a row and then deleting it leaves nothing unsaved, so the close goes ahead unasked.
    QTest::newRow("medication row added and deleted")
        << false << false << true << QStringList{"add", "delete"} << none << nothing << true;
}

// The close box ends the program unasked, unless a window holds typed work not saved: then one
// question, and No keeps everything as it was.
void tst_menus::closeBox()
{
    QFETCH(bool, typed);
    QFETCH(bool, reset);
    QFETCH(bool, closeBox);
    QFETCH(QStringList, chart);
    QFETCH(int, answer);
    QFETCH(QStringList, named);
    QFETCH(bool, ended);
    // A question is expected exactly when the row names at least one window.
    const bool asked = !named.isEmpty();
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnunewpatient"))->trigger();
    auto *book = Forms::loaded<frmrecordbook>();
    QVERIFY(book);
    if (typed)
        QTest::keyClicks(book->txtfirstname, QStringLiteral("Asha"));
    if (reset) {
        // Reset asks for confirmation first; the scripted Yes lets it clear the typed name.
        msgboxscript::answer(QMessageBox::Yes);
        book->cmdreset->click();
        QCOMPARE(book->txtfirstname->text(), QString());
    }
    frmmedication *meds = nullptr;
    if (!chart.isEmpty())
        meds =
            frmmedication::openFor(QStringLiteral("recordbook"), {book->txtmedication, book, {}});
    for (const QString &step : chart) {
        if (step == QLatin1String("export")) {
            meds->Command1->click();
            continue;
        }
        if (step == QLatin1String("delete")) {
            meds->cmddel->click();
            continue;
        }
        // Every step other than export or delete types a medicine name. "add" also fills duration
        // and dose and clicks Add, which must empty the name box. "type" leaves the name typed but
        // not added.
        QTest::keyClicks(meds->txtmed, QStringLiteral("Amoxicillin"));
        if (step == QLatin1String("add")) {
            QTest::keyClicks(meds->txtmedduration, QStringLiteral("1 week"));
            QTest::keyClicks(meds->txtdose, QStringLiteral("night"));
            meds->cmdadd->click();
            QCOMPARE(meds->txtmed->text(), QString());
        }
    }
    // Cleared so only a box raised by the close is counted, not the reset confirmation.
    msgboxscript::clear();
    if (answer != int(QMessageBox::NoButton))
        msgboxscript::answer(QMessageBox::StandardButton(answer));
    QCloseEvent close;
    if (closeBox) {
        // A spontaneous close event stands for the close box. The plain sendEvent below stands for
        // a close made by another window, which the data expects to end the program without
        // asking, even with typed work.
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::instance()->notify(main, &close); // sendEvent would make it not spontaneous
    } else {
        QApplication::sendEvent(main, &close);
    }
    QCOMPARE(msgboxscript::shown().size(), asked ? 1 : 0);
    if (asked) {
        const ShownBox box = msgboxscript::shown().first();
        QStringList titles;
        for (const QString &w : named)
            titles.append(QLatin1Char('"') +
                          (w == QLatin1String("book") ? book->windowTitle() : meds->windowTitle()) +
                          QLatin1Char('"'));
        // Named in the order the windows are listed, which is no order of theirs.
        const QString list = box.text.section(QLatin1String(" is not saved"), 0, 0)
                                 .mid(int(QStringLiteral("Typed work in ").size()));
        QStringList said = list.split(QStringLiteral(", "));
        // Both lists are sorted so only the set of windows is compared, not their order.
        said.sort();
        titles.sort();
        QCOMPARE(said, titles);
        // The full text is then checked with the extracted list put back in, so every word around
        // the list is fixed.
        QCOMPARE(box.text, QStringLiteral("Typed work in %1 is not saved and will be lost.\n"
                                          "Do you want to exit without saving it?")
                               .arg(list));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.icon, Icon::Warning);
    }
    // The close event is accepted exactly when the program ends.
    QCOMPARE(close.isAccepted(), ended);
    QCOMPARE(programEnded(), ended);
    QCOMPARE(TestEnv::auditEvents().contains(QStringLiteral("Dr. Asha|logout")), ended);
    if (!ended) {
        // On No, the same record book object stays loaded and keeps the typed name.
        QCOMPARE(Forms::loaded<frmrecordbook>(), book);
        if (typed)
            QCOMPARE(book->txtfirstname->text(), QStringLiteral("Asha"));
        if (meds) {
            QCOMPARE(Forms::loaded<frmmedication>(), meds);
            // The grid holds one row more than the adds; for example, add, export, add expects 3,
            // so exporting removes no rows.
            QCOMPARE(meds->MSFlexGrid1->Rows(), 1 + int(chart.count(QStringLiteral("add"))));
        }
    }
}

void tst_menus::rightClickOnBackground()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QWidget *background = main->mdiArea()->viewport();
    // A point 5 pixels in from the bottom-left corner, checked free of child widgets so the clicks
    // land on the MDI background itself.
    const QPoint free(5, background->height() - 5);
    QCOMPARE(background->childAt(free), nullptr);

    // A left click must not open the popup.
    QTest::mouseClick(background, Qt::LeftButton, {}, free);
    QVERIFY(!main->mnupopup1->isVisible());

    QTest::mouseClick(background, Qt::RightButton, {}, free);
    // Waits, because the popup may appear only after the event loop runs.
    QTRY_VERIFY(main->mnupopup1->isVisible());
    QCOMPARE(main->mnupopup1->actions().first()->text(), QStringLiteral("Add New Patient"));
    main->mnupopup1->hide();
    // Only the first popup opens on the background.
    QVERIFY(!main->mnupopup2->isVisible() && !main->mnupopup3->isVisible());
}

void tst_menus::copySelected()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    auto *editor = Forms::show<frmwordlist>();
    // The clipboard is preset so an unchanged value shows that nothing was copied.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QAction *copy = main->menuItem(QStringLiteral("mnucopy"));

    // With no row selected, the message appears and the clipboard keeps "before".
    copy->trigger();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().first().text, QStringLiteral("please select keyword"));
    QCOMPARE(msgboxscript::shown().first().icon, Icon::None);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Selects row 1, "Cough".
    editor->list->setCurrentRow(1);
    copy->trigger();
    // Still one message: a successful copy shows no box.
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Cough"));
}

void tst_menus::selectedPatient()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Starts at -1 so a value written by a successful lookup is visible.
    qint64 id = -1;

    // The search window closed: the message only.
    QVERIFY(!::selectedPatient(id));
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().last().text, QStringLiteral("No Patient Selected"));
    QCOMPARE(msgboxscript::shown().last().icon, Icon::Warning);

    // Open with nothing selected: the message, then the focus goes to the list.
    auto *search = Forms::show<frmsearchstandin>();
    // Waits for the main window to become active so a later focus change can take effect.
    QVERIFY(QTest::qWaitForWindowActive(main));
    // Focus is cleared first, so hasFocus afterwards shows the focus request moved it.
    search->list->clearFocus();
    QVERIFY(!::selectedPatient(id));
    QCOMPARE(msgboxscript::shown().size(), 2);
    QTRY_VERIFY(search->list->hasFocus());

    search->list->setCurrentRow(1);
    // Row 1 is "7-Ravi K Iyer", so the id is 7 and no new message appears.
    QVERIFY(::selectedPatient(id));
    QCOMPARE(id, qint64(7));
    QCOMPARE(msgboxscript::shown().size(), 2);
}

void tst_menus::patientNumberOf_data()
{
    // Each row gives a list entry, the number patientNumberOf should read, and the names namesOf
    // should keep.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("names");
    QTest::newRow("dash") << "12-Asha  Rao" << qint64(12) << "Asha  Rao";
    // A blank separates number and names as well as a dash does.
    QTest::newRow("blank after a date search") << "305 Ravi K Iyer" << qint64(305) << "Ravi K Iyer";
    QTest::newRow("no number") << "Asha" << qint64(0) << "";
    // A leading minus is read as a sign, giving -1 with the names after the next dash.
    QTest::newRow("negative") << "-1-Asha  Rao" << qint64(-1) << "Asha  Rao";
    // A dash with no digits gives 0 and no names.
    QTest::newRow("dash without a number") << "-Asha  Rao" << qint64(0) << "";
    // Only the first number is taken; "3rd" stays part of the names.
    QTest::newRow("a name starting with a digit") << "7 3rd  Smith" << qint64(7) << "3rd  Smith";
    // Names are returned as they stand, blanks included.
    QTest::newRow("no names") << "5-  " << qint64(5) << "  ";
    QTest::newRow("empty") << "" << qint64(0) << "";
}

// The number a list row opens, and the names that tell it from another row of that number.
void tst_menus::patientNumberOf()
{
    QFETCH(QString, entry);
    QFETCH(qint64, number);
    QFETCH(QString, names);
    // Both parsers run on the same entry, so the number and the names must split it at the same
    // point.
    QCOMPARE(mdifrmzevra::patientNumberOf(entry), number);
    QCOMPARE(patientsearch::namesOf(entry), names);
}

// Creates the application object that the widgets need and runs every slot of tst_menus.
QTEST_MAIN(tst_menus)
#include "tst_menus.moc"
