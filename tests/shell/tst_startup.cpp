/*
 * Tests the start of the program, driven by calling the splash form's timer handler directly. A
 * folder lock that cannot be taken ends the start with one critical message and leaves the data
 * and any interrupted restore as they were. While another copy holds the folder exclusively, the
 * splash waits, then creates the database and goes on to account creation. The same executable
 * also serves as the second copy: main hands runChild to testMainOrChild, and
 * twoCopiesStartedTogetherOnANewFolder runs it as child processes through an environment variable.
 * Leftover photo staging files are cleared at start.
 */
#include "support/filemodes.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "services/folderlock.h"
#include "services/mainmodule.h"
#include "shell/frmlogin.h"
#include "shell/frmnewaccount.h"
#include "shell/frmsplash.h"
#include "shell/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstdio>

using namespace platform;

namespace {
// A second copy of the program played by this test program itself: it starts on the folder the
// variable names, as the splash does, and prints what it found.
const char *const ChildFolder = "ZEVRA_TEST_START_FOLDER";

// Child-process body: retries prepareStart every 20 ms until the folder is ready or the lock
// fails, then prints one result. The result is "started", the lock or file problem, an account
// found in what should be a new database, or a RuntimeError's text. It always returns 0, so the
// parent judges the run by the printed text alone.
int runChild(const QString &folder)
{
    setProgramFolder(folder);
    backup::StartResult start = backup::prepareStart();
    // The loop has no limit of its own; the parent's 60-second wait bounds it.
    while (start.ready == false && start.lockError == 0) {
        QThread::msleep(20);
        start = backup::prepareStart();
    }
    QString result = QStringLiteral("started");
    if (start.lockError != 0)
        result = frmSplash::lockProblemAtStart(start.lockError);
    else if (const QString problem = frmSplash::fileProblemAtStart(); !problem.isEmpty())
        result = problem;
    else {
        try {
            // On a new folder no account may exist; a true return becomes an output the parent
            // counts as a failure.
            if (mainmodule::LoadUserCredentials())
                result = QStringLiteral("an account in a new database");
        } catch (const RuntimeError &e) {
            result = QString::fromUtf8(e.what());
        }
    }
    // Written without a newline, so the parent can compare the whole output exactly with
    // "started".
    std::fputs(qPrintable(result), stdout);
    return 0;
}

// Returns an empty array when the file is missing or cannot be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first. A failed QVERIFY here records the failure and returns from
// this helper only.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class tst_startup : public QObject
{
    Q_OBJECT
private slots:
    void lockThatCannotBeTakenEndsTheStart_data();
    void lockThatCannotBeTakenEndsTheStart();
    void firstStartWaitsForTheOther();
    void twoCopiesStartedTogetherOnANewFolder();
    void cutOffPictureSavesClearedAtStart_data();
    void cutOffPictureSavesClearedAtStart();
};

void tst_startup::lockThatCannotBeTakenEndsTheStart_data()
{
    // kind selects how the lock is made impossible to take; says is text the single message must
    // contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("a link") << "link"
                            << "zevra.lock in the program folder is a link to ";
    QTest::newRow("a folder") << "folder"
                              << "zevra.lock in the program folder is a folder";
    // Left by a run under another user (say, with sudo): the owner and mode tell whose it is.
    QTest::newRow("a file the program may not open")
        << "no permission"
        << "The program may not open its lock file (Permission denied)";
    QTest::newRow("an immutable file") << "immutable"
                                       << "marked as not to be changed (immutable)";
    QTest::newRow("a folder the program may not write")
        << "folder not writable"
        << "The program may not make its lock file in the program folder";
    QTest::newRow("a read-only disk") << "read-only disk"
                                      << "The program folder is on a read-only disk or medium";
}

void tst_startup::lockThatCannotBeTakenEndsTheStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    TestEnv env;
    // An account is seeded, so a start that went on would reach the login form, which the checks
    // rule out.
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    // The test's own database connection is closed, so the start meets the folder as a new process
    // would.
    db::close();
    const QString lock = env.path(folderlock::fileName());
    // A restore was cut off after its commit mark: nothing may run on the folder without
    // finishing it, and nothing may finish it without the lock.
    const QStringList restoreLeft{QStringLiteral("patientinfo.mdb.restore-commit~"),
                                  QStringLiteral("patientinfo.mdb.restore.part~")};
    for (const QString &name : restoreLeft)
        write(env.path(name), "left by a restore");
    // The database bytes are kept to show afterwards that the failed start changed nothing.
    const QByteArray database = readAll(db::databasePath());
    QTemporaryDir elsewhere;
    if (kind == QLatin1String("link")) {
        // The lock path becomes a link to a name that does not exist.
        QVERIFY(QFile::link(QDir(elsewhere.path()).filePath(QStringLiteral("x")), lock));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(lock));
    } else if (kind == QLatin1String("no permission")) {
        write(lock, QByteArray());
        // The mode is removed entirely, which matches the expected "permissions: ---------".
        QVERIFY(QFile::setPermissions(lock, {}));
    } else if (kind == QLatin1String("immutable")) {
        write(lock, QByteArray());
        // The file exists, but every open of it is made to fail with EPERM.
        safefile::testing::failOpen(lock, EPERM);
    } else if (kind == QLatin1String("read-only disk")) {
        // The open fails with EROFS without any lock file existing.
        safefile::testing::failOpen(lock, EROFS);
    } else {
        // The remaining kind, "folder not writable": owner read and search only, giving the
        // expected "r-x------".
        QVERIFY(QFile::setPermissions(env.folder(), QFile::ReadOwner | QFile::ExeOwner));
    }
    {
        ObeyFileModes obey;
        // The timer handler is called directly, so the start runs at once.
        Forms::show<frmSplash>()->Timer1_Timer();
    }
    // Clears the injected open failure, so later opens in this process behave normally.
    safefile::testing::failOpen(QString(), 0);
    // Owner write on the folder is restored, since removing its entries needs it.
    QFile::setPermissions(env.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(msgboxscript::shown().size(), 1);
    const QString text = msgboxscript::shown().first().text;
    QVERIFY2(text.contains(says), qPrintable(text));
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Critical);
    if (kind == QLatin1String("no permission") || kind == QLatin1String("folder not writable")) {
        // What to tell the computer's administrator: whose it is, its mode, who runs the program.
        QVERIFY2(text.contains(QStringLiteral("Owner: ")), qPrintable(text));
        QVERIFY2(text.contains(kind == QLatin1String("no permission")
                                   ? QStringLiteral("permissions: ---------")
                                   : QStringLiteral("permissions: r-x------")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("The program runs as: ")), qPrintable(text));
    }
    if (kind == QLatin1String("read-only disk"))
        QVERIFY2(text.contains(QStringLiteral("Copy the whole program folder to a writable disk")),
                 qPrintable(text));
    else
        QVERIFY2(text.contains(QDir::toNativeSeparators(
                     kind == QLatin1String("folder not writable") ? env.folder() : lock)),
                 qPrintable(text));
    // The program ends: no log-in, the data and what the restore left exactly as they were.
    QVERIFY(programEnded());
    QVERIFY(!Forms::loaded<frmLogin>());
    QVERIFY(!Forms::loaded<frmnewaccount>());
    QCOMPARE(readAll(db::databasePath()), database);
    for (const QString &name : restoreLeft)
        QCOMPARE(readAll(env.path(name)), QByteArray("left by a restore"));
    // The lock gets owner read and write back.
    QFile::setPermissions(lock, QFile::ReadOwner | QFile::WriteOwner);
}

