/*
 * Tests the session's idle lock. The options combo sets IdleLimit in ticks, each direct call to
 * tmrtimeout_Timer stands for one tick, and the tick after the limit is reached hides every window
 * of the session and shows the Time Out dialog modally. Each test logs in through its own TestEnv,
 * answers the dialogs from whenModal callbacks, then checks visibility, the session's counters,
 * the audit rows written after login and the boxes msgboxscript recorded.
 */
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/frmaccessuser.h"
#include "services/session.h"
#include "shell/frmoptions.h"
#include "shell/frmtimeoutlogin.h"
#include "shell/frmusercontrol.h"
#include "shell/mdifrmzevra.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {
// Used both to log in and to answer the lock, and every audit row the user causes starts with
// User.
const QString User = QStringLiteral("Dr. Asha");
const QString Password = QStringLiteral("secret-1");

// A free window of the session, as the web viewer or the about box are.
class frmfree : public Form
{
public:
    frmfree()
    {
        setObjectName(QStringLiteral("frmfree"));
        setWindowTitle(QStringLiteral("Free"));
    }
};

// setCurrentIndex alone does not emit activated, which Qt sends only on user choice, so the signal
// is emitted by hand to run the options form's handler.
void choose(Frmoptions *options, int entry)
{
    options->Cmbautologoff->setCurrentIndex(entry);
    emit options->Cmbautologoff->activated(entry);
}

// A dialog the code under test left open would block the test: close it after the callback.
void enter(AccessDialog *d, const QString &password)
{
    // The password is typed and OK clicked, so the dialog's own handler checks it just as for a
    // user.
    d->txtPassword->setText(password);
    d->cmdOK->click();
}

// Drops the first audit row, leaving only what followed the login, so tests compare just the rows
// their own steps wrote.
QStringList rowsAfterLogin()
{
    QStringList rows = TestEnv::auditEvents();
    rows.removeFirst();
    return rows;
}
} // namespace

class tst_idle : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the locale so the lock-out text, with its US date and AM/PM time, reads the same on
    // any machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void tick_data();
    void tick();
    void lockHidesTheSessionUntilThePassword();
    void endings_data();
    void endings();
    void reauthenticationUnderTheLockIsAskedAgain();
};

void tst_idle::tick_data()
{
    // entry is the combo's index. limit is the expected IdleLimit, at two ticks per minute: "2
    // Min." gives 4 and "30 Min." gives 60.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("activityAfter"); // ticks before a key press, -1 for none
    // The "Never" row carries limit 0, which tick() takes as the sign to test only that the timer
    // stays stopped.
    QTest::newRow("2 Min. (the default)") << 0 << 4 << -1;
    QTest::newRow("5 Min.") << 1 << 10 << -1;
    QTest::newRow("10 Min.") << 2 << 20 << -1;
    QTest::newRow("15 Min.") << 3 << 30 << -1;
    QTest::newRow("20 Min.") << 4 << 40 << -1;
    QTest::newRow("25 Min.") << 5 << 50 << -1;
    QTest::newRow("30 Min.") << 6 << 60 << -1;
    QTest::newRow("2 Min., a key just before the limit") << 0 << 4 << 3;
    QTest::newRow("5 Min., a key at the limit") << 1 << 10 << 10;
    QTest::newRow("Never") << 7 << 0 << 0;
}

