/*
 * Tests the program's start and log-in path end to end: the splash hands off to the log-in or
 * new-account window, a passing log-in opens the main window and fills the session, and each kind
 * of failure must be told apart from a wrong password. Each test builds a fresh TestEnv, usually
 * seeds an account, then drives the forms through Forms::show, the timer slot and button clicks.
 * It then checks what msgboxscript recorded, the audit rows, whether the program ended and the
 * database's bytes. The helpers in the anonymous namespaces edit the database file through a
 * connection of their own, overwrite a table's pages, write hashes at other costs and count paint
 * events. The start-up refusal tests snapshot every file beside the database before and after, so
 * a refusal has to leave them byte for byte as they were.
 */
#include "services/servicetables.h"
#include "services/wordtables.h"
#include "support/filemodes.h"
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/worker.h"
#include "services/databasecheck.h"
#include "services/folderlock.h"
#include "services/frmaccess.h"
#include "services/passwordhash.h"
#include "services/runtimeerror.h"
#include "services/session.h"
#include "shell/frmloading.h"
#include "shell/frmlogin.h"
#include "shell/frmnewaccount.h"
#include "shell/frmsplash.h"
#include "shell/frmtimeoutlogin.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <sodium.h>
#include <sqlite3.h>

#include <cerrno>

using namespace platform;

namespace {
// The account most tests seed; the password has 8 characters, above the 6-character minimum that
// check_data probes at its edge.
const QString User = QStringLiteral("Dr. Asha");
const QString Password = QStringLiteral("secret-1");

// Inserts each word as a row of its own in the named word table. The table name is spliced into
// the SQL text, while the word is bound as a parameter. An empty list inserts nothing.
void seedWords(const char *table, const QStringList &words)
{
    for (const QString &w : words)
        db::live().exec(
            QStringLiteral("INSERT INTO %1 (word) VALUES (?)").arg(QLatin1String(table)), {w});
}

// A hash of the password at another cost, as a later version or another setting writes it.
QString hashAtCost(const QString &password, unsigned long long passes, size_t memoryKiB)
{
    // crypto_pwhash_str writes a NUL-terminated encoded string that carries its own algorithm,
    // version, costs and salt, and it fits in crypto_pwhash_STRBYTES. The memory cost is given in
    // bytes, so 8 * 1024 KiB becomes 8 MiB.
    char out[crypto_pwhash_STRBYTES];
    const QByteArray clear = password.toUtf8();
    // A nonzero return gives an empty QString, never a partly written buffer.
    if (crypto_pwhash_str(out, clear.constData(), quint64(clear.size()), passes,
                          memoryKiB * 1024) != 0)
        return QString();
    // The encoded form is plain ASCII, so Latin-1 reads it unchanged.
    return QString::fromLatin1(out);
}

// Runs statements on a file through a connection of the test's own. With `keepLog`, the file is
// in write-ahead-log mode and its log, copied before the connection closes (which would fold it
// into the file), is returned.
QByteArray editFile(const QString &file, const QStringList &statements, bool keepLog = false)
{
    // The fixed connection name lets removeDatabase find the connection once the inner scope has
    // destroyed d. Qt warns if a connection is removed while a QSqlDatabase handle to it still
    // lives, which is why the braces come first.
    const QString name = QStringLiteral("tst-edit");
    QByteArray log;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(file);
        // If the file cannot be opened, no statement runs and an empty log is returned.
        if (!d.open())
            return log;
        QSqlQuery q(d);
        // Switching to WAL before the statements puts their changes in the -wal file beside the
        // database instead of in the file itself.
        if (keepLog)
            q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // A failing statement is only warned about; the later statements still run.
        for (const QString &sql : statements)
            if (!q.exec(sql))
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        // Resets the last statement before the log is read and the connection closed.
        q.finish();
        if (keepLog) {
            // The log has to be read while the connection is still open. Closing the last
            // connection checkpoints the log into the file and deletes it, so reading it
            // afterwards would find nothing.
            QFile wal(file + QStringLiteral("-wal"));
            if (wal.open(QIODevice::ReadOnly))
                log = wal.readAll();
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return log;
}

// Sets both boxes with setText, which moves no focus, so the emptying on focus that mainRoad shows
// is not triggered. The tests check the outcome as soon as the click returns.
void press(frmLogin *login, const QString &user, const QString &password)
{
    login->txtUserName->setText(user);
    login->txtPassword->setText(password);
    login->cmdOK->click();
}
} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix, and QTest runs that slot once for each row.
class tst_login : public QObject
{
    Q_OBJECT
private slots:
    void mainRoad();
    void check_data();
    void check();
    void twoWrongThenRight();
    void thirdFailureEndsTheProgram();
    void clearTextIsUpgradedToHash();
    void closingWritesOneCanceledRow();
    void newDatabaseCreatesTheAccount();
    void failedSessionStartReturnsToLogin();
    void missingLoadingPictureIsReported();
    void fileInPlaceOfAFolderIsPassedOver();
    void databaseFailureIsNotAWrongPassword_data();
    void databaseFailureIsNotAWrongPassword();
    void unusableFileRefusedAtStart_data();
    void unusableFileRefusedAtStart();
    void olderVersionsStillStart_data();
    void olderVersionsStillStart();
    void fileTheProgramLeftTakesTheCheapCheck();
    void notAFileRefusedAtStart_data();
    void notAFileRefusedAtStart();
    void damagedHashIsNeitherRunNorAWrongPassword_data();
    void damagedHashIsNeitherRunNorAWrongPassword();
    void hashBounds_data();
    void hashBounds();
    void otherCostIsRehashedAtLogIn_data();
    void otherCostIsRehashedAtLogIn();
    void windowAnswersWhileThePasswordIsChecked_data();
    void windowAnswersWhileThePasswordIsChecked();
};

// The ordinary day: the splash, a log-in typed from the keyboard, the main window with its status
// panels and a filled session, then a close that writes the logout.
void tst_login::mainRoad()
{
    TestEnv env;
    env.seedAccount(User, Password);
    // The words are seeded out of order and in mixed case. The session lists come back in ordinal
    // order, where every upper-case letter sorts before any lower-case one, so "Zebra" comes
    // before "apple".
    seedWords(wordtables::GeneralWords, {"Pune", "Chennai", "apple", "Zebra"});
    seedWords(wordtables::ImageWords, {"X-ray left knee"});
    seedWords(wordtables::ClinicalWords, {"Fever since 3 days"});
    seedWords(wordtables::TestWords, {"CBC", "Blood sugar"});
    // Gives the clipboard text, so the later check proves that logging in empties it.
    QApplication::clipboard()->setText(QStringLiteral("left over"));

    auto *splash = Forms::show<frmSplash>();
    QCOMPARE(splash->lblVersion->text(), QStringLiteral("Version 1.0.0"));
    QCOMPARE(splash->lblProductName->text(), QStringLiteral("zevra"));
    QVERIFY(splash->Timer1.isActive());
    // The splash is meant to stay up for 3000 ms unless its timer slot fires first.
    QCOMPARE(splash->Timer1.interval(), 3000);
    // The window manager's close (its close box, Alt+F4) cannot dismiss it early.
    QCloseEvent close;
    // Marks the event as coming from the system, the way a close from the window manager arrives.
    // The splash has to refuse such a close while its timer runs.
    QSpontaneKeyEvent::setSpontaneous(&close);
    // notify delivers the event with the spontaneous flag it was given.
    QApplication::instance()->notify(splash, &close); // sendEvent would make it not spontaneous
    QVERIFY(!close.isAccepted());
    QCOMPARE(Forms::loaded<frmSplash>(), splash);
    QVERIFY(splash->isVisible());
    QVERIFY(splash->Timer1.isActive());
    QVERIFY(!Forms::loaded<frmLogin>());
    // Firing the timer's slot directly ends the splash without waiting three seconds. It unloads
    // the splash and loads the log-in window.
    splash->Timer1_Timer();

    QVERIFY(!Forms::loaded<frmSplash>());
    frmLogin *login = Forms::loaded<frmLogin>();
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->windowTitle(), QStringLiteral("Login"));
    // Both boxes start with hint text. The password box shows its hint in plain echo until it
    // takes the focus.
    QCOMPARE(login->txtUserName->text(), QStringLiteral("enter user name"));
    QCOMPARE(login->txtPassword->text(), QStringLiteral("password"));
    QCOMPARE(login->txtPassword->echoMode(), QLineEdit::Normal);

