/*
 * Tests the Options window and the log viewer it opens; each test builds a fresh TestEnv, logs in
 * and opens Options through the main window's menu handler. Choices are made by setting widget
 * state, by emitting signals or by real key presses. The session fields and the main window's idle
 * and backup timers are then checked. The form is then unloaded and opened again through reopen,
 * to show the stored choice is displayed and applied anew. The reset test scripts the message
 * boxes and the re-authentication dialog, and compares the audit rows that remain.
 */
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/frmuseraccess.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "shell/frmlogviewer.h"
#include "shell/frmoptions.h"
#include "shell/mdifrmzevra.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace platform;

namespace {
// Every login uses this pair, and the "pass" row types it into the re-authentication dialog; the
// user name is also the author expected in audit rows.
const QString User = QStringLiteral("Dr. Asha");
const QString Password = QStringLiteral("secret-1");

// setCurrentIndex alone does not raise activated, which Qt emits only for user picks, so it is
// emitted by hand to reach handlers connected to it as a real choice would.
void choose(Frmoptions *options, int entry)
{
    options->Cmbautologoff->setCurrentIndex(entry);
    emit options->Cmbautologoff->activated(entry);
}

// Unloading first makes the menu handler build a new window, so what it shows comes from the
// session and not from the old widgets.
Frmoptions *reopen(mdifrmzevra *main)
{
    Forms::unload<Frmoptions>();
    main->mnuoption_Click();
    return Forms::loaded<Frmoptions>();
}

QString cell(const QAbstractItemModel *m, int row, int column)
{
    return m->data(m->index(row, column)).toString();
}
} // namespace

class tst_options : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the default locale so the viewer's date and time cells come out in the US
    // month/day/year and 12-hour forms that viewerShowsTheLogAsItWas expects.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void idleChoices_data();
    void idleChoices();
    void backupReminder();
    void choicesHoweverMade_data();
    void choicesHoweverMade();
    void resetLog_data();
    void resetLog();
    void viewerShowsTheLogAsItWas();
};

// entries are combo indexes chosen in turn; limit, on and count are the expected IdleLimit,
// AutoLogoffOn (and idle timer state) and IdleCount. Each limit is twice the minutes of its entry:
// "10 Min." at index 2 gives 20. Index 7 is Never.
void tst_options::idleChoices_data()
{
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("count");
    // A count of 3 stands before the last choice; the choices that set a limit clear it.
    QTest::newRow("2 Min.") << QList<int>{0} << 4 << true << 0;
    QTest::newRow("5 Min.") << QList<int>{1} << 10 << true << 0;
    QTest::newRow("10 Min.") << QList<int>{2} << 20 << true << 0;
    QTest::newRow("15 Min.") << QList<int>{3} << 30 << true << 0;
    QTest::newRow("20 Min.") << QList<int>{4} << 40 << true << 0;
    QTest::newRow("25 Min.") << QList<int>{5} << 50 << true << 0;
    QTest::newRow("30 Min.") << QList<int>{6} << 60 << true << 0;
    // Never, chosen after index 2, leaves IdleLimit at 20 and the preset count of 3 untouched, and
    // turns log-off off.
    QTest::newRow("Never after 10 Min. keeps limit and count")
        << QList<int>{2, 7} << 20 << false << 3;
    // Going back from Never to index 0 turns log-off on again, sets the limit to 4 and clears the
    // count.
    QTest::newRow("2 Min. after Never") << QList<int>{2, 7, 0} << 4 << true << 0;
}

