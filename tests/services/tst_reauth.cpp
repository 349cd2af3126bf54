/*
 * Tests the four re-authentication dialogs against a session logged in through the test
 * environment. The check cases show that a typed name and password pass only when they match the
 * log-in exactly. The dialog cases script each dialog through a whenModal callback. They then read
 * back the returned value, the dialog's LoginSucceeded flag, the audit rows and how the database
 * file stores their user names, the message boxes, the session's FailedAttempts counter and
 * whether an open patient window was hidden. In these cases a failure that brings the count to 3
 * or more locks out, while one reaching 1 or 2 only asks for a retry.
 */
#include "support/testenv.h"

#include "services/shellservices.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/frmaccess.h"
#include "services/frmaccessdel.h"
#include "services/frmaccessuser.h"
#include "services/frmuseraccess.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {
// The log-in the environment makes; every passing case types these.
const QString User = QStringLiteral("Dr. Asha");
const QString Password = QStringLiteral("secret-1");

// Stands in for the existing-patient window, which the lock-out hides when it is open.
class frmpatientinfo : public Form
{
public:
    // Registered with the shell as a lock-out window, so the dialog test can check that a lock-out
    // hides it.
    frmpatientinfo()
    {
        setObjectName(QStringLiteral("frmpatientinfo"));
        services::shell().addLockOutWindow(this);
        setWindowTitle(QStringLiteral("Patient"));
        setKind(Kind::Child);
    }
};

// Each value picks one scripted action in the dialog test's callback.
enum Outcome { Pass, PassByEnter, Cancel, Escape, CloseBox, FailThenCancel, LockOut };

// Any name other than the first three opens frmuseraccess.
bool ask(const QString &dialog)
{
    if (dialog == QLatin1String("frmaccess"))
        return frmaccess::ask();
    if (dialog == QLatin1String("frmaccessdel"))
        return frmaccessdel::ask();
    if (dialog == QLatin1String("frmaccessuser"))
        return frmaccessuser::ask();
    return frmuseraccess::ask();
}

// Reads the static LoginSucceeded flag of the same class ask opened, so the test can check it
// agrees with the returned value.
bool flagOf(const QString &dialog)
{
    if (dialog == QLatin1String("frmaccess"))
        return frmaccess::LoginSucceeded;
    if (dialog == QLatin1String("frmaccessdel"))
        return frmaccessdel::LoginSucceeded;
    if (dialog == QLatin1String("frmaccessuser"))
        return frmaccessuser::LoginSucceeded;
    return frmuseraccess::LoginSucceeded;
}

// Fills both fields without confirming; the caller clicks or presses a key.
void type(AccessDialog *d, const QString &user, const QString &password)
{
    d->txtUserName->setText(user);
    d->txtPassword->setText(password);
}

// A dialog the code under test left open would block the test: close it after the callback.
// Everything after the log-in's own row.
QStringList rowsAfterLogin()
{
    QStringList rows = TestEnv::auditEvents();
    // env.login writes its own row first; dropping it leaves only the rows the dialog wrote.
    rows.removeFirst();
    return rows;
}

// The audit rows' user names as the database file holds them: "NULL" for a null value, else the
// stored type and text ("text:Dr. Asha", "text:" for the empty text).
QStringList storedUsers()
{
    QStringList out;
    const QString name = QStringLiteral("reader");
    {
        // A separate read-only connection under its own name reads the file as stored on disk.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(db::databasePath());
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!c.open())
            return {QStringLiteral("cannot open")};
        QSqlQuery q(c);
        // SQLite's typeof gives the storage class, 'null' for a NULL value, which is what tells
        // NULL apart from empty text.
        q.exec(QStringLiteral("SELECT typeof(username), username FROM log_viewer ORDER BY rowid"));
        while (q.next())
            out.append(q.value(0).toString() == QLatin1String("null")
                           ? QStringLiteral("NULL")
                           : q.value(0).toString() + QLatin1Char(':') + q.value(1).toString());
    }
    // Called after the inner block, once the connection and query objects are gone, so no handle
    // still uses the connection being removed.
    QSqlDatabase::removeDatabase(name);
    return out;
}

// An access dialog still among the loaded forms after ask returns would mean the dialog was not
// unloaded.
bool anyAccessDialogLoaded()
{
    for (Form *f : Forms::all())
        if (qobject_cast<AccessDialog *>(f))
            return true;
    return false;
}
} // namespace

// Lets the Outcome enum serve as a test data column.
Q_DECLARE_METATYPE(Outcome)

class tst_reauth : public QObject
{
    Q_OBJECT
private slots:
    // US English fixes month-first dates and the AM/PM time form that the lock-out message is
    // compared against.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void check_data();
    void check();
    void dialog_data();
    void dialog();
    void laterFailuresOnlyRetry();
};