    // Typing into the boxes as a user does: each box empties when it takes the focus.
    QVERIFY(QTest::qWaitForWindowActive(login));
    // Focus events reach only an active window, which is why the wait for activation comes first.
    login->txtUserName->setFocus();
    QVERIFY(login->txtUserName->text().isEmpty());
    QTest::keyClicks(login->txtUserName, User);
    login->txtPassword->setFocus();
    // Taking the focus also switches the password box to masked echo, and empties it the same way.
    QCOMPARE(login->txtPassword->echoMode(), QLineEdit::Password);
    QTest::keyClicks(login->txtPassword, Password);
    // Return in the password box acts as the OK button.
    QTest::keyClick(login->txtPassword, Qt::Key_Return); // Enter presses OK

    mdifrmzevra *main = mdifrmzevra::instance();
    QVERIFY(main && main->isVisible());
    QVERIFY(!login->isVisible());
    // The log-in window is hidden, not unloaded, and no loading window is left behind.
    QCOMPARE(Forms::loaded<frmLogin>(), login); // stays loaded, hidden
    QVERIFY(!Forms::loaded<frmloading>());
    // Panel 1 shows the user and panel 4 the program folder, written with native separators.
    QCOMPARE(main->panel(1)->text(), QStringLiteral("User : Dr. Asha"));
    QCOMPARE(main->panel(4)->text(), QDir::toNativeSeparators(env.folder()));
    QCOMPARE(main->panel(1)->toolTip(), QStringLiteral("Current User"));
    QCOMPARE(main->panel(4)->toolTip(), QStringLiteral("Current Directory"));
    // Logging in makes the images and telecon folders inside the program folder.
    QVERIFY(QFileInfo(env.path(QStringLiteral("images"))).isDir());
    QVERIFY(QFileInfo(env.path(QStringLiteral("telecon"))).isDir());
    QVERIFY(QApplication::clipboard()->text().isEmpty());

    Session &s = session();
    // Each list matches the words seeded above, sorted ordinally.
    QCOMPARE(s.AcGeneral->GetList(), QStringList({"Chennai", "Pune", "Zebra", "apple"}));
    QCOMPARE(s.AcImages->GetList(), QStringList({"X-ray left knee"}));
    QCOMPARE(s.AcClinical->GetList(), QStringList({"Fever since 3 days"}));
    QCOMPARE(s.AcTests->GetList(), QStringList({"Blood sugar", "CBC"}));
    // Nothing was seeded for medication, yet its list is expected to be non-empty.
    QVERIFY(s.AcMedication->ItemCount() > 0);
    QVERIFY(s.AutoCompleteOn && s.AutoLogoffOn && s.BackupReminderOn);
    // These are the idle and backup limits and timer settings a seeded account is expected to
    // start with.
    QCOMPARE(s.IdleLimit, 4);
    QCOMPARE(s.BackupLimit, 240);
    QCOMPARE(main->tmrtimeout.interval(), 30000);
    QVERIFY(main->tmrtimeout.isActive() && main->tmrbckup.isActive());
    // The session keeps the stored hash, not the clear text that was typed.
    QVERIFY(passwordhash::isHashed(s.EnteredPassword));
    // Each audit row reads as user and event joined by "|".
    QCOMPARE(TestEnv::auditEvents(), QStringList({"Dr. Asha|login"}));
    QVERIFY(msgboxscript::shown().isEmpty());

    // Closing the main window writes "logout" and ends without a question.
    main->close();
    QCOMPARE(TestEnv::auditEvents(), QStringList({"Dr. Asha|login", "Dr. Asha|logout"}));
    QVERIFY(programEnded());
    QVERIFY(msgboxscript::shown().isEmpty());
}

// Each row gives the stored password, the typed user and password, the message expected (empty for
// a log-in that passes) and the failure count the session should hold afterwards.
void tst_login::check_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: logged in
    QTest::addColumn<int>("failures");
    const QString tooShort = QStringLiteral("minimum 6 character required");
    const QString invalid = QStringLiteral("Invalid Password, try again!");
    // Five characters are refused before any comparison, so no failure is counted. The title check
    // below expects the program's name here rather than "Login".
    QTest::newRow("5 characters") << "abcdef" << User << "abcde" << tooShort << 0;
    // Exactly six characters is the shortest password accepted.
    QTest::newRow("6 characters") << "abcdef" << User << "abcdef" << QString() << 0;
    // The user name is compared exactly: a different case or a trailing blank counts as one wrong
    // attempt.
    QTest::newRow("user case differs") << Password << "dr. asha" << Password << invalid << 1;
    QTest::newRow("user trailing blank") << Password << "Dr. Asha " << Password << invalid << 1;
    QTest::newRow("password case differs") << Password << User << "SECRET-1" << invalid << 1;
    // Typing the hint texts themselves is treated like any other wrong account.
    QTest::newRow("placeholders") << Password << "enter user name"
                                  << "password" << invalid << 1;
}

void tst_login::check()
{
    QFETCH(QString, stored);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(int, failures);
    TestEnv env;
    env.seedAccount(User, stored);
    auto *login = Forms::show<frmLogin>();
    press(login, user, password);

    // FailedAttempts is a qint16, so the expected count is cast to match.
    QCOMPARE(session().FailedAttempts, qint16(failures));
    QCOMPARE(session().EnteredUser, user);
    // An empty message means the log-in passed: the main window exists and no box was shown.
    if (message.isEmpty()) {
        QVERIFY(mdifrmzevra::instance());
        QVERIFY(msgboxscript::shown().isEmpty());
        return;
    }
    QVERIFY(!mdifrmzevra::instance());
    QCOMPARE(msgboxscript::shown().size(), 1);
    const ShownBox box = msgboxscript::shown().first();
    QCOMPARE(box.text, message);
    // A counted failure is titled "Login"; the length refusal carries the program's name instead.
    // Neither shows an icon.
    QCOMPARE(box.icon, Icon::None);
    QCOMPARE(box.title, failures ? QStringLiteral("Login") : QStringLiteral("zevra"));
    // After a refusal the password box is cleared and the user name is kept, ready for another
    // try.
    QVERIFY(login->txtPassword->text().isEmpty());
    QCOMPARE(login->txtUserName->text(), user);
    // A single failed attempt writes no audit row.
    QVERIFY(TestEnv::auditEvents().isEmpty());
}