void tst_options::idleChoices()
{
    QFETCH(QList<int>, entries);
    QFETCH(int, limit);
    QFETCH(bool, on);
    QFETCH(int, count);
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    Session &s = session();
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    QVERIFY(options && options->frame()->isVisible());
    QCOMPARE(options->windowTitle(), QStringLiteral("Options"));
    // A fresh session starts on the first entry.
    QCOMPARE(options->Cmbautologoff->currentText(), QStringLiteral("2 Min."));
    for (int entry : entries) {
        // The count is set to 3 before every choice, so the final count shows whether the last
        // choice cleared it.
        s.IdleCount = 3;
        choose(options, entry);
    }
    // The last entry is what the session and the reopened window must hold.
    const int last = entries.last();
    QCOMPARE(s.IdleLimit, limit);
    QCOMPARE(s.IdleCount, count);
    QCOMPARE(s.AutoLogoffOn, on);
    QCOMPARE(int(s.AutoLogoffIndex), last);
    QCOMPARE(main->tmrtimeout.isActive(), on);

    // Activity re-arms the timer only while log-off is on.
    main->tmrtimeout.stop();
    // The timer is stopped just before, so its being active after this key press on Command1 shows
    // that activity restarted it; with log-off off it stays stopped and the count is not touched.
    QTest::keyClick(options->Command1, Qt::Key_X);
    QCOMPARE(main->tmrtimeout.isActive(), on);
    if (!on)
        QCOMPARE(s.IdleCount, count);

    // Opened again, the window shows the choice and applies it anew.
    s.IdleCount = 3;
    // The count is preset again, so the reopened window must clear it when log-off is on and leave
    // it at 3 for Never.
    options = reopen(main);
    QCOMPARE(options->Cmbautologoff->currentIndex(), last);
    QCOMPARE(s.IdleCount, on ? 0 : 3);
    QCOMPARE(main->tmrtimeout.isActive(), on);
}

// Option1/Option2 switch the backup reminder on and off; a fresh session starts with Option1 and
// Option3 checked and the reminder timer running.
void tst_options::backupReminder()
{
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    QVERIFY(options->Option1->isChecked());
    QVERIFY(options->Option3->isChecked());
    QVERIFY(main->tmrbckup.isActive());

    options->Option2->click();
    QVERIFY(!main->tmrbckup.isActive());
    QVERIFY(!session().BackupReminderOn);
    options = reopen(main);
    QVERIFY(options->Option2->isChecked());
    QVERIFY(!main->tmrbckup.isActive());

    options->Option1->click();
    QVERIFY(main->tmrbckup.isActive());
    QVERIFY(session().BackupReminderOn);
    options = reopen(main);
    QVERIFY(options->Option1->isChecked());

    // The behaviour switches do nothing.
    options->Option4->click();
    // After Option4 is clicked, both timers run exactly as before.
    QVERIFY(main->tmrbckup.isActive());
    QVERIFY(main->tmrtimeout.isActive());
}

// A choice applies however it is made: keys arriving at the window, or an assistive tool that
// sets the state without a click. Reopening shows what was applied.
void tst_options::choicesHoweverMade_data()
{
    // how selects the input route in choicesHoweverMade; the other columns are the expected
    // reminder state, log-off state and combo index.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("reminderOn");
    QTest::addColumn<bool>("autoLogoffOn");
    QTest::addColumn<int>("entry");
    QTest::newRow("Hide by the arrow key") << "right" << false << true << 0;
    QTest::newRow("Hide by Space") << "space" << false << true << 0;
    QTest::newRow("Hide checked by an assistive tool") << "checked" << false << true << 0;
    // End jumps to the last entry, index 7, which is Never and so turns log-off off.
    QTest::newRow("Never by the End key in the list") << "end" << true << false << 7;
    // Two Down presses from index 0 land on index 2.
    QTest::newRow("10 Min. by the Down key, twice") << "down down" << true << true << 2;
    QTest::newRow("Never chosen by an assistive tool") << "index" << true << false << 7;
}