void tst_startup::firstStartWaitsForTheOther()
{
    // Another copy is making the database of a new folder: it holds the folder alone.
    TestEnv env;
    // The database is closed and deleted, so the folder looks new; the exclusive lock then stands
    // for a copy in the middle of making it.
    db::close();
    QVERIFY(QFile::remove(db::databasePath()));
    folderlock::Lock otherCopy(env.folder());
    QCOMPARE(otherCopy.tryExclusive(), folderlock::Result::Taken);

    auto *splash = Forms::show<frmSplash>();
    // With the lock held, the splash stays loaded, shows the waiting text and makes no database.
    splash->Timer1_Timer();
    QCOMPARE(Forms::loaded<frmSplash>(), splash);
    QVERIFY(splash->lblWaiting->isVisible());
    QVERIFY2(splash->lblWaiting->text().contains(
                 QStringLiteral("is making the database in this program folder")),
             qPrintable(splash->lblWaiting->text()));
    QVERIFY(!QFileInfo::exists(db::databasePath()));

    // It has made it and runs on: this copy goes on to create the account.
    otherCopy.release();
    // After the release, QTRY_VERIFY runs the event loop until account creation appears, so the
    // splash must try again on its own.
    QTRY_VERIFY(Forms::loaded<frmnewaccount>());
    QVERIFY(msgboxscript::shown().isEmpty());
    QVERIFY(!programEnded());
    // Made whole under the lock and renamed in: nothing of the making is left beside it.
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("patientinfo.mdb*")}, QDir::Files),
             QStringList{QStringLiteral("patientinfo.mdb")});
    // The new database carries the current schema version.
    QCOMPARE(db::live().scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
}