// Two wrong passwords leave the program running. The right one then logs in, and the session still
// holds the two failures.
void tst_login::twoWrongThenRight()
{
    TestEnv env;
    env.seedAccount(User, Password);
    auto *login = Forms::show<frmLogin>();
    press(login, User, QStringLiteral("wrong-1"));
    press(login, User, QStringLiteral("wrong-2"));
    QVERIFY(!programEnded());
    press(login, User, Password);
    QVERIFY(mdifrmzevra::instance());
    QCOMPARE(session().FailedAttempts, qint16(2));
    QCOMPARE(TestEnv::auditEvents(), QStringList({"Dr. Asha|login"}));
}

void tst_login::thirdFailureEndsTheProgram()
{
    TestEnv env;
    env.seedAccount(User, Password);
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 5, 7));
    // Pins the clock so that the message and the audit row carry a known date and time.
    pinNow(when);
    auto *login = Forms::show<frmLogin>();
    // Three failures in a row, here with a user name that does not exist, end the program.
    for (int i = 0; i < 3; ++i)
        press(login, QStringLiteral("intruder"), QStringLiteral("guess-%1").arg(i));

    QVERIFY(programEnded());
    QVERIFY(!mdifrmzevra::instance());
    const ShownBox last = msgboxscript::shown().last();
    // The warning has two lines joined by CRLF. The first gives the date in the locale's short
    // form and the time in its long form.
    const QStringList lines = last.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("unauthorised access on ") + shortDate(when.date()) +
                           QStringLiteral(" at ") + longTime(when.time()));
    QCOMPARE(lines[1], QStringLiteral("software shutdown"));
    QCOMPARE(last.icon, Icon::Warning);
    // The row names the stored account, not what was typed.
    QCOMPARE(TestEnv::auditEvents(), QStringList({"Dr. Asha|False Login"}));
    // The log row stores the same moment as an ISO date in column 2 and a 24-hour time in column
    // 3, whatever the locale shows.
    const auto row = TestEnv::rows(QStringLiteral("log_viewer")).first();
    QCOMPARE(row[2].toString(), QStringLiteral("2026-12-14"));
    QCOMPARE(row[3].toString(), QStringLiteral("09:05:07"));
}

// The account is seeded with its password in clear text. A log-in that passes replaces it with a
// hash that verifies the same password and rejects another, and the session holds that new stored
// value.
void tst_login::clearTextIsUpgradedToHash()
{
    TestEnv env;
    env.seedAccount(User, Password, /*hashed=*/false);
    press(Forms::show<frmLogin>(), User, Password);
    QVERIFY(mdifrmzevra::instance());
    const QString stored = servicetables::readAccount()->password;
    QVERIFY(passwordhash::isHashed(stored));
    QVERIFY(passwordhash::verify(stored, Password));
    QVERIFY(!passwordhash::verify(stored, QStringLiteral("secret-2")));
    QCOMPARE(session().EnteredPassword, stored);
}

// Closing the log-in window without pressing OK ends the program and writes exactly one "Login
// Canceled" row, under the stored account's name.
void tst_login::closingWritesOneCanceledRow()
{
    TestEnv env;
    env.seedAccount(User, Password);
    auto *login = Forms::show<frmLogin>();
    login->close();
    QVERIFY(programEnded());
    QCOMPARE(TestEnv::auditEvents(), QStringList({"Dr. Asha|Login Canceled"}));
}

// No account is seeded, so the splash leads to the new-account window instead of the log-in
// window.
void tst_login::newDatabaseCreatesTheAccount()
{
    TestEnv env;
    Forms::show<frmSplash>()->Timer1_Timer();
    QVERIFY(!Forms::loaded<frmLogin>());
    auto *create = Forms::loaded<frmnewaccount>();
    QVERIFY(create && create->isVisible());

    // Clears the recorded boxes first, so shown().first() is the message from this attempt only.
    const auto attempt = [&](const QString &pw, const QString &confirm) {
        msgboxscript::clear();
        create->txtuserid->setText(QStringLiteral("U7"));
        create->txtusername->setText(User);
        create->cmbusertype->setCurrentText(QStringLiteral("Physician"));
        create->txtpassword->setText(pw);
        create->txtconfirm->setText(confirm);
        create->cmdcreate->click();
    };
    // The same 6-character minimum applies when creating an account.
    attempt(QStringLiteral("short"), QStringLiteral("short"));
    QCOMPARE(msgboxscript::shown().first().text, QStringLiteral("minimum 6 character required"));
    attempt(Password, QStringLiteral("secret-2"));
    QCOMPARE(msgboxscript::shown().first().text, QStringLiteral("The two passwords do not match"));
    // Neither refused attempt wrote an account.
    QVERIFY(!servicetables::readAccount());

    // Matching passwords of the right length write the account with a hashed password. The
    // new-account window unloads and the log-in window takes over without the program ending.
    attempt(Password, Password);
    const auto account = servicetables::readAccount();
    QVERIFY(account);
    QCOMPARE(account->userid, QStringLiteral("U7"));
    QCOMPARE(account->username, User);
    QCOMPARE(account->usertype, QStringLiteral("Physician"));
    QVERIFY(passwordhash::isHashed(account->password));
    QVERIFY(!Forms::loaded<frmnewaccount>());
    QVERIFY(!programEnded());

    press(Forms::loaded<frmLogin>(), User, Password);
    QVERIFY(mdifrmzevra::instance());
}

// The statement removes a table from the live database before the log-in. The right password then
// leads to a failed session start, not to the main window.
void tst_login::failedSessionStartReturnsToLogin()
{
    TestEnv env;
    env.seedAccount(User, Password);
    db::live().exec(QStringLiteral("DROP TABLE autocomplete_dictionaryt"));
    auto *login = Forms::show<frmLogin>();
    press(login, User, Password);

    // The failure leaves no main window and no loading window. It shows the log-in again with the
    // catch-all message, keeps the program running and writes no audit row.
    QVERIFY(!mdifrmzevra::instance());
    QVERIFY(!Forms::loaded<frmloading>());
    QVERIFY(login->isVisible());
    QCOMPARE(msgboxscript::shown().last().text,
             QStringLiteral("Please contact to Software Vendor"));
    QVERIFY(!programEnded());
    QVERIFY(TestEnv::auditEvents().isEmpty());
}

// A missing loading picture is reported in exactly one box, but the log-in still completes.
void tst_login::missingLoadingPictureIsReported()
{
    TestEnv env;
    env.seedAccount(User, Password);
    QVERIFY(QFile::remove(env.path(QStringLiteral("loading.jpg"))));
    press(Forms::show<frmLogin>(), User, Password);
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().first().text,
             QStringLiteral("No image available or image file has been deleted"));
    QVERIFY(mdifrmzevra::instance());
}