void tst_options::choicesHoweverMade()
{
    QFETCH(QString, how);
    QFETCH(bool, reminderOn);
    QFETCH(bool, autoLogoffOn);
    QFETCH(int, entry);
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    // Keys are sent to the main window's handle, so it must be the active window for Qt to pass
    // them on to the focused control.
    QVERIFY(QTest::qWaitForWindowActive(main));
    QWindow *window = main->windowHandle();
    const auto keys = [window](std::initializer_list<Qt::Key> list) {
        for (Qt::Key k : list)
            QTest::keyClick(window, k);
    };
    if (how == QLatin1String("right")) {
        // With Option1 focused, Right moves focus to Option2 within the exclusive pair, and the
        // pair checks it; the next line confirms the focus moved.
        options->Option1->setFocus();
        keys({Qt::Key_Right});
        QCOMPARE(QApplication::focusWidget(), options->Option2);
    } else if (how == QLatin1String("space")) {
        options->Option2->setFocus(Qt::TabFocusReason);
        keys({Qt::Key_Space});
    } else if (how == QLatin1String("checked")) {
        // setChecked raises toggled but no clicked signal, so this row passes only if the window
        // reacts to the state change.
        options->Option2->setChecked(true);
    } else if (how == QLatin1String("end")) {
        options->Cmbautologoff->setFocus();
        keys({Qt::Key_End});
    } else if (how == QLatin1String("down down")) {
        options->Cmbautologoff->setFocus();
        keys({Qt::Key_Down, Qt::Key_Down});
    } else if (how == QLatin1String("index")) {
        // Setting the index raises currentIndexChanged but not activated, so this row depends on
        // the window following index changes.
        options->Cmbautologoff->setCurrentIndex(7);
    }
    // Before reopening, the controls themselves show the new choice.
    QCOMPARE(options->Option2->isChecked(), !reminderOn);
    QCOMPARE(options->Cmbautologoff->currentIndex(), entry);

    QCOMPARE(session().BackupReminderOn, reminderOn);
    QCOMPARE(main->tmrbckup.isActive(), reminderOn);
    QCOMPARE(session().AutoLogoffOn, autoLogoffOn);
    QCOMPARE(main->tmrtimeout.isActive(), autoLogoffOn);
    QCOMPARE(int(session().AutoLogoffIndex), entry);
    options = reopen(main);
    QCOMPARE(options->Option1->isChecked(), reminderOn);
    QCOMPARE(options->Option2->isChecked(), !reminderOn);
    QCOMPARE(options->Cmbautologoff->currentIndex(), entry);
    QCOMPARE(main->tmrbckup.isActive(), reminderOn);
    QCOMPARE(main->tmrtimeout.isActive(), autoLogoffOn);
}

void tst_options::resetLog_data()
{
    // yes answers the confirmation question; rowsAfter lists audit rows as "user|event"; messages
    // are the texts of every box shown, in order.
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("access"); // "pass", "cancel" or "" (no dialog)
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QStringList>("messages");
    const QString question = QStringLiteral("Are you sure you want to reset log data");
    // The three rows the test inserts, followed by the login row expected from the test's own
    // login.
    const QStringList seeded = {"Dr. Asha|login", "Nurse Mary|login", "Nurse Mary|logout",
                                "Dr. Asha|login"};
    // Answering No brings no dialog, leaves the log as it was and shows only the question.
    QTest::newRow("answered No") << false << "" << seeded << QStringList{question};
    // A cancelled re-authentication keeps the log and appends a row for the failed attempt under
    // the logged-in user.
    QTest::newRow("re-authentication cancelled")
        << true << "cancel" << (seeded + QStringList{"Dr. Asha|Invalid attemp to delete logfile"})
        << QStringList{question};
    // The reset leaves its own row and nothing else.
    QTest::newRow("confirmed and re-authenticated")
        << true << "pass" << QStringList{"Dr. Asha|Logfile deleted"}
        << QStringList{question, "Log file has been reset"};
}