void tst_reauth::check_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("passes");
    // Both name and password must match exactly: no case folding and no trimming.
    QTest::newRow("as at log-in") << User << Password << true;
    QTest::newRow("name in other case") << QStringLiteral("dr. asha") << Password << false;
    QTest::newRow("name with trailing blank") << User + QLatin1Char(' ') << Password << false;
    QTest::newRow("password in other case") << User << QStringLiteral("SECRET-1") << false;
    QTest::newRow("password with trailing blank") << User << Password + QLatin1Char(' ') << false;
    QTest::newRow("both empty") << QString() << QString() << false;
}

void tst_reauth::check()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, passes);
    TestEnv env;
    // With no session yet, even the right pair fails.
    QVERIFY(!AccessDialog::matchesSession(User, Password)); // no session, nothing passes
    env.login(User, Password);
    // The session keeps an Argon2id hash string, not the typed password, so matching goes through
    // the hash.
    QVERIFY(session().EnteredPassword.startsWith(QLatin1String("$argon2id$")));
    QCOMPARE(AccessDialog::matchesSession(user, password), passes);
}

void tst_reauth::dialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("failedBefore");
    QTest::addColumn<bool>("withPatientWindow");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QStringList>("rows");

    // cancelByTypedName marks the dialog whose cancel row carries the last typed name instead of
    // the session's user.
    struct Dialog
    {
        const char *name, *caption, *pass, *fail;
        bool cancelByTypedName;
    };
    // Captions and audit texts are compared exactly, including the trailing blank in one caption.
    const Dialog dialogs[] = {
        {"frmaccess", "Authentication", "Patient Entry Edited",
         "Invalid Access During Patient Entry Editing", false},
        {"frmaccessdel", "Authentication ", "Patient Record Deteted",
         "Invalid Access During Deleting Patient Record", true},
        {"frmaccessuser", "Login", "User Control Accessed",
         "Invalid Access During User Control Access", false},
        {"frmuseraccess", "Login", "Logfile deleted", "Invalid attemp to delete logfile", false},
    };
    for (const Dialog &d : dialogs) {
        const QString name = QString::fromLatin1(d.name);
        const QString caption = QString::fromLatin1(d.caption);
        // Audit rows read as user, a bar, then the event text.
        const QString pass = User + QLatin1Char('|') + QString::fromLatin1(d.pass);
        const QString fail = User + QLatin1Char('|') + QString::fromLatin1(d.fail);
        // The deleting dialog's Cancel names the last typed name, empty before any.
        const QString cancelNoName = (d.cancelByTypedName ? QString() : User) + QLatin1Char('|') +
                                     QString::fromLatin1(d.fail);
        const QString cancelTyped = (d.cancelByTypedName ? QStringLiteral("intruder") : User) +
                                    QLatin1Char('|') + QString::fromLatin1(d.fail);
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::addRow("%s %s", d.name, what) << name << caption;
        };
        row("pass") << Pass << 0 << false << true << QStringList{pass};
        row("pass by Enter after two failed log-ins")
            << PassByEnter << 2 << false << true << QStringList{pass};
        // Cancel and Escape write the failure text as their row, but closing by the close box
        // writes no row.
        row("cancel") << Cancel << 0 << false << false << QStringList{cancelNoName};
        row("escape") << Escape << 0 << false << false << QStringList{cancelNoName};
        row("close box") << CloseBox << 0 << false << false << QStringList{};
        row("plain failure, then cancel")
            << FailThenCancel << 0 << false << false << QStringList{cancelTyped};
        row("third failure, patient window open")
            << LockOut << 2 << true << false << QStringList{fail};
        row("third failure, no patient window")
            << LockOut << 2 << false << false << QStringList{fail};
        row("sixth failure still locks out") << LockOut << 5 << true << false << QStringList{fail};
        // 32767 is the top of the 16-bit counter; the test expects the count to stay there rather
        // than wrap.
        row("counter at its top") << LockOut << 32767 << false << false << QStringList{fail};
    }
}