// A plain file named "images" sits where the folder would be made.
void tst_login::fileInPlaceOfAFolderIsPassedOver()
{
    TestEnv env;
    env.seedAccount(User, Password);
    QFile blocker(env.path(QStringLiteral("images")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    press(Forms::show<frmLogin>(), User, Password);
    // The log-in goes on without any message and leaves the file in place, and the telecon folder
    // is still made.
    QVERIFY(mdifrmzevra::instance());
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(QFileInfo(env.path(QStringLiteral("images"))).isFile());
    QVERIFY(QFileInfo(env.path(QStringLiteral("telecon"))).isDir());
    // A word table without rows leaves its list empty.
    QCOMPARE(session().AcClinical->ItemCount(), 0);
}

namespace {
// A missing or unreadable file gives an empty array, the same result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates before writing. A failed check inside this helper marks the test failed and returns
// from the helper only, not from the test.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Overwrites the first page of a table's tree: the file still opens, the table cannot be read.
void damageTable(const QString &table)
{
    // rootpage in sqlite_master is the 1-based number of the page where the table's b-tree starts.
    const int page =
        db::live()
            .scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table})
            .toInt();
    const int size = db::live().scalar(QStringLiteral("PRAGMA page_size")).toInt();
    // Closes the program's connection before changing the file's bytes underneath it.
    db::close();
    QFile f(db::databasePath());
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Page N starts at (N - 1) * page size: with 4096-byte pages, root page 3 starts at byte 8192.
    QVERIFY(f.seek(qint64(page - 1) * size));
    // Fills that one page with a single repeated byte and leaves the rest of the file untouched.
    f.write(QByteArray(size, '\xA5'));
}
} // namespace

// Two causes that make even the right password fail: a damaged table and a folder the program
// cannot write to.
void tst_login::databaseFailureIsNotAWrongPassword_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("damaged file") << "damaged"
                                  << "Cause: the database file patientinfo.mdb is damaged.";
    QTest::newRow("read-only folder")
        << "read-only"
        << "Cause: the database file or its folder is read-only, so nothing can be saved.";
}

void tst_login::databaseFailureIsNotAWrongPassword()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    TestEnv env;
    env.seedAccount(User, Password);
    // The expected text is the catch-all line, a newline, then the cause line.
    const QString catchAll = QStringLiteral("Please contact to Software Vendor\n") + cause;
    if (kind == QLatin1String("damaged")) {
        // The account table itself is damaged, so reading the account fails.
        damageTable(QStringLiteral("User_Control"));
    } else {
        // Closes the connection first, so the next open meets the folder's new mode.
        db::close();
        // Leaves the owner read and search rights on the folder, but no write.
        QVERIFY(QFile::setPermissions(env.folder(), QFile::ReadOwner | QFile::ExeOwner));
    }
    {
        // The block runs the three presses while obey is alive; the folder's write right is
        // restored right after it.
        ObeyFileModes obey;
        auto *login = Forms::show<frmLogin>();
        // The right password, three times: the cause each time, never "Invalid Password".
        for (int attempt = 0; attempt < 3; ++attempt)
            press(login, User, Password);
        QVERIFY(login->isVisible());
    }
    QFile::setPermissions(env.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList shown;
    for (const auto &b : msgboxscript::shown())
        shown.append(b.text);
    // Every box shown must be the catch-all with its cause, and none may be "Invalid Password". On
    // failure the message lists every text shown.
    QVERIFY2(!shown.isEmpty() && shown.count(catchAll) == shown.size(),
             qPrintable(shown.join(QLatin1String(" / "))));
    // None of the three presses counted as a failure, so the third one did not end the program.
    QCOMPARE(session().FailedAttempts, qint16(0));
    QVERIFY(!programEnded());
    QVERIFY(!mdifrmzevra::instance());
}

// Each row gives how the file is spoiled (kind), the statements or parameters for that, and the
// fault the start has to report.
void tst_login::unusableFileRefusedAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<int>("fault");
    // The fault is stored as an int, so the column needs no registered enum type.
    const auto row = [](const char *name, const char *kind, const QStringList &sql,
                        db::Fault fault) {
        QTest::newRow(name) << QString::fromLatin1(kind) << sql << int(fault);
    };
    row("random bytes", "random", {}, db::Fault::NotDatabase);
    row("another program's database", "foreign", {}, db::Fault::NotDatabase);
    // One above the newest schema version the program knows.
    row("a newer version", "sql",
        {QStringLiteral("PRAGMA user_version = %1").arg(db::schemaVersion() + 1)},
        db::Fault::Newer);
    // Copied over the database by hand: the restore's check of the schema holds at start too,
    // before any migration writes the file's version.
    const QStringList older{"DROP INDEX generalinfo_by_photo_name",
                            "DROP INDEX images_by_file_name", "PRAGMA user_version = 2"};
    // olderWith runs the given statement first, then turns the file into a valid version-2 file.
    // The fault must be found even in a file that the migrations would still have to bring up to
    // date.
    const auto olderWith = [&older](const char *sql) { return QStringList{sql} + older; };
    // The trigger deletes patient 1 after any new patient is inserted; the test body seeds that
    // patient.
    const char *wipe =
        "CREATE TRIGGER wipe AFTER INSERT ON generalinfo BEGIN DELETE FROM generalinfo WHERE "
        "patientId = 1; END";
    row("a trigger on a new patient", "sql", {wipe}, db::Fault::TriggersOrViews);
    row("a trigger on a new patient, in a file of an older version", "sql", olderWith(wipe),
        db::Fault::TriggersOrViews);
    row("a trigger at log-in", "sql",
        {"CREATE TRIGGER atlogin AFTER INSERT ON log_viewer BEGIN UPDATE generalinfo SET notes = "
         "'x'; END"},
        db::Fault::TriggersOrViews);
    // writable_schema allows a row to be inserted into sqlite_master directly, under a name
    // starting with "sqlite_" that CREATE TRIGGER would refuse. The check still has to count it as
    // a trigger.
    row("a trigger named like SQLite's own", "sql",
        {"PRAGMA writable_schema = ON",
         "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('trigger', "
         "'sqlite_t', 'log_viewer', 0, 'CREATE TRIGGER sqlite_t AFTER INSERT ON log_viewer BEGIN "
         "DELETE FROM generalinfo; END')"},
        db::Fault::TriggersOrViews);
    row("a view", "sql", {"CREATE VIEW names AS SELECT firstname FROM generalinfo"},
        db::Fault::TriggersOrViews);
    // Every change to a table's shape is reported as Altered, whether it drops a column, adds one,
    // adds a CHECK or removes the rowid.
    row("a missing column", "sql",
        {"DROP TABLE listinsurance", "CREATE TABLE listinsurance (other TEXT)"},
        db::Fault::Altered);
    row("a missing column, in a file of an older version", "sql",
        QStringList{"DROP TABLE listinsurance", "CREATE TABLE listinsurance (other TEXT)"} + older,
        db::Fault::Altered);
    row("an extra column", "sql", {"ALTER TABLE listinsurance ADD COLUMN notes TEXT"},
        db::Fault::Altered);
    row("a CHECK that refuses every insert", "sql",
        {"DROP TABLE log_viewer", "CREATE TABLE log_viewer (username TEXT, event TEXT, "
                                  "eventdate TEXT, eventtime TEXT, CHECK(0))"},
        db::Fault::Altered);
    row("a table WITHOUT ROWID", "sql",
        {"DROP TABLE autocomplete_dictionary",
         "CREATE TABLE autocomplete_dictionary (word TEXT PRIMARY KEY) WITHOUT ROWID"},
        db::Fault::Altered);
    row("a missing table", "sql", {"DROP TABLE medication"}, db::Fault::Altered);
    row("an extra table", "sql", {"CREATE TABLE invoices (id INTEGER)"}, db::Fault::Altered);
    row("an index the program does not make", "sql",
        {"CREATE INDEX mine ON generalinfo (lower(firstname))"}, db::Fault::Altered);
    row("one of the program's indexes made otherwise", "sql",
        {"DROP INDEX medication_by_word", "CREATE INDEX medication_by_word ON medication (drug "
                                          "DESC)"},
        db::Fault::Altered);
    // Storage re-pointed, the schema's text unchanged: searches would list the wrong names, and
    // nurse notes would read back as patients.
    row("the first-name and last-name indexes' storage swapped", "repoint",
        {"generalinfo_by_firstname", "generalinfo_by_lastname", "swap"}, db::Fault::Damaged);
    row("the patients' table pointed at the nurse notes' storage", "repoint",
        {"generalinfo", "nurse_observation", "point"}, db::Fault::Damaged);
    // A negative version is reported as NotDatabase. So is version 0 over a full schema, while
    // olderVersionsStillStart starts a version-0 file that lacks two tables.
    row("version -1", "sql", {"PRAGMA user_version = -1"}, db::Fault::NotDatabase);
    row("version -2147483648", "sql", {"PRAGMA user_version = -2147483648"},
        db::Fault::NotDatabase);
    row("version 0 with every table", "sql", {"PRAGMA user_version = 0"}, db::Fault::NotDatabase);
    // A second account row is reported as NoAccount.
    row("two accounts", "sql",
        {"INSERT INTO User_Control SELECT 'U2', 'stranger', usertype, password FROM User_Control"},
        db::Fault::NoAccount);
    // The file grows by 1 MiB of zeros beyond its last page.
    row("zeros after the last page", "padded", {}, db::Fault::Damaged);
    // Opening would roll the journal back into the file, or read the log and make an index file
    // beside it: neither may happen before the file has passed.
    row("a hot journal that brings a trigger back", "journal", {wipe}, db::Fault::Unfinished);
    row("a write-ahead log beside the file", "log", {wipe}, db::Fault::Unfinished);
}