void tst_idle::tick()
{
    QFETCH(int, entry);
    QFETCH(int, limit);
    QFETCH(int, activityAfter);
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    Session &s = session();
    // Before any choice the limit is the default of 4 ticks.
    QCOMPARE(s.IdleLimit, 4);
    auto *options = Forms::show<Frmoptions>();
    choose(options, entry);

    if (limit == 0) {
        // "Never": the timer stops and no activity starts it again.
        QVERIFY(!main->tmrtimeout.isActive());
        QTest::keyClick(options->Command1, Qt::Key_X);
        QVERIFY(!main->tmrtimeout.isActive());
        QVERIFY(!s.AutoLogoffOn);
        // There is no limit to reach, so the lock steps are skipped.
        return;
    }
    QCOMPARE(s.IdleLimit, limit);
    // For "2 Min., a key just before the limit", three ticks count to 3 and the key resets the
    // count to 0. Four more ticks then reach 4 without a lock, and the fifth locks.
    if (activityAfter >= 0) {
        for (int i = 0; i < activityAfter; ++i)
            main->tmrtimeout_Timer();
        QCOMPARE(s.IdleCount, activityAfter);
        // A key typed in any window of the session starts the count again.
        QTest::keyClick(options->Command1, Qt::Key_X);
        QCOMPARE(s.IdleCount, 0);
        QVERIFY(main->tmrtimeout.isActive());
    }
    // Reaching the limit is not enough: with IdleCount equal to limit, no dialog is loaded and the
    // main window still shows.
    for (int i = 0; i < limit; ++i)
        main->tmrtimeout_Timer();
    QCOMPARE(s.IdleCount, limit);
    QVERIFY(!Forms::loaded<frmtimeoutlogin>());
    QVERIFY(main->isVisible());

    // The next tick locks the session.
    bool shown = false;
    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<frmtimeoutlogin *>(w);
        QVERIFY(d);
        shown = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Time Out"));
        QVERIFY(!main->isVisible());
        enter(d, Password);
        // If the dialog is left open, the tick call below never returns, so it is closed here
        // whatever the password did.
        closeIfLeftOpen(d);
    });
    main->tmrtimeout_Timer();
    QVERIFY(shown);
    QVERIFY(main->isVisible());
    // A good password starts counting from nothing, so the next tick only counts.
    QCOMPARE(s.IdleCount, 0);
    main->tmrtimeout_Timer();
    QCOMPARE(s.IdleCount, 1);
    // The lock and the good password add exactly one row.
    QCOMPARE(rowsAfterLogin(), QStringList{User + QStringLiteral("|Time Out Login")});
}

void tst_idle::lockHidesTheSessionUntilThePassword()
{
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    Session &s = session();
    auto *options = Forms::show<Frmoptions>();
    // The reminder switched off: a good password switches it on again all the same.
    options->Option2->click();
    QVERIFY(!main->tmrbckup.isActive());
    auto *free = Forms::show<frmfree>();
    QVERIFY(free->isVisible() && options->isVisible());
    // Setting the count to the limit makes a single tick lock.
    s.IdleCount = s.IdleLimit;
    msgboxscript::clear();

    bool checked = false;
    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<frmtimeoutlogin *>(w);
        QVERIFY(d);
        // Locked: nothing of the session in sight, no backup reminder.
        QVERIFY(!main->isVisible());
        QVERIFY(!free->isVisible());
        QVERIFY(!options->isVisible());
        QVERIFY(!main->tmrbckup.isActive());
        QCOMPARE(d->txtUserName->text(), User);
        QVERIFY(d->txtUserName->isReadOnly());
        QCOMPARE(d->focusWidget(), d->txtPassword);
        QCOMPARE(main->panel(3)->text(), QStringLiteral("Time Out"));

        // A wrong password keeps the dialog up, keeps the session hidden, adds one failed attempt
        // and shows one box.
        enter(d, QStringLiteral("wrong-one"));
        QVERIFY(d->isVisible());
        QVERIFY(!main->isVisible());
        QCOMPARE(s.FailedAttempts, qint16(1));
        QCOMPARE(msgboxscript::shown().size(), 1);
        QCOMPARE(msgboxscript::shown()[0].text, QStringLiteral("Invalid Password, try again!"));
        QCOMPARE(msgboxscript::shown()[0].title, QStringLiteral("Login"));

        // Ticks go on under the dialog and bring no second one.
        main->tmrtimeout_Timer();
        // Forms::all still holds this dialog only once.
        QCOMPARE(Forms::all().count(d), 1);

        enter(d, Password);
        checked = true;
        closeIfLeftOpen(d);
    });
    main->tmrtimeout_Timer();
    QVERIFY(checked);

    QVERIFY(main->isVisible());
    QVERIFY(free->isVisible());
    QVERIFY(options->isVisible());
    QVERIFY(main->tmrbckup.isActive());
    QVERIFY(!Forms::loaded<frmtimeoutlogin>());
    QVERIFY(!programEnded());
    QCOMPARE(rowsAfterLogin(), QStringList{User + QStringLiteral("|Time Out Login")});
}