void tst_options::resetLog()
{
    QFETCH(bool, yes);
    QFETCH(QString, access);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, messages);
    TestEnv env;
    // The rows are inserted before the login, so they come before its login row in the log.
    db::live().exec(
        QStringLiteral("INSERT INTO log_viewer VALUES ('Dr. Asha', 'login', '2026-12-01',"
                       " '08:00:00'), ('Nurse Mary', 'login', '2026-12-01', '09:00:00'),"
                       " ('Nurse Mary', 'logout', '2026-12-01', '17:00:00')"));
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    // Command1 opens the log viewer, so the test can check that the reset closes it first.
    options->Command1->click();
    QVERIFY(Forms::loaded<frmlogviewer>());
    // Boxes shown so far are dropped, so the question is the first one recorded.
    msgboxscript::clear();

    // The viewer is closed before the question comes.
    bool viewerOpenAtQuestion = true;
    // The callback runs as each box is shown; at the question it records whether the viewer form
    // is still loaded.
    msgboxscript::onShow([&](const ShownBox &box) {
        if (box.text.startsWith(QLatin1String("Are you sure")))
            viewerOpenAtQuestion = Forms::loaded<frmlogviewer>() != nullptr;
    });
    // The scripted answer is given to the question box instead of waiting for a user.
    msgboxscript::answer(yes ? QMessageBox::Yes : QMessageBox::No);
    bool asked = false;
    if (!access.isEmpty()) {
        // Runs when the modal dialog opens; it must be the user-access dialog, which is filled in
        // and confirmed, or cancelled. closeIfLeftOpen closes it if it is still open, so the modal
        // loop ends either way.
        whenModal([&](QWidget *w) {
            auto *d = qobject_cast<frmuseraccess *>(w);
            QVERIFY(d);
            asked = true;
            if (access == QLatin1String("pass")) {
                d->txtUserName->setText(User);
                d->txtPassword->setText(Password);
                d->cmdOK->click();
            } else {
                d->cmdCancel->click();
            }
            closeIfLeftOpen(d);
        });
    }
    // Command2 starts the reset: the question, then the re-authentication when the answer is Yes.
    options->Command2->click();

    QVERIFY(!viewerOpenAtQuestion);
    QVERIFY(!Forms::loaded<frmlogviewer>());
    QCOMPARE(asked, !access.isEmpty());
    QCOMPARE(TestEnv::auditEvents(), rowsAfter);
    QStringList texts;
    for (const auto &box : msgboxscript::shown())
        texts << box.text;
    QCOMPARE(texts, messages);
    // The question offers exactly Yes and No; the reset's own notice carries the Information icon.
    QCOMPARE(msgboxscript::shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    if (messages.size() > 1)
        QCOMPARE(msgboxscript::shown()[1].icon, Icon::Information);
}

// Seeds a row whose name holds markup, to show the viewer displays it as typed; with the login row
// there are two rows.
void tst_options::viewerShowsTheLogAsItWas()
{
    TestEnv env;
    db::live().exec(
        QStringLiteral("INSERT INTO log_viewer VALUES ('<b>Mary</b>', 'login', '2026-12-13',"
                       " '14:05:09')"));
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    Forms::loaded<Frmoptions>()->Command1->click();
    auto *viewer = Forms::loaded<frmlogviewer>();
    QVERIFY(viewer && viewer->frame()->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Log Viewer"));
    const QAbstractItemModel *m = viewer->MSFlexGrid1->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    // The headers are the table's column names.
    QCOMPARE(headers, (QStringList{"username", "event", "eventdate", "eventtime"}));
    QCOMPARE(m->rowCount(), 2);
    // Names are shown as typed, dates and times in the regional formats, in stored order.
    QCOMPARE(cell(m, 0, 0), QStringLiteral("<b>Mary</b>"));
    QCOMPARE(cell(m, 0, 2), QStringLiteral("12/13/2026"));
    QCOMPARE(cell(m, 0, 3), QStringLiteral("2:05:09 PM"));
    QCOMPARE(cell(m, 1, 1), QStringLiteral("login"));
    // The grid cannot be edited.
    QCOMPARE(viewer->MSFlexGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A row written later shows when the viewer is opened again.
    mainmodule::AppendAuditRow(User, QStringLiteral("logout"));
    QCOMPARE(viewer->MSFlexGrid1->model()->rowCount(), 2);
    Forms::unload<frmlogviewer>();
    // Opening the viewer again reads the table anew and finds the third row.
    Forms::loaded<Frmoptions>()->Command1->click();
    QCOMPARE(Forms::loaded<frmlogviewer>()->MSFlexGrid1->model()->rowCount(), 3);
}

QTEST_MAIN(tst_options)
#include "tst_options.moc"