void tst_login::unusableFileRefusedAtStart()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, sql);
    QFETCH(int, fault);
    TestEnv env;
    env.seedAccount(User, Password);
    // Patient 1 gives the wipe trigger a row to target.
    db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname) VALUES (1, "
                                   "'Ann')"));
    // Closes the program's connection before editing the file.
    db::close();
    const QString file = db::databasePath();
    const QString log = file + QStringLiteral("-wal");
    if (kind == QLatin1String("sql")) {
        editFile(file, sql);
    } else if (kind == QLatin1String("repoint")) {
        // Through the engine's own schema table, as a hostile editor would.
        QMap<QString, qint64> root;
        {
            // Reads every object's root page before any edit.
            db::Connection c(file);
            for (const db::Row &r : c.select(QStringLiteral("SELECT name, rootpage FROM "
                                                            "sqlite_master")))
                root.insert(r[0].toString(), r[1].toLongLong());
        }
        const auto set = [](const QString &name, qint64 page) {
            return QStringLiteral("UPDATE sqlite_master SET rootpage = %1 WHERE name = '%2'")
                .arg(page)
                .arg(name);
        };
        // Adds one nurse note so that the storage being pointed at has a row to read. Only
        // rootpage changes; the schema's SQL text stays as it was.
        QStringList edit{"INSERT INTO nurse_observation VALUES ('Nurse Joy', 1, '08:00', 'calm')",
                         "PRAGMA writable_schema = ON", set(sql[0], root.value(sql[1]))};
        if (sql[2] == QLatin1String("swap"))
            edit.append(set(sql[1], root.value(sql[0])));
        editFile(file, edit);
    } else if (kind == QLatin1String("padded")) {
        QFile f(file);
        // Grows the file by 1 MiB; resize fills the new bytes with zeros.
        QVERIFY(f.resize(f.size() + 1024 * 1024));
    } else if (kind == QLatin1String("log")) {
        // The file as the program left it, and beside it the log of a copy that a trigger was
        // added to.
        const QString copy = env.path(QStringLiteral("copy.mdb"));
        // A copy gets the trigger in WAL mode, and its log is captured before the close folds it
        // in. That log is written beside the real file under the real file's -wal name, and the
        // copy is removed, so the real file is unchanged but its log holds the trigger.
        QVERIFY(QFile::copy(file, copy));
        const QByteArray wal = editFile(copy, sql, true);
        QVERIFY(!wal.isEmpty());
        // write truncates the target, so the -wal file holds exactly the captured log.
        write(log, wal);
        QVERIFY(QFile::remove(copy));
    } else if (kind == QLatin1String("journal")) {
        // A copy with a trigger caught half way through removing it: its changed pages already
        // in the file, the pages as they were in a journal that no lock holds any more.
        const QString copy = env.path(QStringLiteral("copy.mdb"));
        // The copy first gets the trigger through an ordinary committed change.
        QVERIFY(QFile::copy(file, copy));
        editFile(copy, sql);
        {
            db::Connection c(copy, db::Connection::Mode::ReadWrite);
            c.exec(QStringLiteral("BEGIN IMMEDIATE"));
            c.exec(QStringLiteral("DROP TRIGGER wipe"));
            // sqlite3_db_cacheflush writes the transaction's changed pages into the copy while its
            // journal still holds the pages as they were.
            QCOMPARE(sqlite3_db_cacheflush(c.handle()), SQLITE_OK);
            // QFile::copy does not overwrite an existing file, so the original is removed first.
            QFile::remove(file);
            QVERIFY(QFile::copy(copy, file));
            QVERIFY(
                QFile::copy(copy + QStringLiteral("-journal"), file + QStringLiteral("-journal")));
            // The rollback restores only the copy. The real file keeps the half-written pages and
            // a journal that no connection holds.
            c.exec(QStringLiteral("ROLLBACK"));
        }
        QVERIFY(QFile::remove(copy));
        // Opened as the engine opens any file, it would be rolled back: the trigger returns.
        const QString probe = env.path(QStringLiteral("probe.mdb"));
        QVERIFY(QFile::copy(file, probe));
        QVERIFY(QFile::copy(file + QStringLiteral("-journal"), probe + QStringLiteral("-journal")));
        {
            db::Connection c(probe, db::Connection::Mode::ReadWrite);
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                             "'trigger'"))
                         .toInt(),
                     1);
        }
        QVERIFY(QFile::remove(probe));
    } else if (kind == QLatin1String("random")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A fixed pattern of bytes, the same on every run, written over the whole file.
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        f.write(bytes);
    } else if (kind == QLatin1String("foreign")) {
        // The file is replaced by a new SQLite database holding only an invoices table.
        QFile::remove(file);
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
            d.setDatabaseName(file);
            QVERIFY(d.open());
            QSqlQuery q(d);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE invoices (id INTEGER, amount REAL)")));
            d.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    }
    // The file and everything beside it, byte for byte.
    const auto files = [&env] {
        QMap<QString, QByteArray> out;
        for (const QString &name :
             QDir(env.folder()).entryList({QStringLiteral("patientinfo.mdb*")}, QDir::Files))
            out.insert(name, readAll(env.path(name)));
        return out;
    };
    const auto before = files();

    // Ends the splash at once, so the start-up check runs on the spoiled file.
    Forms::show<frmSplash>()->Timer1_Timer();
    QCOMPARE(msgboxscript::shown().size(), 1);
    const QString text = msgboxscript::shown().first().text;
    // The message must equal refusalAtStart for the fault. It also has to name the folder, the
    // file and that nothing has been changed.
    QCOMPARE(text, frmSplash::refusalAtStart(fault));
    QVERIFY(text.contains(QDir::toNativeSeparators(env.folder())));
    QVERIFY(text.contains(QStringLiteral("over patientinfo.mdb")));
    QVERIFY2(text.contains(QStringLiteral("Nothing has been changed")), qPrintable(text));
    // For these four faults the message also gives the cause and points to File > Restore. For
    // Unfinished the cause is fixed text naming the file that lies beside the database.
    if (db::Fault(fault) == db::Fault::TriggersOrViews || db::Fault(fault) == db::Fault::Altered ||
        db::Fault(fault) == db::Fault::NoAccount || db::Fault(fault) == db::Fault::Unfinished) {
        // The restore's cause (or what lies beside the file), and the way to the backup the file
        // came from.
        const QString cause = db::Fault(fault) == db::Fault::Unfinished
                                  ? QStringLiteral("lies an unfinished change (patientinfo.mdb-")
                                  : db::faultText(db::Fault(fault));
        QVERIFY2(text.contains(cause), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("File > Restore")), qPrintable(text));
    }
    // The refusal is shown as critical, the program ends, and neither the log-in nor the
    // new-account window is loaded.
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Critical);
    QVERIFY(programEnded());
    QVERIFY(!Forms::loaded<frmLogin>());
    QVERIFY(!Forms::loaded<frmnewaccount>());
    // Left exactly as found, a journal or log beside it included, and nothing made beside it;
    // opened again, it is refused again.
    QCOMPARE(files(), before);
    // Opening again has to throw a RuntimeError with the same fault, and must still change no
    // file.
    try {
        db::live();
        QFAIL("opened");
    } catch (const RuntimeError &e) {
        QCOMPARE(int(db::faultOf(e)), fault);
    }
    QCOMPARE(files(), before);
}