void tst_reauth::dialog()
{
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QFETCH(Outcome, outcome);
    QFETCH(int, failedBefore);
    QFETCH(bool, withPatientWindow);
    QFETCH(bool, succeeded);
    QFETCH(QStringList, rows);

    TestEnv env;
    env.login(User, Password);
    Session &s = session();
    // Preloads the session's failure count, which the log-in and every dialog share.
    s.FailedAttempts = qint16(failedBefore);
    const QDateTime when(QDate(2026, 12, 13), QTime(9, 5, 7));
    // Pins the clock so the date and time in the lock-out message are known.
    pinNow(when);
    frmpatientinfo *patient = nullptr;
    if (withPatientWindow)
        patient = Forms::show<frmpatientinfo>();
    // Clears the record of message boxes so only those the dialog shows are counted.
    msgboxscript::clear();

    QString shownCaption;
    bool nameFocused = false;
    // Runs when the dialog opens modally; the caption and focus are recorded before the scripted
    // action changes them.
    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<AccessDialog *>(w);
        QVERIFY(d);
        shownCaption = d->windowTitle();
        // Accepts either the live focus or the dialog's own focus widget, since the dialog's
        // window may not be active under test.
        nameFocused = d->txtUserName->hasFocus() || d->focusWidget() == d->txtUserName;
        switch (outcome) {
        case Pass:
            type(d, User, Password);
            d->cmdOK->click();
            break;
        case PassByEnter:
            type(d, User, Password);
            // Return in the password field must confirm like OK.
            QTest::keyClick(d->txtPassword, Qt::Key_Return);
            break;
        case Cancel:
            d->cmdCancel->click();
            break;
        case Escape:
            QTest::keyClick(d->txtPassword, Qt::Key_Escape);
            break;
        case CloseBox:
            d->close();
            break;
        case FailThenCancel:
            type(d, QStringLiteral("intruder"), Password);
            d->cmdOK->click();
            // A plain failure keeps the dialog open with the name and an empty password.
            QVERIFY(d->isVisible());
            QCOMPARE(d->txtUserName->text(), QStringLiteral("intruder"));
            QVERIFY(d->txtPassword->text().isEmpty());
            d->cmdCancel->click();
            break;
        case LockOut:
            type(d, User, QStringLiteral("wrong-password"));
            d->cmdOK->click();
            break;
        }
        closeIfLeftOpen(d);
    });
    // Blocks until the callback has finished with the dialog.
    const bool result = ask(dialog);

    QCOMPARE(shownCaption, caption);
    QVERIFY(nameFocused);
    QCOMPARE(result, succeeded);
    QCOMPARE(flagOf(dialog), succeeded);
    QCOMPARE(rowsAfterLogin(), rows);
    // Read from the file itself: a row without a typed name holds the empty text, never NULL.
    QStringList users;
    // Each expected user is the text before the first bar, so an empty typed name must be stored
    // as 'text:' with nothing after it.
    for (const QString &row : TestEnv::auditEvents())
        users.append(QStringLiteral("text:") + row.section(QLatin1Char('|'), 0, 0));
    QCOMPARE(storedUsers(), users);
    QVERIFY(!anyAccessDialogLoaded());
    // A lock-out closes the patient record but must not end the program.
    QVERIFY(!programEnded());

    const auto &boxes = msgboxscript::shown();
    if (outcome == FailThenCancel) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Invalid Password, try again!"));
        QCOMPARE(boxes[0].title, QStringLiteral("Login"));
        // A plain failure starting from 0 counts once and stays below the lock-out count.
        QCOMPARE(s.FailedAttempts, qint16(1));
    } else if (outcome == LockOut) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("unauthorised access on 12/13/2026 at 9:05:07 AM\r\n"
                                               "Closing patient record "));
        QCOMPARE(boxes[0].icon, Icon::Critical);
        QCOMPARE(boxes[0].title, appTitle());
        // The count grows by one but stops at 32767, so the counter-top row stays at 32767.
        QCOMPARE(s.FailedAttempts, qint16(qMin(failedBefore + 1, 32767)));
    } else {
        QVERIFY(boxes.isEmpty());
        // Passing, cancelling or closing leaves the count alone.
        QCOMPARE(s.FailedAttempts, qint16(failedBefore));
    }

    // The lock-out hides an open patient window and loads none that was not open.
    if (withPatientWindow) {
        // The same window is still loaded; a lock-out only hides its frame.
        QCOMPARE(Forms::loaded<frmpatientinfo>(), patient);
        QCOMPARE(patient->frame()->isVisible(), outcome != LockOut);
    } else {
        // A lock-out must not load a patient window in order to close it.
        QVERIFY(!Forms::loaded<frmpatientinfo>());
    }
}

void tst_reauth::laterFailuresOnlyRetry()
{
    // Before the third failure of the session only the retry message comes, however many
    // dialogs count together with the log-in.
    TestEnv env;
    env.login(User, QStringLiteral("secret-1"));
    // As if the log-in itself had failed once.
    session().FailedAttempts = 1;
    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<AccessDialog *>(w);
        type(d, User, QStringLiteral("nope-nope"));
        d->cmdOK->click();
        // The dialog's failure adds to the count the log-in left, giving 2, which is below the
        // lock-out count, so the dialog stays open for a retry.
        QCOMPARE(session().FailedAttempts, qint16(2));
        QVERIFY(d->isVisible());
        type(d, User, Password);
        d->cmdOK->click();
        closeIfLeftOpen(d);
    });
    // The failed try writes no row of its own; only the final pass is logged.
    QVERIFY(frmaccessdel::ask());
    QCOMPARE(rowsAfterLogin(), QStringList{User + QStringLiteral("|Patient Record Deteted")});
    // The count is never reset by a pass.
    QCOMPARE(session().FailedAttempts, qint16(2));
}

QTEST_MAIN(tst_reauth)
#include "tst_reauth.moc"