void tst_startup::twoCopiesStartedTogetherOnANewFolder()
{
    // Two copies of the program started at the same moment on a new folder, several times: each
    // finds a usable new database, never one half made by the other.
    for (int round = 0; round < 6; ++round) {
        // Each round gets a fresh temporary folder, whose path reaches both children through the
        // variable that makes them run runChild.
        QTemporaryDir folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ChildFolder), folder.path());
        QProcess copies[2];
        for (QProcess &copy : copies) {
            copy.setProcessEnvironment(environment);
            copy.start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess &copy : copies) {
            // Both copies must end within 60 seconds, exit 0 and print exactly "started".
            QVERIFY(copy.waitForFinished(60000));
            QCOMPARE(copy.exitCode(), 0);
            QCOMPARE(QString::fromLocal8Bit(copy.readAllStandardOutput()),
                     QStringLiteral("started"));
        }
    }
}

void tst_startup::cutOffPictureSavesClearedAtStart_data()
{
    QTest::addColumn<bool>("otherCopyRuns");
    QTest::newRow("alone on the folder") << false;
    QTest::newRow("another copy runs on the folder") << true;
}

void tst_startup::cutOffPictureSavesClearedAtStart()
{
    QFETCH(bool, otherCopyRuns);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    db::close();
    // Two photo saves were killed before their rename; one save runs in another copy.
    const QDir images(env.path(QStringLiteral("images")));
    QVERIFY(images.mkpath(QStringLiteral(".")));
    // Two staging files stand for saves killed before their rename; 1.bmp is a finished photo that
    // must survive untouched.
    const QStringList killed{safefile::stagingName(), safefile::stagingName()};
    for (const QString &name : killed)
        write(images.filePath(name), QByteArray(5000, 'p'));
    write(images.filePath(QStringLiteral("1.bmp")), "a photo");
    // The lock and pending save exist in both rows, but are taken and opened only when another
    // copy runs.
    folderlock::Lock otherCopy(env.folder());
    safefile::PendingFile running(images.filePath(QStringLiteral("2.bmp")));
    if (otherCopyRuns) {
        QCOMPARE(otherCopy.tryShared(), folderlock::Result::Taken);
        QVERIFY(running.open());
        running.file().write("being saved");
    }

    // The login form shows the start went through, and no message was shown.
    Forms::show<frmSplash>()->Timer1_Timer();
    QVERIFY(Forms::loaded<frmLogin>());
    QVERIFY(msgboxscript::shown().isEmpty());
    // Hidden is included, so staging files are listed even if the system counts them as hidden.
    QStringList left = images.entryList(QDir::Files | QDir::Hidden);
    QStringList expected{QStringLiteral("1.bmp")};
    if (otherCopyRuns) {
        // The killed stagings are gone even while another copy runs; only the open save's staging
        // file remains.
        expected.prepend(QFileInfo(running.file().fileName()).fileName());
        QCOMPARE(left, expected);
        // Committing renames the surviving staging file to 2.bmp.
        QVERIFY(running.commit());
        expected = QStringList{QStringLiteral("1.bmp"), QStringLiteral("2.bmp")};
        left = images.entryList(QDir::Files | QDir::Hidden);
    }
    QCOMPARE(left, expected);
    QCOMPARE(readAll(images.filePath(QStringLiteral("1.bmp"))), QByteArray("a photo"));
}

int main(int argc, char **argv)
{
    // ChildFolder and runChild are passed on, so this executable can run as either the test or the
    // child copy.
    return testMainOrChild<tst_startup>(argc, argv, ChildFolder, runChild);
}

#include "tst_startup.moc"