void tst_idle::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("failedBefore");
    // rows are the audit rows expected after login. lastMessage is the text of the last box, empty
    // when none was shown.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("lastMessage");
    const QString falseLogin = QStringLiteral("|False Login After Time Out");
    const QString logout = User + QStringLiteral("|logout");
    // Matches the clock pinned in endings(), written in the US format fixed by initTestCase.
    const QString lockOut = QStringLiteral("unauthorised access on 12/13/2026 at 9:05:07 AM\r\n");
    // Cancel names the last typed name of the session, empty before any.
    QTest::newRow("cancel") << "cancel" << 0 << QStringList{falseLogin, logout} << QString();
    QTest::newRow("escape") << "escape" << 0 << QStringList{falseLogin, logout} << QString();
    QTest::newRow("close box counts as cancel")
        << "close" << 0 << QStringList{falseLogin, logout} << QString();
    QTest::newRow("cancel after a wrong password")
        << "wrong, cancel" << 0 << QStringList{User + falseLogin, logout}
        << QStringLiteral("Invalid Password, try again!");
    // With two failures already counted, the wrong password here is the third. The program then
    // ends with the lock-out box and no logout row.
    QTest::newRow("third failure of the session")
        << "wrong" << 2 << QStringList{User + falseLogin} << lockOut;
    QTest::newRow("fifth failure of the session")
        << "wrong" << 4 << QStringList{User + falseLogin} << lockOut;
}

void tst_idle::endings()
{
    QFETCH(QString, how);
    QFETCH(int, failedBefore);
    QFETCH(QStringList, rows);
    QFETCH(QString, lastMessage);
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    Session &s = session();
    // Seeds the session's failure count so one wrong password reaches the row's failure number.
    s.FailedAttempts = qint16(failedBefore);
    s.IdleCount = s.IdleLimit;
    // Pins the clock so the lock-out message's time is known.
    pinNow(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    msgboxscript::clear();

    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<frmtimeoutlogin *>(w);
        QVERIFY(d);
        if (how.startsWith(QLatin1String("wrong")))
            enter(d, QStringLiteral("wrong-one"));
        if (how.endsWith(QLatin1String("cancel")))
            d->cmdCancel->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d->txtPassword, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            d->close();
        closeIfLeftOpen(d);
    });
    main->tmrtimeout_Timer();

    // Every row ends the program: cancel, escape, close, or too many failures.
    QVERIFY(programEnded());
    QCOMPARE(rowsAfterLogin(), rows);
    // However it ends, the session never comes back into sight.
    QVERIFY(!main->isVisible());
    const auto &boxes = msgboxscript::shown();
    // An empty lastMessage stands for no box at all.
    QCOMPARE(boxes.isEmpty() ? QString() : boxes.last().text, lastMessage);
    if (lastMessage.startsWith(QLatin1String("unauthorised")))
        QCOMPARE(boxes.last().icon, Icon::Critical);
}

void tst_idle::reauthenticationUnderTheLockIsAskedAgain()
{
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    Session &s = session();

    int asked = 0;
    // The first time the access dialog shows, the lock comes on while it waits. The lock must
    // already have closed the access dialog, and it is answered with the good password.
    // answerAccess is then armed again, so the access dialog asked for a second time gets the user
    // and password.
    std::function<void(QWidget *)> answerAccess = [&](QWidget *w) {
        auto *d = qobject_cast<frmaccessuser *>(w);
        QVERIFY(d);
        ++asked;
        if (asked == 1) {
            // The idle limit is reached while the dialog waits.
            s.IdleCount = s.IdleLimit;
            whenModal([&](QWidget *t) {
                auto *lock = qobject_cast<frmtimeoutlogin *>(t);
                QVERIFY(lock);
                QVERIFY(!Forms::loaded<frmaccessuser>());
                enter(lock, Password);
                closeIfLeftOpen(lock);
            });
            // This tick runs inside the access dialog's wait and locks the session there.
            main->tmrtimeout_Timer();
            whenModal(answerAccess);
            return;
        }
        d->txtUserName->setText(User);
        enter(d, Password);
        closeIfLeftOpen(d);
    };
    whenModal(answerAccess);
    // The menu handler is called directly and returns only after both access dialogs and the lock
    // between them have been answered.
    main->mnuusercontrol_Click();

    QCOMPARE(asked, 2);
    // The second, answered request opens user control.
    QVERIFY(Forms::loaded<frmusercontrol>());
    // The dialog closed by the lock wrote nothing.
    QCOMPARE(rowsAfterLogin(), (QStringList{User + QStringLiteral("|Time Out Login"),
                                            User + QStringLiteral("|User Control Accessed")}));
}

QTEST_MAIN(tst_idle)
#include "tst_idle.moc"