// Each row is a schema version below the current one that the program still has to start from.
void tst_login::olderVersionsStillStart_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("before the version number") << 0;
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
}

void tst_login::olderVersionsStillStart()
{
    QFETCH(int, version);
    TestEnv env;
    env.seedAccount(User, Password);
    QStringList older;
    // The bound version decides the selection: versions 0 and 1 drop every index, version 2 only
    // those whose names end in "_name". The escaped underscore matches only an underscore, not any
    // single character.
    for (const auto &r : db::live().select(
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND (? < 2 OR "
                            "name LIKE '%\\_name' ESCAPE '\\')"),
             {version}))
        older.append(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
    // Before the version number a file may lack tables: the migrations make them.
    if (version == 0)
        older << QStringLiteral("DROP TABLE medication") << QStringLiteral("DROP TABLE images");
    // The version is set last, after the drops.
    older.append(QStringLiteral("PRAGMA user_version = %1").arg(version));
    db::close();
    editFile(db::databasePath(), older);

    Forms::show<frmSplash>()->Timer1_Timer();
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(Forms::loaded<frmLogin>());
    press(Forms::loaded<frmLogin>(), User, Password);
    QVERIFY(mdifrmzevra::instance());
    // After the log-in, the migrations have raised the version to schemaVersion() and checkSchema
    // finds no fault.
    QCOMPARE(db::live().scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    QCOMPARE(db::checkSchema(db::live(), db::Unnumbered::Refused), db::SchemaFault::None);
}

// wholeChecks counts the full checks of the database file. A file the program itself closed is
// expected to open with the cheaper check, so the counter stays put.
void tst_login::fileTheProgramLeftTakesTheCheapCheck()
{
    TestEnv env;
    env.seedAccount(User, Password);
    db::close();
    const QString file = db::databasePath();
    // The counter's starting value; each step below compares against it.
    const int whole = db::testing::wholeChecks();

    // As the program closed it: the ordinary start.
    Forms::show<frmSplash>()->Timer1_Timer();
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(Forms::loaded<frmLogin>());
    QCOMPARE(db::testing::wholeChecks(), whole);

    // The same bytes in another file put in its place: checked whole once, then the program's.
    db::close();
    const QString copy = env.path(QStringLiteral("copy.mdb"));
    QVERIFY(QFile::copy(file, copy));
    // The same bytes in a different file trigger one full check on opening, and reopening that
    // file afterwards adds none.
    QVERIFY(platform::safefile::replace(copy, file));
    db::live().handle();
    QCOMPARE(db::testing::wholeChecks(), whole + 1);
    db::close();
    db::live().handle();
    QCOMPARE(db::testing::wholeChecks(), whole + 1);

    // Changed after the program closed it.
    db::close();
    // A change made after the program closed the file triggers a full check.
    editFile(file, {QStringLiteral("INSERT INTO listinsurance VALUES ('Acme')")});
    db::live().handle();
    QCOMPARE(db::testing::wholeChecks(), whole + 2);

    // Held by another copy that runs still: the file it has open, whatever it writes.
    const QByteArray held = readAll(env.path(QStringLiteral("zevra.stamp")));
    QVERIFY(held.contains("held"));
    {
        // Both copies hold the folder's lock, as every copy does from its start.
        QCOMPARE(folderlock::process().tryShared(), folderlock::Result::Taken);
        folderlock::Lock otherCopy(env.folder());
        QCOMPARE(otherCopy.tryShared(), folderlock::Result::Taken);
        db::close();
        QCOMPARE(readAll(env.path(QStringLiteral("zevra.stamp"))), held);
        editFile(file, {QStringLiteral("INSERT INTO listinsurance VALUES ('Acme')")});
        db::live().handle();
        QCOMPARE(db::testing::wholeChecks(), whole + 2);
    }

    // Held open when a copy was cut off: the engine rolls that copy's journal back as after any
    // crash, then the file is checked whole.
    {
        // Captures the file and its journal in the middle of a write transaction, rolls back, then
        // writes the captured bytes back. The result looks like a copy cut off mid-write: changed
        // pages in the file and the old pages in a hot journal.
        db::Connection c(file, db::Connection::Mode::ReadWrite);
        c.exec(QStringLiteral("BEGIN IMMEDIATE"));
        c.exec(QStringLiteral("DELETE FROM listinsurance"));
        QCOMPARE(sqlite3_db_cacheflush(c.handle()), SQLITE_OK);
        const QByteArray journal = readAll(file + QStringLiteral("-journal"));
        const QByteArray cutOff = readAll(file);
        c.exec(QStringLiteral("ROLLBACK"));
        db::close();
        write(file, cutOff);
        write(file + QStringLiteral("-journal"), journal);
    }
    // The stamp is put back as it read while the file was held.
    write(env.path(QStringLiteral("zevra.stamp")), held);
    // Opening rolls the journal back, so both inserted rows return. A full check runs and the
    // journal is gone.
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT count(*) FROM listinsurance")).toInt(), 2);
    QCOMPARE(db::testing::wholeChecks(), whole + 3);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));

    // A stamp the system had not yet written whole at a power cut (it is not synced while a copy
    // holds the file): empty, or cut short, it means the whole check.
    int checks = whole + 3;
    // An empty stamp and the first half of a held stamp each count as torn. For a 40-byte stamp,
    // the first 20 bytes are kept.
    for (const QByteArray &torn : {QByteArray(), held.left(held.size() / 2)}) {
        db::close();
        write(env.path(QStringLiteral("zevra.stamp")), torn);
        db::live().handle();
        QCOMPARE(db::testing::wholeChecks(), ++checks);
    }
}

// Each row gives how the path is spoiled and a phrase the refusal has to contain.
void tst_login::notAFileRefusedAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("an empty file") << "empty"
                                   << "is empty (0 bytes)";
    QTest::newRow("a folder in its place") << "folder"
                                           << "is a folder, not the database file";
    QTest::newRow("a file the program may not read or write")
        << "no permission"
        << "may not read and write the database file";
    // Not a permission the user could give: the disk itself takes no writes.
    QTest::newRow("on a read-only disk") << "read-only disk"
                                         << "The program folder is on a read-only disk or medium";
}

void tst_login::notAFileRefusedAtStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    TestEnv env;
    env.seedAccount(User, Password);
    db::close();
    const QString file = db::databasePath();
    // Removes the database so each kind can put its own thing in its place.
    QFile::remove(file);
    if (kind == QLatin1String("empty")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("folder")) {
        // The "kept" entry lets the end of the test show that nothing inside the folder was
        // touched.
        QVERIFY(QDir().mkdir(file));
        QVERIFY(QDir(file).mkdir(QStringLiteral("kept")));
    } else {
        // Recreates a real database file, and closes it so the next open meets the new mode or the
        // injected failure.
        env.seedAccount(User, Password);
        db::close();
        if (kind == QLatin1String("read-only disk"))
            safefile::testing::failOpen(file, EROFS);
        else
            QVERIFY(QFile::setPermissions(file, QFile::ReadOther | QFile::WriteOther));
    }
    // The bytes before the start, taken only when the path is a regular file.
    const QByteArray before = QFileInfo(file).isFile() ? readAll(file) : QByteArray();
    {
        ObeyFileModes obey;
        Forms::show<frmSplash>()->Timer1_Timer();
    }
    // An empty path clears the injected failure, and the owner's rights come back before the
    // checks read the file.
    safefile::testing::failOpen(QString(), 0);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(msgboxscript::shown().size(), 1);
    const QString text = msgboxscript::shown().first().text;
    QVERIFY2(text.contains(says), qPrintable(text));
    QVERIFY(text.contains(QDir::toNativeSeparators(env.folder())));
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Critical);
    if (kind == QLatin1String("read-only disk"))
        QVERIFY2(!text.contains(QStringLiteral("permission")), qPrintable(text));
    if (kind == QLatin1String("no permission")) {
        // The cause a user can act on: whose file it is, its mode, who runs the program.
        QVERIFY2(text.contains(QStringLiteral("permissions: ------rw-")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Owner: ")), qPrintable(text));
    }
    QVERIFY(programEnded());
    QVERIFY(!Forms::loaded<frmLogin>());
    QVERIFY(!Forms::loaded<frmnewaccount>());
    // Left exactly as it was: no new database written over it or beside it.
    if (kind == QLatin1String("folder"))
        QCOMPARE(QDir(file).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kept")});
    else
        QCOMPARE(readAll(file), before);
    // Only the database itself is left in the folder: no journal, log or new file beside it.
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("patientinfo.mdb*")}),
             QStringList{QStringLiteral("patientinfo.mdb")});
}

// Each row is an SQL expression that rewrites the stored hash in place.
void tst_login::damagedHashIsNeitherRunNorAWrongPassword_data()
{
    QTest::addColumn<QString>("stored");
    // Run, the first would take the log-in hours at full load; the second refuses the right
    // password.
    QTest::newRow("t=4294967295") << "replace(password, 't=2,', 't=4294967295,')";
    QTest::newRow("m=1") << "replace(password, 'm=65536,', 'm=1,')";
    // Within the bounds but not the encoded form to its end: the check would refuse every
    // password.
    QTest::newRow("a line feed after the hash") << "password || char(10)";
    QTest::newRow("a last character that is not canonical base64")
        << "substr(password, 1, length(password) - 1) || 'B'";
}

void tst_login::damagedHashIsNeitherRunNorAWrongPassword()
{
    QFETCH(QString, stored);
    TestEnv env;
    env.seedAccount(User, Password);
    const QString before =
        db::live().scalar(QStringLiteral("SELECT password FROM User_Control")).toString();
    // The expression is spliced into the UPDATE and evaluated by SQLite on the existing value. The
    // check that follows proves it changed something.
    db::live().exec(QStringLiteral("UPDATE User_Control SET password = %1").arg(stored));
    QVERIFY(db::live().scalar(QStringLiteral("SELECT password FROM User_Control")).toString() !=
            before);

    Forms::show<frmSplash>()->Timer1_Timer();
    auto *login = Forms::loaded<frmLogin>();
    QVERIFY(login);
    press(login, User, Password);
    QCOMPARE(msgboxscript::shown().size(), 1);
    const QString text = msgboxscript::shown().first().text;
    // The message starts with fixed text about the damaged account. No failure is counted, the
    // program ends, and no audit row is written.
    QVERIFY2(
        text.startsWith(QStringLiteral("The user account stored in patientinfo.mdb is damaged")),
        qPrintable(text));
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Critical);
    QCOMPARE(session().FailedAttempts, qint16(0));
    QVERIFY(programEnded());
    QVERIFY(!mdifrmzevra::instance());
    QVERIFY(TestEnv::auditEvents().isEmpty());
}

// Each row edits a fresh hash. END appends "to", SALT lengthens the salt by "to", and SALTEND or
// HASHEND replace the last character of the salt or hash. Any other non-empty "from" is text
// replaced by "to"; an empty "from" leaves the hash as it is.
void tst_login::hashBounds_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("usable");
    QTest::newRow("the program's own") << ""
                                       << "" << true;
    // The accepted memory range runs from 8192 to 1048576 KiB, that is 8 MiB to 1 GiB.
    QTest::newRow("8 MiB") << "m=65536,"
                           << "m=8192," << true;
    QTest::newRow("under 8 MiB") << "m=65536,"
                                 << "m=8191," << false;
    QTest::newRow("1 GiB") << "m=65536,"
                           << "m=1048576," << true;
    QTest::newRow("over 1 GiB") << "m=65536,"
                                << "m=1048577," << false;
    // The accepted passes run from 1 to 10, with no leading zero.
    QTest::newRow("one pass") << "t=2,"
                              << "t=1," << true;
    QTest::newRow("ten passes") << "t=2,"
                                << "t=10," << true;
    QTest::newRow("eleven passes") << "t=2,"
                                   << "t=11," << false;
    QTest::newRow("no pass") << "t=2,"
                             << "t=0," << false;
    QTest::newRow("a leading zero") << "t=2,"
                                    << "t=02," << false;
    // Only one lane, this version and argon2id are accepted.
    QTest::newRow("two lanes") << "p=1$"
                               << "p=2$" << false;
    QTest::newRow("another version") << "v=19"
                                     << "v=16" << false;
    QTest::newRow("Argon2i") << "$argon2id$"
                             << "$argon2i$" << false;
    QTest::newRow("a line feed after it") << "END"
                                          << "\n"
                                          << false;
    QTest::newRow("a blank after it") << "END"
                                      << " " << false;
    QTest::newRow("a salt of another length") << "SALT"
                                              << "AAAA" << false;
    QTest::newRow("a last salt character not canonical") << "SALTEND"
                                                         << "B" << false;
    QTest::newRow("a last hash character not canonical") << "HASHEND"
                                                         << "B" << false;
}

void tst_login::hashBounds()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, usable);
    QString stored = passwordhash::hash(Password);
    // The encoded form splits on "$" into six parts, the first one empty. Part 4 is the salt and
    // part 5 the hash.
    const QList<QString> parts = stored.split(QLatin1Char('$'));
    QCOMPARE(parts.size(), 6);
    if (from == QLatin1String("END")) {
        stored += to;
    } else if (from == QLatin1String("SALT")) {
        // Appending four characters changes the salt's length.
        stored.replace(parts[4], parts[4] + to);
    } else if (from == QLatin1String("SALTEND") || from == QLatin1String("HASHEND")) {
        const QString part = parts[from == QLatin1String("SALTEND") ? 4 : 5];
        // chopped(1) drops the last character, and "to" takes its place.
        stored.replace(part, part.chopped(1) + to);
    } else if (!from.isEmpty()) {
        QVERIFY(stored.contains(from));
        stored.replace(from, to);
    }
    // isDamaged holds exactly when the string looks hashed but is not usable.
    QCOMPARE(passwordhash::isUsableHash(stored), usable);
    QCOMPARE(passwordhash::isDamaged(stored), !usable && passwordhash::isHashed(stored));
}

// Costs inside the bounds but unlike the program's own, so the hash is usable but needs a new one.
void tst_login::otherCostIsRehashedAtLogIn_data()
{
    QTest::addColumn<qulonglong>("passes");
    QTest::addColumn<qulonglong>("memoryKiB");
    QTest::newRow("t=3, as a later version writes") << qulonglong(3) << qulonglong(65536);
    QTest::newRow("one pass over 16 MiB") << qulonglong(1) << qulonglong(16384);
}

void tst_login::otherCostIsRehashedAtLogIn()
{
    QFETCH(qulonglong, passes);
    QFETCH(qulonglong, memoryKiB);
    TestEnv env;
    env.seedAccount(User, Password);
    // The hash passes the bounds, yet needsRehash reports it.
    const QString other = hashAtCost(Password, passes, memoryKiB);
    QVERIFY(passwordhash::isUsableHash(other));
    QVERIFY(passwordhash::needsRehash(other));
    db::live().exec(QStringLiteral("UPDATE User_Control SET password = ?"), {other});

    Forms::show<frmSplash>()->Timer1_Timer();
    auto *login = Forms::loaded<frmLogin>();
    QVERIFY(login);
    // A wrong password against the other-cost hash counts as an ordinary failure.
    press(login, User, QStringLiteral("secret-2"));
    QCOMPARE(session().FailedAttempts, qint16(1));
    press(login, User, Password);
    QVERIFY(mdifrmzevra::instance());
    QVERIFY(!programEnded());
    // Hashed anew at the program's own cost; the session holds what is stored.
    const QString stored = servicetables::readAccount()->password;
    // The right password replaced the stored hash with one at the program's own cost that still
    // verifies.
    QVERIFY(stored != other);
    QVERIFY(!passwordhash::needsRehash(stored));
    QVERIFY(passwordhash::verify(stored, Password));
    QCOMPARE(session().EnteredPassword, stored);
}

namespace {
// Counts the paint events a widget gets.
class Paints : public QObject
{
public:
    // Installs this object as an event filter on the widget it watches.
    explicit Paints(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Counts Paint events and returns false, so the widget still handles each one.
        count += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
} // namespace

// The three windows that check a password through the held worker.
void tst_login::windowAnswersWhileThePasswordIsChecked_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("the log-in") << "frmLogin";
    QTest::newRow("the time-out log-in") << "frmtimeoutlogin";
    QTest::newRow("a re-authentication") << "frmaccess";
}

void tst_login::windowAnswersWhileThePasswordIsChecked()
{
    QFETCH(QString, window);
    TestEnv env;
    // A hash of more passes than the program's own: the log-in checks it and hashes anew.
    servicetables::writeAccount({QStringLiteral("U1"), User, QStringLiteral("Administrator"),
                                 hashAtCost(Password, 4, 8 * 1024)});
    // The time-out and re-authentication windows need a session that has already logged in.
    if (window != QLatin1String("frmLogin"))
        QVERIFY(env.login(User, Password));

    // The check is held before it starts, however long it would take; meanwhile the window paints
    // and answers, says that it checks, and takes no second press.
    bool answered = false;
    const auto whileChecking = [&answered](QWidget *w) {
        // The guard releases the hold however the lambda exits, including through a failing check
        // that returns early, so the held check can finish and the press can return.
        const auto release = qScopeGuard([] { platform::worker::testing::hold(false); });
        auto *checking = w->findChild<QLabel *>(QStringLiteral("lblChecking"));
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        auto *password = w->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        QVERIFY(checking && ok && password);
        // While held, the label is shown and the password box is disabled and already emptied.
        QVERIFY(checking->isVisible());
        QVERIFY(!password->isEnabled());
        QVERIFY(password->text().isEmpty());
        Paints paints(checking);
        checking->update();
        // QTRY_VERIFY turns the event loop until a paint arrives or its timeout ends, proving the
        // window repaints during the check.
        QTRY_VERIFY(paints.count > 0);
        const int boxes = msgboxscript::shown().size();
        // A second click and a Return during the check show no new box.
        ok->click();
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(msgboxscript::shown().size(), boxes);
        answered = true;
    };
    const auto typeAndPress = [&](QWidget *w) {
        w->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(User);
        w->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(Password);
        platform::worker::testing::hold(true);
        // Queued before the click, the lambda runs from the event loop the press keeps turning
        // while the worker is held.
        QTimer::singleShot(0, w, [w, &whileChecking] { whileChecking(w); });
        w->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    };

    if (window == QLatin1String("frmLogin")) {
        typeAndPress(Forms::show<frmLogin>());
        QVERIFY(answered);
        QVERIFY(mdifrmzevra::instance());
        QVERIFY(!passwordhash::needsRehash(session().StoredPassword));
        QCOMPARE(servicetables::readAccount()->password, session().StoredPassword);
        QVERIFY(!Forms::loaded<frmLogin>()->lblChecking->isVisible());
    } else {
        // typeAndPress is handed to whenModal, since ask and lockAndAsk open their window and wait
        // for it.
        whenModal(typeAndPress);
        const bool passed = window == QLatin1String("frmaccess")
                                ? frmaccess::ask()
                                : (frmtimeoutlogin::lockAndAsk(), frmtimeoutlogin::LoginSucceeded);
        QVERIFY(answered);
        QVERIFY(passed);
    }
    // The password was right, so no failure was counted in any window.
    QCOMPARE(session().FailedAttempts, qint16(0));
}

QTEST_MAIN(tst_login)
#include "tst_login.moc"
