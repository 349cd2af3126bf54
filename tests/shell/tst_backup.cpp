#include "support/filemodes.h"
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/heldfolder.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/worker.h"
#include "services/folderlock.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "shell/backup.h"
#include "shell/backupmessage.h"
#include "shell/backupset.h"
#include "shell/frmbackup.h"
#include "shell/frmlogin.h"
#include "shell/frmquicktool.h"
#include "shell/frmrestore.h"
#include "shell/frmsplash.h"
#include "shell/jobprogress.h"
#include "shell/mdifrmzevra.h"
#include "shell/restore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sodium.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

Q_DECLARE_METATYPE(backup::RestoreStep)

namespace {

const QDate Day(2026, 12, 13);
// What the restore says of a copy whose set keeps no list of its pictures.
const QString NoRecord = QStringLiteral(
    "The backup folder has no record of the pictures this copy was made with that the program "
    "can use (the copy was made by an earlier version of the program, the folder was copied "
    "without its hidden files, or the record was changed). The pictures restored are the backup "
    "folder's, which may be newer than the copy.");

// A window that holds patient data, as the record windows will.
class frmdatawindow : public Form
{
public:
    frmdatawindow()
    {
        setObjectName(QStringLiteral("frmdatawindow"));
        setKind(Kind::Child);
    }
    static inline bool refuseClose = false;

protected:
    bool Form_QueryUnload() override { return refuseClose; }
};

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void addPatients(int from, int count)
{
    db::Transaction t(db::live());
    for (int id = from; id < from + count; ++id)
        db::live().exec(
            QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname, address)"
                           " VALUES (?, ?, ?, ?)"),
            {id, QStringLiteral("Name %1").arg(id), QStringLiteral("O'Brien"),
             QStringLiteral("%1 Long Road, Springfield").arg(id)});
    t.commit();
}

// The program folder's data: patients, audit rows, words, pictures (one in a sub-folder, names
// with blanks) and a received file.
void seed(const TestEnv &env)
{
    addPatients(1, 30);
    db::live().exec(QStringLiteral("INSERT INTO autocomplete_dictionary (word) VALUES ('asthma')"));
    db::live().exec(
        QStringLiteral("INSERT INTO log_viewer VALUES ('Dr. Asha', 'login', '2026-12-01', "
                       "'09:00:00')"));
    write(env.path(QStringLiteral("images/1.bmp")), QByteArray(70000, 'a'));
    write(env.path(QStringLiteral("images/2 chest x ray.bmp")), QByteArray(1234, 'b'));
    write(env.path(QStringLiteral("images/old scans/3.bmp")), QByteArray(10, 'c'));
    write(env.path(QStringLiteral("telecon/report one.pdf")), "report");
}

// Every row of every table, and every file of the two folders with its hash.
QMap<QString, QString> snapshot(const TestEnv &env)
{
    QMap<QString, QString> out;
    const auto tables =
        db::live().select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    for (const auto &t : tables) {
        QStringList rows;
        for (const auto &r : TestEnv::rows(t[0].toString())) {
            QStringList cells;
            for (const QVariant &v : r)
                cells.append(v.toString());
            rows.append(cells.join(QLatin1Char('|')));
        }
        out.insert(QStringLiteral("table ") + t[0].toString(), rows.join(QLatin1Char('\n')));
    }
    for (const char *folder : {"images", "telecon"}) {
        const QDir root(env.path(QLatin1String(folder)));
        std::function<void(const QString &)> walk = [&](const QString &dir) {
            for (const QFileInfo &fi :
                 QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                if (fi.isDir())
                    walk(fi.filePath());
                else
                    out.insert(
                        QLatin1String(folder) + QLatin1Char('/') +
                            root.relativeFilePath(fi.filePath()),
                        QCryptographicHash::hash(read(fi.filePath()), QCryptographicHash::Sha256)
                            .toHex());
            }
        };
        walk(root.path());
    }
    return out;
}

void runSql(const QString &file, const QStringList &statements)
{
    const QString name = QStringLiteral("tst-edit");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(file);
        QVERIFY(c.open());
        QSqlQuery q(c);
        for (const QString &s : statements)
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Chooses a file in the restore window's file list as a user clicks it.
void chooseFile(frmrestore *w, const QString &name)
{
    QFileSystemModel *files = w->fileModel();
    const QModelIndex root = w->File1->rootIndex();
    QTRY_VERIFY(files->rowCount(root) > 0);
    QModelIndex hit;
    QTRY_VERIFY([&] {
        for (int i = 0; i < files->rowCount(root); ++i)
            if (files->fileName(files->index(i, 0, root)) == name)
                hit = files->index(i, 0, root);
        return hit.isValid();
    }());
    w->File1->setCurrentIndex(hit);
    QCOMPARE(w->File1FileName(), name);
}

QStringList texts()
{
    QStringList out;
    for (const auto &b : msgboxscript::shown())
        out.append(b.text);
    return out;
}

QString copyIn(const QString &chosen, const QDate &day)
{
    return QDir(backup::backupFolder(chosen)).filePath(backup::databaseCopyName(day));
}

void addPatient(qint64 id, const QString &name, const QString &photo)
{
    db::live().exec(
        QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname, photofile) "
                       "VALUES (?, ?, 'Okafor', ?)"),
        {id, name, photo});
}

// Presses the window's Backup or Restore button and waits until what it started off the window's
// thread is done and told.
template <class Window> void press(Window *w)
{
    w->Command1->click();
    if (WorkerJob *job = w->job())
        job->wait();
}

// Restored through the window as a user does; the message shown after the question.
QString restoreFromWindow(const QString &file)
{
    msgboxscript::clear();
    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(QFileInfo(file).absolutePath());
    chooseFile(w, QFileInfo(file).fileName());
    press(w);
    return texts().value(1);
}

// How many files of a folder, hidden ones and those in sub-folders included, hold these bytes.
int copiesOf(const QString &folder, const QByteArray &bytes)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        n += read(it.next()) == bytes ? 1 : 0;
    return n;
}

// Every entry under `folder` (a link as its target's name, never followed) with its bytes' hash:
// what a test compares to show that nothing there changed.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        out.insert(QDir(folder).relativeFilePath(fi.filePath()),
                   fi.isSymLink() ? "link to " + fi.symLinkTarget().toUtf8()
                   : fi.isDir()   ? QByteArray("folder")
                   // A sparse file of a crafted set is told by its size: it is not read whole.
                   : fi.isFile() && fi.size() > (qint64(1) << 30)
                       ? "a file of " + QByteArray::number(fi.size()) + " bytes"
                   : fi.isFile()
                       ? QCryptographicHash::hash(read(fi.filePath()), QCryptographicHash::Sha256)
                       : QByteArray("other"));
    }
    return out;
}

// A file under a name given as the file system's bytes, which need not be UTF-8.
void writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    QFile f;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QVERIFY(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readRaw(const QByteArray &path)
{
    QFile f;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? f.readAll()
                                                                                    : QByteArray();
}

// What a restore may leave behind: staged names beside the database, set-aside files in images/.
QStringList restoreLeftovers(const TestEnv &env)
{
    const auto hidden = QDir::AllEntries | QDir::Hidden;
    return QDir(env.folder()).entryList({QStringLiteral("*~*")}, hidden) +
           QDir(env.path(QStringLiteral("images")))
               .entryList({QStringLiteral(".restore*")}, hidden);
}
} // namespace

class tst_backup : public QObject
{
    Q_OBJECT
private slots:
    void backupSetNames_data();
    void backupSetNames();
    void roundTrip();
    void backupWhileAnotherConnectionWrites();
    void backupWhileAnotherCopyKeepsSaving();
    void refusedRestoreChangesNothing_data();
    void refusedRestoreChangesNothing();
    void restoreAccepts_data();
    void restoreAccepts();
    void interruptedRestoreAtNextStart_data();
    void interruptedRestoreAtNextStart();
    void folderThatCannotBeRenamed_data();
    void folderThatCannotBeRenamed();
    void startWaitsForAnotherCopysRestore();
    void failedBackupKeepsTheEarlierSet();
    void longestNamesBackedUpAndRestored();
    void eachDatedCopyWithItsPictures();
    void setOfAnEarlierVersion();
    void backupCutOffWhilePlacingPictures();
    void copyWithoutItsMark_data();
    void copyWithoutItsMark();
    void craftedSetChangesNothingOutside_data();
    void craftedSetChangesNothingOutside();
    void setSwappedForALinkDuringBackup();
    void fileInTheWayNamedWhereTheUserFindsIt();
    void unconfirmedWritesAreNoSuccess();
    void lostMirrorKeepsEarlierPictures_data();
    void lostMirrorKeepsEarlierPictures();
    void namesNotInUtf8BackedUpAndRestored();
    void driveTakenOutAfterListing();
    void backupOfUnreadableFolderFails_data();
    void backupOfUnreadableFolderFails();
    void createdFilesArePrivate();
    void anotherCopysRestoreIsSeen();
    void restoreWindowAsksFirst();
    void folderListStillOnceReached_data();
    void folderListStillOnceReached();
    void reminderTick_data();
    void reminderTick();
    void windowAnswersWhileItCopies_data();
    void windowAnswersWhileItCopies();
};

void tst_backup::backupSetNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("file");
    QTest::newRow("drive root") << "/" << Day << "/backup zevra/backup12-13-2026 .zevra";
    QTest::newRow("folder") << "/data" << QDate(2027, 1, 5)
                            << "/data/backup zevra/backup01-05-2027 .zevra";
    QTest::newRow("folder with blanks")
        << "/my data/x y" << Day << "/my data/x y/backup zevra/backup12-13-2026 .zevra";
}

void tst_backup::backupSetNames()
{
    QFETCH(QString, chosen);
    QFETCH(QDate, day);
    QFETCH(QString, file);
    QCOMPARE(QDir(backup::backupFolder(chosen)).filePath(backup::databaseCopyName(day)), file);
}

void tst_backup::roundTrip()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    // Both windows open from the File menu.
    const auto menuItem = [main](const char *name) {
        auto *item = main->findChild<QAction *>(QLatin1String(name));
        return item && item->isEnabled() ? item : nullptr;
    };
    QVERIFY(menuItem("mnubackup1") && menuItem("mnurestore"));
    seed(env);
    QTemporaryDir target;
    const QString chosen = QDir(target.path()).filePath(QStringLiteral("my backups"));
    QDir().mkpath(chosen);
    const QString set = QDir(chosen).filePath(QStringLiteral("backup zevra"));

    const auto backupFromWindow = [&](const QDate &day) {
        pinNow(QDateTime(day, QTime(10, 0)));
        msgboxscript::clear();
        menuItem("mnubackup1")->trigger();
        auto *w = Forms::loaded<frmbackup>();
        QVERIFY(w && w->isVisible());
        w->setDir1Path(chosen);
        QCOMPARE(w->Dir1Path(), chosen);
        press(w);
        QCOMPARE(texts(), QStringList{QStringLiteral("Backup was successful and saved")});
        QVERIFY(!Forms::loaded<frmbackup>());
    };

    backupFromWindow(Day);
    if (QTest::currentTestFailed())
        return;
    // A second backup the same day replaces the day's copy; another day adds one beside it.
    addPatients(100, 5);
    write(env.path(QStringLiteral("images/1.bmp")), QByteArray(80000, 'A'));
    backupFromWindow(Day);
    // Nothing staged stays behind once the changed picture is in place.
    const QStringList sameDay = QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(sameDay, (QStringList{QStringLiteral("backup12-13-2026 .zevra"),
                                   QStringLiteral("images"), QStringLiteral("telecon")}));
    const QMap<QString, QString> saved = snapshot(env);
    backupFromWindow(Day.addDays(1));
    QCOMPARE(QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("backup12-13-2026 .zevra"),
                          QStringLiteral("backup12-14-2026 .zevra"), QStringLiteral("images"),
                          QStringLiteral("telecon")}));
    QCOMPARE(read(QDir(set).filePath(QStringLiteral("images/1.bmp"))), QByteArray(80000, 'A'));

    // The data change after the backup; a patient window stays open on the old data.
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    db::live().exec(
        QStringLiteral("INSERT INTO autocomplete_dictionary (word) VALUES ('only-new')"));
    mainmodule::FillWordLists();
    QFile::remove(env.path(QStringLiteral("images/2 chest x ray.bmp")));
    write(env.path(QStringLiteral("images/1.bmp")), "overwritten");
    write(env.path(QStringLiteral("images/added later.bmp")), "not the copy's");
    write(env.path(QStringLiteral("telecon/received later.pdf")), "kept");
    Forms::show<frmdatawindow>();

    msgboxscript::clear();
    menuItem("mnurestore")->trigger();
    auto *w = Forms::loaded<frmrestore>();
    QVERIFY(w && w->isVisible());
    w->setDir1Path(set);
    chooseFile(w, QStringLiteral("backup12-13-2026 .zevra"));
    press(w);
    QCOMPARE(texts(),
             (QStringList{QStringLiteral("Restore operation will erase all data in currently used "
                                         "database, Do you still want to proceed?"),
                          QStringLiteral("Data restored successfully")}));
    QVERIFY(!Forms::loaded<frmrestore>());
    QVERIFY(!Forms::loaded<frmdatawindow>());

    // The restored data come back, images with the copy's pictures alone; a received file the
    // backup never had stays (telecon merges).
    QMap<QString, QString> now = snapshot(env);
    QCOMPARE(now.take(QStringLiteral("telecon/received later.pdf")).isEmpty(), false);
    QCOMPARE(now, saved);
    QCOMPARE(session().AcGeneral->GetList(), QStringList{QStringLiteral("asthma")});
    // The summary panel counts the restored patients.
    auto *panel = Forms::loaded<frmquicktool>();
    QVERIFY(panel);
    QCOMPARE(panel->Text1->text(), QStringLiteral("35"));
    // The program goes on writing to the restored file.
    mainmodule::AppendAuditRow(QStringLiteral("Dr. Asha"), QStringLiteral("logout"));
    QCOMPARE(TestEnv::auditEvents().last(), QStringLiteral("Dr. Asha|logout"));
}

void tst_backup::backupWhileAnotherConnectionWrites()
{
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    addPatients(1, 20000);
    const QString dbPath = db::databasePath();
    QSemaphore inTheMiddle;
    // Another connection rewrites every patient's address in one transaction. Its page cache is
    // tiny, so the uncommitted pages spill into the file while it holds the transaction open,
    // until the backup has begun: held at its first safe point, then let go.
    worker::testing::hold(true);
    const auto letGo = qScopeGuard([] { worker::testing::hold(false); });
    std::thread writer([&] {
        const QString name = QStringLiteral("tst-writer");
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            c.setDatabaseName(dbPath);
            if (c.open()) {
                QSqlQuery q(c);
                q.exec(QStringLiteral("PRAGMA cache_size = 5"));
                c.transaction();
                q.exec(QStringLiteral("UPDATE generalinfo SET address = 'rewritten'"));
                inTheMiddle.release();
                worker::testing::waitUntilHeld();
                worker::testing::hold(false);
                c.commit();
                q.finish();
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    inTheMiddle.acquire();
    QTemporaryDir target;
    Progress progress;
    const backup::Outcome outcome = backup::makeBackup(target.path(), Day, {}, &progress);
    writer.join();
    QVERIFY2(outcome.ok(), qPrintable(outcome.failures.join(QLatin1Char('\n'))));

    const QString copy =
        QDir(backup::backupFolder(target.path())).filePath(backup::databaseCopyName(Day));
    QCOMPARE(backup::checkDatabaseFile(copy), backup::Refusal::None);
    // One moment of the database: all addresses as before, or all rewritten.
    const QString name = QStringLiteral("tst-copy");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(copy);
        QVERIFY(c.open());
        QSqlQuery q(c);
        QVERIFY(
            q.exec(QStringLiteral("SELECT sum(address = patientId || ' Long Road, Springfield'), "
                                  "sum(address = 'rewritten') FROM generalinfo")));
        QVERIFY(q.next());
        const QPair<int, int> rows(q.value(0).toInt(), q.value(1).toInt());
        q.finish();
        c.close();
        QVERIFY2(rows == qMakePair(20000, 0) || rows == qMakePair(0, 20000),
                 qPrintable(QStringLiteral("%1 old, %2 new").arg(rows.first).arg(rows.second)));
    }
    QSqlDatabase::removeDatabase(name);
}

void tst_backup::refusedRestoreChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("message");
    const auto refusal = [](backup::Refusal r) { return backup::refusalText(r); };
    const auto row = [](const char *name, const char *kind, const QStringList &sql,
                        const QString &message) {
        QTest::newRow(name) << QString::fromLatin1(kind) << sql << message;
    };
    const QString altered = refusal(backup::Refusal::Altered);
    const QString noAccount = refusal(backup::Refusal::NoAccount);
    // A terabyte that is no database: refused from its header, or it would be copied first.
    row("not SQLite, a terabyte long", "huge text", {}, refusal(backup::Refusal::NotDatabase));
    row("empty file", "empty", {}, refusal(backup::Refusal::NotDatabase));
    row("truncated copy", "truncated", {}, refusal(backup::Refusal::Damaged));
    row("with a trigger", "sql",
        {"CREATE TRIGGER wipe AFTER INSERT ON log_viewer BEGIN DELETE FROM generalinfo; END"},
        refusal(backup::Refusal::TriggersOrViews));
    row("with a view", "sql", {"CREATE VIEW names AS SELECT firstname FROM generalinfo"},
        refusal(backup::Refusal::TriggersOrViews));
    row("another program's database", "foreign", {}, refusal(backup::Refusal::Foreign));
    row("an extra table", "sql", {"CREATE TABLE invoices (id INTEGER, amount REAL)"}, altered);
    row("a missing table", "sql", {"DROP TABLE listinsurance"}, altered);
    row("an extra column", "sql", {"ALTER TABLE listinsurance ADD COLUMN notes TEXT"}, altered);
    row("another column type", "sql",
        {"DROP TABLE listinsurance", "CREATE TABLE listinsurance (name BLOB)"}, altered);
    row("a table without its columns", "sql",
        {"DROP TABLE generalinfo", "CREATE TABLE generalinfo (id INTEGER, name TEXT)"}, altered);
    row("CHECK(0) on the audit log", "sql",
        {"DROP TABLE log_viewer", "CREATE TABLE log_viewer (username TEXT, event TEXT, "
                                  "eventdate TEXT, eventtime TEXT, CHECK(0))"},
        altered);
    // Changed by hand over rows the index already holds: refused as altered before the
    // integrity check evaluates the new expression on every row.
    row("an index expression written by hand", "sql",
        {"PRAGMA writable_schema = ON",
         "UPDATE sqlite_master SET sql = replace(sql, '(patientId,', '(-patientId,') "
         "WHERE name = 'generalinfo_by_number'"},
        altered);
    row("a word table WITHOUT ROWID", "sql",
        {"DROP TABLE autocomplete_dictionary",
         "CREATE TABLE autocomplete_dictionary (word TEXT PRIMARY KEY) WITHOUT ROWID"},
        altered);
    row("an index the program does not make", "sql",
        {"CREATE INDEX mine ON generalinfo (lower(firstname))"}, altered);
    row("no account row", "sql", {"DELETE FROM User_Control"}, noAccount);
    row("two account rows", "sql",
        {"INSERT INTO User_Control SELECT 'U2', 'stranger', usertype, password FROM User_Control"},
        noAccount);
    row("an account without a password", "sql", {"UPDATE User_Control SET password = ''"},
        noAccount);
    row("a clear-text password nobody can type", "sql",
        {"UPDATE User_Control SET password = 'abc'"}, noAccount);
    // SQLite's own names are skipped by their exact names only: a "sqlite_" prefix made through
    // writable_schema hides nothing.
    const QString hidden = QStringLiteral(
        "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES ('%1', '%2', "
        "'%3', 0, '%4')");
    row("a trigger named like SQLite's own", "sql",
        {"PRAGMA writable_schema = ON",
         hidden.arg("trigger", "sqlite_t", "log_viewer",
                    "CREATE TRIGGER sqlite_t AFTER INSERT ON log_viewer BEGIN DELETE FROM "
                    "generalinfo; END")},
        refusal(backup::Refusal::TriggersOrViews));
    row("a view named like SQLite's own", "sql",
        {"PRAGMA writable_schema = ON",
         hidden.arg("view", "sqlite_v", "sqlite_v",
                    "CREATE VIEW sqlite_v AS SELECT firstname FROM generalinfo")},
        refusal(backup::Refusal::TriggersOrViews));
    // Hashes of another cost: run, the first would hang the log-in, the second refuse everyone.
    row("a password hash that takes for ever", "sql",
        {"UPDATE User_Control SET password = replace(password, 't=2,', 't=4294967295,')"},
        noAccount);
    row("a password hash with 1 KiB of memory", "sql",
        {"UPDATE User_Control SET password = replace(password, 'm=65536,', 'm=1,')"}, noAccount);
    // Within the bounds, but not the encoded form to its end: nobody could log in.
    row("a password hash ending in a line feed", "sql",
        {"UPDATE User_Control SET password = password || char(10)"}, noAccount);
    row("a password hash whose last character is not canonical", "sql",
        {"UPDATE User_Control SET password = substr(password, 1, length(password) - 1) || 'B'"},
        noAccount);
    row("user_version 99", "sql", {"PRAGMA user_version = 99"}, refusal(backup::Refusal::Newer));
    row("another copy of the program runs on the folder", "other copy", {},
        refusal(backup::Refusal::InUse));
    row("a data window will not close", "window", {},
        "A window with unsaved data stayed open. Nothing was restored; the current data are "
        "unchanged.");
}

void tst_backup::refusedRestoreChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, sql);
    QFETCH(QString, message);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QString set = backup::backupFolder(target.path());
    const QString file = QDir(set).filePath(backup::databaseCopyName(Day));
    write(QDir(set).filePath(QStringLiteral("images/1.bmp")), "from the backup");

    if (kind == QLatin1String("huge text")) {
        write(file, "Dear colleague,\nthe notes you asked for.\n");
        QFile f(file);
        QVERIFY(f.resize(qint64(1) << 40));
    } else if (kind == QLatin1String("empty")) {
        write(file, QByteArray());
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray whole = read(file);
        write(file, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("sql")) {
        runSql(file, sql);
    } else if (kind == QLatin1String("foreign")) {
        QFile::remove(file);
        runSql(file, {QStringLiteral("CREATE TABLE invoices (id INTEGER, amount REAL)"),
                      QStringLiteral("INSERT INTO invoices VALUES (1, 9.5)")});
    }
    // Another copy of the program, running on the same folder.
    folderlock::Lock otherCopy(env.folder());
    if (kind == QLatin1String("other copy")) {
        QCOMPARE(otherCopy.tryShared(), folderlock::Result::Taken);
    } else if (kind == QLatin1String("window")) {
        // A patient window with unsaved changes that its user keeps open; it lives in the main
        // window's area (the test folder deletes the main window).
        new mdifrmzevra();
        frmdatawindow::refuseClose = true;
        Forms::show<frmdatawindow>();
    }

    const QByteArray dbBefore = read(db::databasePath());
    const auto before = snapshot(env);
    msgboxscript::clear();
    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(set);
    chooseFile(w, backup::databaseCopyName(Day));
    press(w);
    frmdatawindow::refuseClose = false;

    QCOMPARE(texts().size(), 2);
    QCOMPARE(texts().at(1), message);
    QCOMPARE(msgboxscript::shown().at(1).icon,
             kind == QLatin1String("window") ? Icon::Warning : Icon::Critical);
    db::close();
    QCOMPARE(read(db::databasePath()), dbBefore);
    QCOMPARE(snapshot(env), before);
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("*~*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void tst_backup::restoreAccepts_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::newRow("this program's own backup") << QStringList();
    QTest::newRow("a clear-text password")
        << QStringList{QStringLiteral("UPDATE User_Control SET password = 'secret-1'")};
    // As a later version or another setting writes it; the next log-in hashes it anew.
    char other[crypto_pwhash_STRBYTES];
    QVERIFY(crypto_pwhash_str(other, "secret-1", 8, 3, crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0);
    QTest::newRow("a password hash of another cost") << QStringList{
        QStringLiteral("UPDATE User_Control SET password = '%1'").arg(QString::fromLatin1(other))};
    // A file of the first version: no indexes yet; it is brought up to date once restored.
    QTest::newRow("a file of version 1") << QStringList{QStringLiteral("version 1")};
    // SQLite's own statistics tables are its business.
    QTest::newRow("analysed") << QStringList{QStringLiteral("ANALYZE")};
    // Restored in the program's own journal mode, with nothing left beside it.
    QTest::newRow("a copy in write-ahead-log mode")
        << QStringList{QStringLiteral("PRAGMA journal_mode = WAL")};
}

void tst_backup::restoreAccepts()
{
    QFETCH(QStringList, sql);
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QString set = backup::backupFolder(target.path());
    const QString file = QDir(set).filePath(backup::databaseCopyName(Day));
    if (sql == QStringList{QStringLiteral("version 1")}) {
        sql.clear();
        for (const auto &r : db::live().select(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
            sql.append(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
        QVERIFY(!sql.isEmpty());
        sql.append(QStringLiteral("PRAGMA user_version = 1"));
    }
    runSql(file, sql);
    db::live().exec(QStringLiteral("DELETE FROM generalinfo"));

    msgboxscript::clear();
    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(set);
    chooseFile(w, backup::databaseCopyName(Day));
    press(w);
    // A copy changed after its backup is no longer the one its set's list was made for.
    QCOMPARE(texts().last(), sql.isEmpty()
                                 ? QStringLiteral("Data restored successfully")
                                 : QStringLiteral("Data restored successfully\n\n") + NoRecord);
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 30);
    QCOMPARE(db::live().scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    QCOMPARE(db::live().scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
             QStringLiteral("delete"));
    QCOMPARE(
        QDir(env.folder())
            .entryList({QStringLiteral("*~*"), QStringLiteral("*-wal"), QStringLiteral("*-shm")},
                       QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void tst_backup::interruptedRestoreAtNextStart_data()
{
    using Kind = backup::StartOutcome::Kind;
    QTest::addColumn<backup::RestoreStep>("step");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::newRow("staged, not yet swapped")
        << backup::RestoreStep::Staged << "" << int(Kind::Nothing);
    QTest::newRow("committed, nothing swapped")
        << backup::RestoreStep::Committed << "" << int(Kind::Finished);
    QTest::newRow("pictures swapped, database not")
        << backup::RestoreStep::FoldersSwapped << "" << int(Kind::Finished);
    // Killed right after the rename: the journals beside the database are the old file's.
    QTest::newRow("database renamed, the old file's journals beside it")
        << backup::RestoreStep::DatabaseRenamed << "journals" << int(Kind::Finished);
    QTest::newRow("both swapped, old pictures kept")
        << backup::RestoreStep::DatabaseSwapped << "" << int(Kind::Finished);
    // images cannot be renamed: its content is swapped instead, and a cut there is finished too.
    QTest::newRow("images' own files set aside inside it")
        << backup::RestoreStep::ContentSetAside << "rename" << int(Kind::Finished);
    // At the next start images takes neither a rename nor the restored files: undone.
    QTest::newRow("committed, then images refuses everything")
        << backup::RestoreStep::Committed << "rename and fill at start" << int(Kind::RolledBack);
}

void tst_backup::interruptedRestoreAtNextStart()
{
    QFETCH(backup::RestoreStep, step);
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto fromSet = snapshot(env);
    // Afterwards: fewer patients, a changed picture, a new one.
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    write(env.path(QStringLiteral("images/1.bmp")), "changed later");
    write(env.path(QStringLiteral("images/added later.bmp")), "not the copy's");
    write(env.path(QStringLiteral("telecon/received later.pdf")), "kept");
    const auto live = snapshot(env);

    if (fault == QLatin1String("rename"))
        backup::testing::failFolder(QStringLiteral("images"), backup::FolderFault::CannotRename);
    backup::testing::stopRestoreAfter(step);
    backup::restoreSet(
        QDir(backup::backupFolder(target.path())).filePath(backup::databaseCopyName(Day)));
    backup::testing::stopRestoreAfter(std::nullopt);
    const QStringList journals{QStringLiteral("patientinfo.mdb-journal"),
                               QStringLiteral("patientinfo.mdb-wal"),
                               QStringLiteral("patientinfo.mdb-shm")};
    if (fault == QLatin1String("journals"))
        for (const QString &name : journals)
            write(env.path(name), QByteArray(4096, 'j'));

    // The next start.
    db::close();
    if (fault == QLatin1String("rename and fill at start"))
        backup::testing::failFolder(QStringLiteral("images"),
                                    backup::FolderFault::CannotRenameOrFill);
    const backup::StartOutcome start = backup::finishInterruptedRestore();
    backup::testing::failFolder(QString(), std::nullopt);
    QCOMPARE(int(start.kind), outcome);
    QMap<QString, QString> now = snapshot(env);
    if (start.kind == backup::StartOutcome::Kind::Finished) {
        // Database and pictures both from the set (a newer received file stays).
        QCOMPARE(now.take(QStringLiteral("telecon/received later.pdf")).isEmpty(), false);
        QCOMPARE(now, fromSet);
    } else {
        QCOMPARE(now, live);
    }
    QCOMPARE(restoreLeftovers(env), QStringList());
    for (const QString &name : journals)
        QVERIFY2(!QFileInfo::exists(env.path(name)), qPrintable(name));
}

void tst_backup::folderThatCannotBeRenamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("restored");
    QTest::newRow("its files are swapped instead") << "cannot rename" << true;
    QTest::newRow("nor can it take the restored files: undone") << "cannot fill" << false;
    // Undone after its files were swapped: the set's files go back out with the rest.
    QTest::newRow("then the database cannot be swapped: undone") << "database fails" << false;
    // Pictures kept on another disk through a link: the link stays, its target takes the files.
    QTest::newRow("a link to a folder elsewhere") << "link" << true;
}

void tst_backup::folderThatCannotBeRenamed()
{
    // A pictures folder on a mount point of its own cannot be renamed.
    QFETCH(QString, kind);
    QFETCH(bool, restored);
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    QTemporaryDir elsewhere;
    const QString images = env.path(QStringLiteral("images"));
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir(images).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), images));
    }
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto fromSet = snapshot(env);
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    write(env.path(QStringLiteral("images/1.bmp")), "changed later");
    write(env.path(QStringLiteral("images/added later.bmp")), "not the copy's");
    write(env.path(QStringLiteral("telecon/received later.pdf")), "kept");
    QVERIFY(QFile::remove(env.path(QStringLiteral("images/2 chest x ray.bmp"))));
    const auto live = snapshot(env);

    if (kind == QLatin1String("cannot rename") || kind == QLatin1String("database fails"))
        backup::testing::failFolder(QStringLiteral("images"), backup::FolderFault::CannotRename);
    else if (kind == QLatin1String("cannot fill"))
        backup::testing::failFolder(QStringLiteral("images"),
                                    backup::FolderFault::CannotRenameOrFill);
    backup::testing::failDatabaseSwap(kind == QLatin1String("database fails"));
    msgboxscript::clear();
    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(backup::backupFolder(target.path()));
    chooseFile(w, backup::databaseCopyName(Day));
    press(w);
    backup::testing::failFolder(QString(), std::nullopt);
    backup::testing::failDatabaseSwap(false);

    QCOMPARE(texts().size(), 2);
    QMap<QString, QString> now = snapshot(env);
    if (restored) {
        QCOMPARE(texts().at(1), QStringLiteral("Data restored successfully"));
        QCOMPARE(now.take(QStringLiteral("telecon/received later.pdf")).isEmpty(), false);
        QCOMPARE(now, fromSet);
    } else {
        // The message says why, and the program goes on with the data as they were.
        const QString text = texts().at(1);
        QVERIFY2(text.startsWith(QStringLiteral("The restore was not completed; the current data "
                                                "are unchanged.")),
                 qPrintable(text));
        QVERIFY2(text.contains(kind == QLatin1String("cannot fill")
                                   ? QStringLiteral("can neither be renamed")
                                   : QStringLiteral("replacing the database")),
                 qPrintable(text));
        QVERIFY(!programEnded());
        QCOMPARE(now, live);
    }
    if (kind == QLatin1String("link")) {
        QVERIFY(QFileInfo(images).isSymLink());
        QCOMPARE(QFileInfo(images).symLinkTarget(), elsewhere.path());
        QVERIFY(QFileInfo::exists(
            QDir(elsewhere.path()).filePath(QStringLiteral("2 chest x ray.bmp"))));
    }
    QCOMPARE(restoreLeftovers(env), QStringList());
}

void tst_backup::startWaitsForAnotherCopysRestore()
{
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    db::close();
    // The other copy restores: it holds the folder alone and has files staged.
    folderlock::Lock otherCopy(env.folder());
    QCOMPARE(otherCopy.tryExclusive(), folderlock::Result::Taken);
    const QStringList staged{QStringLiteral("patientinfo.mdb.restore.part~"),
                             QStringLiteral("patientinfo.mdb.restore-commit~"),
                             QStringLiteral("images.restore.part~/1.bmp")};
    for (const QString &name : staged)
        write(env.path(name), "the other copy's");

    auto *splash = Forms::show<frmSplash>();
    splash->Timer1_Timer();
    // The splash stays and says why; nothing of the other copy's is touched.
    QCOMPARE(Forms::loaded<frmSplash>(), splash);
    QVERIFY(splash->lblWaiting->isVisible());
    QVERIFY(splash->tmrWait.isActive());
    // However often its wait comes round, it goes on waiting.
    for (int tick = 0; tick < 3; ++tick) {
        splash->tmrWait.stop();
        splash->Timer1_Timer();
        QVERIFY(splash->tmrWait.isActive());
    }
    QVERIFY(!Forms::loaded<frmLogin>());
    for (const QString &name : staged)
        QCOMPARE(read(env.path(name)), QByteArray("the other copy's"));

    // Its restore ends; it goes on running. This copy starts.
    for (const QString &name : staged)
        QFile::remove(env.path(name));
    QCOMPARE(otherCopy.tryShared(), folderlock::Result::Taken);
    splash->tmrWait.stop();
    splash->Timer1_Timer();
    QVERIFY(Forms::loaded<frmLogin>());
    QVERIFY(!Forms::loaded<frmSplash>());
    QVERIFY(msgboxscript::shown().isEmpty());
    // Now two copies run: a restore in either is refused.
    QCOMPARE(otherCopy.tryExclusive(), folderlock::Result::Busy);
}

void tst_backup::failedBackupKeepsTheEarlierSet()
{
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QString set = backup::backupFolder(target.path());
    const QString copy = QDir(set).filePath(backup::databaseCopyName(Day));
    const auto fromSet = snapshot(env);
    const auto setFiles = [&set] {
        QMap<QString, QByteArray> out;
        QDirIterator it(set, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out.insert(QDir(set).relativeFilePath(path),
                       QCryptographicHash::hash(read(path), QCryptographicHash::Sha256));
        }
        return out;
    };
    const auto before = setFiles();

    // The data change; a transfer was cut off mid-way; an earlier backup was killed.
    addPatients(100, 5);
    write(env.path(QStringLiteral("images/1.bmp")), "changed later");
    write(env.path(QStringLiteral("telecon/.zevra-0123456789abcdef.part")), "half a file");
    for (const char *left :
         {"backup12-14-2026 .zevra.part~", "backup12-14-2026 .zevra.part~-journal",
          "images.part~/1.bmp", "images/1.bmp.part~"})
        write(QDir(set).filePath(QLatin1String(left)), QByteArray(250, 'x'));

    // The same day's backup fails on an unreadable picture.
    const QString locked = env.path(QStringLiteral("images/2 chest x ray.bmp"));
    QVERIFY(QFile::setPermissions(locked, {}));
    backup::Outcome failed;
    {
        ObeyFileModes obey;
        failed = backup::makeBackup(target.path(), Day);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!failed.ok());
    // The earlier set is whole, complete and restorable; what was killed is gone.
    QCOMPARE(setFiles(), before);
    QVERIFY(backup::isCompleteSet(copy));
    const backup::RestoreOutcome restored = backup::restoreSet(copy);
    QVERIFY2(restored.ok(), qPrintable(restored.failures.join(QLatin1Char('\n'))));
    QCOMPARE(snapshot(env), fromSet);

    // A backup that works leaves the cut-off transfer out.
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    QVERIFY(!QFileInfo::exists(
        QDir(set).filePath(QStringLiteral("telecon/.zevra-0123456789abcdef.part"))));
    QVERIFY(QFileInfo::exists(QDir(set).filePath(QStringLiteral("telecon/report one.pdf"))));
    QCOMPARE(QDir(set).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral(".zevra-complete"), QStringLiteral(".zevra-pictures"),
                          QStringLiteral("backup12-13-2026 .zevra"),
                          QStringLiteral("backup12-14-2026 .zevra"), QStringLiteral("images"),
                          QStringLiteral("telecon")}));
}

void tst_backup::longestNamesBackedUpAndRestored()
{
    // The file receiver and the picture store keep names of up to 255 bytes, the most the file
    // system takes; every copy is staged under a name of its own.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    const QString received = QStringLiteral("telecon/") + QString(251, QLatin1Char('r')) + ".pdf";
    const QString picture =
        QStringLiteral("images/") + QString(82, QChar(0x0986)) + QStringLiteral("chest.bmp");
    QCOMPARE(QFileInfo(env.path(received)).fileName().toUtf8().size(), 255);
    QCOMPARE(QFileInfo(env.path(picture)).fileName().toUtf8().size(), 255);
    write(env.path(received), "a received report");
    write(env.path(picture), "a picture");
    QTemporaryDir target;
    const backup::Outcome made = backup::makeBackup(target.path(), Day);
    QVERIFY2(made.ok(), qPrintable(made.failures.join(QLatin1Char('\n'))));
    const auto fromSet = snapshot(env);

    QVERIFY(QFile::remove(env.path(received)));
    write(env.path(picture), "changed later");
    const backup::RestoreOutcome restored = backup::restoreSet(
        QDir(backup::backupFolder(target.path())).filePath(backup::databaseCopyName(Day)));
    QVERIFY2(restored.ok(), qPrintable(restored.failures.join(QLatin1Char('\n'))));
    QCOMPARE(snapshot(env), fromSet);
    QCOMPARE(restoreLeftovers(env), QStringList());
}

void tst_backup::eachDatedCopyWithItsPictures()
{
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    const QString photo = env.path(QStringLiteral("images/12.bmp"));
    // Day 1: patient 12 is John, images/12.bmp his photo.
    addPatient(12, QStringLiteral("John"), photo);
    write(photo, "John's photo");
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto day1 = snapshot(env);
    // Day 2: the last patient was deleted and number 12 went to Mary, with her photo; another
    // photo changed, a picture was deleted.
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId = 12"));
    addPatient(12, QStringLiteral("Mary"), photo);
    write(photo, "Mary's photo");
    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    QVERIFY(QFile::remove(env.path(QStringLiteral("images/2 chest x ray.bmp"))));
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    const auto day2 = snapshot(env);
    // Later still.
    write(photo, "somebody else's photo");
    write(env.path(QStringLiteral("images/added later.bmp")), "not the copy's");
    write(env.path(QStringLiteral("telecon/received later.pdf")), "kept");

    // Each copy comes back with the pictures it was made with, and no other (a received file
    // that neither copy had stays).
    for (const auto &[day, expected] : {std::pair{Day.addDays(1), day2}, std::pair{Day, day1}}) {
        const backup::RestoreOutcome restored = backup::restoreSet(copyIn(target.path(), day));
        QVERIFY2(restored.ok(), qPrintable(restored.failures.join(QLatin1Char('\n'))));
        QVERIFY(!restored.picturesMayBeNewer);
        QCOMPARE(restored.missingPictures, QStringList());
        QMap<QString, QString> now = snapshot(env);
        QCOMPARE(now.take(QStringLiteral("telecon/received later.pdf")).isEmpty(), false);
        QCOMPARE(now, expected);
    }
    QCOMPARE(read(photo), QByteArray("John's photo"));
    // The newest backup's pictures in the set's folders, as the set's layout shows them; every
    // version once in the set, an unchanged picture too.
    const QString set = backup::backupFolder(target.path());
    QCOMPARE(read(QDir(set).filePath(QStringLiteral("images/12.bmp"))), QByteArray("Mary's photo"));
    QVERIFY(!QFileInfo::exists(QDir(set).filePath(QStringLiteral("images/2 chest x ray.bmp"))));
    for (const QByteArray &version :
         {QByteArray("John's photo"), QByteArray("Mary's photo"), QByteArray("changed on day 2"),
          QByteArray(70000, 'a'), QByteArray(1234, 'b'), QByteArray(10, 'c')})
        QCOMPARE(copiesOf(set, version), 1);

    // A copy deleted by hand: the next backup drops what only that copy needed.
    QVERIFY(backup::restoreSet(copyIn(target.path(), Day.addDays(1))).ok());
    QVERIFY(QFile::remove(copyIn(target.path(), Day)));
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(2)).ok());
    QCOMPARE(copiesOf(set, "John's photo"), 0);
    QCOMPARE(copiesOf(set, "Mary's photo"), 1);
}

void tst_backup::backupCutOffWhilePlacingPictures()
{
    // Killed after one new picture took its place: the copies already there still restore with
    // their own pictures, and the next backup finishes what was cut off.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto day1 = snapshot(env);
    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    write(env.path(QStringLiteral("images/2 chest x ray.bmp")), "changed on day 2 too");
    write(env.path(QStringLiteral("telecon/report one.pdf")), "received on day 2");
    backup::testing::cutPlacingHalfway(true);
    QVERIFY(!backup::makeBackup(target.path(), Day.addDays(1)).ok());
    backup::testing::cutPlacingHalfway(false);
    const auto day2 = snapshot(env);
    QVERIFY(!QFileInfo::exists(copyIn(target.path(), Day.addDays(1))));

    const backup::RestoreOutcome restored = backup::restoreSet(copyIn(target.path(), Day));
    QVERIFY2(restored.ok(), qPrintable(restored.failures.join(QLatin1Char('\n'))));
    QCOMPARE(restored.missingPictures, QStringList());
    QCOMPARE(snapshot(env), day1);

    // The live data of day 2 again; the next backup finishes the cut-off one first.
    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    write(env.path(QStringLiteral("images/2 chest x ray.bmp")), "changed on day 2 too");
    write(env.path(QStringLiteral("telecon/report one.pdf")), "received on day 2");
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    QCOMPARE(snapshot(env), day2);
    for (const auto &[day, expected] : {std::pair{Day, day1}, std::pair{Day.addDays(1), day2}}) {
        QVERIFY(backup::restoreSet(copyIn(target.path(), day)).ok());
        QCOMPARE(snapshot(env), expected);
    }
    const QString set = backup::backupFolder(target.path());
    QCOMPARE(QDir(set).entryList({QStringLiteral("*~*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void tst_backup::setOfAnEarlierVersion()
{
    // A set written before copies had lists of their pictures: its folders hold the union of all
    // its copies' pictures. Its copies restore as they did, with a word that the pictures may be
    // newer than the copy; a backup into it now keeps that for them.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QString set = backup::backupFolder(target.path());
    QVERIFY(QDir(QDir(set).filePath(QStringLiteral(".zevra-pictures"))).removeRecursively());
    const auto day1 = snapshot(env);
    const QString mayBeNewer = QStringLiteral("Data restored successfully\n\n") + NoRecord;

    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    QCOMPARE(restoreFromWindow(copyIn(target.path(), Day)), mayBeNewer);
    QCOMPARE(snapshot(env), day1);

    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    const auto day2 = snapshot(env);
    write(env.path(QStringLiteral("images/1.bmp")), "changed later");
    QCOMPARE(restoreFromWindow(copyIn(target.path(), Day)), mayBeNewer);
    QCOMPARE(snapshot(env), day1);
    QCOMPARE(restoreFromWindow(copyIn(target.path(), Day.addDays(1))),
             QStringLiteral("Data restored successfully"));
    QCOMPARE(snapshot(env), day2);
}

void tst_backup::copyWithoutItsMark_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("withPictures");
    QTest::addColumn<QString>("note");
    const QString missing = QStringLiteral("These pictures of the restored data are not in the "
                                           "backup, so they were not restored:\n");
    const QString noneNow = QStringLiteral("\n\nSo these records now show no picture where they "
                                           "name one:\n- patient 1, Name 1 O'Brien\n- patient 2, "
                                           "Name 2 O'Brien");
    QTest::newRow("a set without its mark") << "no mark" << true << "";
    QTest::newRow("a renamed copy") << "renamed" << true << "";
    QTest::newRow("the copy alone")
        << "alone" << false << missing + "- images/1.bmp\n- images/2 chest x ray.bmp" + noneNow;
    QTest::newRow("a set copied without its hidden files") << "no hidden files" << true << NoRecord;
    // The live images/1.bmp is another person's now: it must not stay as patient 1's.
    QTest::newRow("a set that lost one picture")
        << "lost picture" << true
        << missing + "- images/1.bmp\n\nSo these records now show no picture where they name "
                     "one:\n- patient 1, Name 1 O'Brien";
    QTest::newRow("a set without its images")
        << "no images" << false
        << missing + "- images/1.bmp\n- images/2 chest x ray.bmp\n- images/old scans/3.bmp" +
               noneNow;
}

void tst_backup::copyWithoutItsMark()
{
    // A copy is checked as any copy, whatever is known of the backup that made it, and restored
    // with the pictures it has; the message says which of its pictures were not there.
    QFETCH(QString, kind);
    QFETCH(bool, withPictures);
    QFETCH(QString, note);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    db::live().exec(QStringLiteral("UPDATE generalinfo SET photofile = ? WHERE patientId = 1"),
                    {env.path(QStringLiteral("images/1.bmp"))});
    // As a database brought from another computer names it.
    db::live().exec(QStringLiteral("UPDATE generalinfo SET photofile = ? WHERE patientId = 2"),
                    {QStringLiteral("C:\\zevra\\images\\2 chest x ray.bmp")});
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto fromSet = snapshot(env);
    const QString set = backup::backupFolder(target.path());
    QString file = copyIn(target.path(), Day);
    QTemporaryDir elsewhere;
    if (kind == QLatin1String("no mark")) {
        QVERIFY(QFile::remove(QDir(set).filePath(QStringLiteral(".zevra-complete"))));
    } else if (kind == QLatin1String("renamed")) {
        const QString renamed = QDir(set).filePath(QStringLiteral("before the move.zevra"));
        QVERIFY(QFile::rename(file, renamed));
        file = renamed;
    } else if (kind == QLatin1String("alone")) {
        const QString alone = QDir(elsewhere.path()).filePath(QStringLiteral("clinic.zevra"));
        QVERIFY(QFile::copy(file, alone));
        file = alone;
    } else if (kind == QLatin1String("no hidden files")) {
        // As "cp -r backup zevra/* ..." or a file manager that hides dot files copies it.
        for (const QString &name : QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QVERIFY(QProcess::execute(
                        QStringLiteral("cp"),
                        {QStringLiteral("-r"), QDir(set).filePath(name), elsewhere.path()}) == 0);
        file = QDir(elsewhere.path()).filePath(QFileInfo(file).fileName());
    } else if (kind == QLatin1String("lost picture")) {
        QVERIFY(QFile::remove(QDir(set).filePath(QStringLiteral("images/1.bmp"))));
    } else {
        QVERIFY(QDir(QDir(set).filePath(QStringLiteral("images"))).removeRecursively());
    }
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    write(env.path(QStringLiteral("images/1.bmp")), "changed later");
    const auto live = snapshot(env);

    const QString text = restoreFromWindow(file);
    QCOMPARE(text, note.isEmpty() ? QStringLiteral("Data restored successfully")
                                  : QStringLiteral("Data restored successfully\n\n") + note);
    // The live pictures are not the copy's: a record whose picture the set lacks shows none.
    QMap<QString, QString> expected = fromSet;
    if (kind == QLatin1String("lost picture"))
        expected.remove(QStringLiteral("images/1.bmp"));
    if (!withPictures)
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            if (it.key().startsWith(QLatin1String("images/")))
                expected.remove(it.key());
    QCOMPARE(snapshot(env), expected);
    QCOMPARE(restoreLeftovers(env), QStringList());
}

void tst_backup::craftedSetChangesNothingOutside_data()
{
    QTest::addColumn<QString>("craft");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("restored");
    QTest::addColumn<bool>("backsUp");
    const QString ok = QStringLiteral("Data restored successfully");
    const QString noList = ok + QStringLiteral("\n\n") + NoRecord;
    // The copy's own list refused whole, the note saying where and why; {list} is the list,
    // {line} its last line.
    const auto refusedFor = [&](const char *why) {
        return ok + QStringLiteral("\n\nThe backup folder's record of the pictures this copy was "
                                   "made with could not be used: {list} was refused (%1). The "
                                   "pictures restored are the backup folder's, which may be newer "
                                   "than the copy.")
                        .arg(QLatin1String(why));
    };
    const QString notPlain =
        refusedFor("line {line}: the path is not a plain name under images/ or telecon/");
    const QString lost = ok + QStringLiteral("\n\nThese pictures of the restored data are not in "
                                             "the backup, so they were not restored:\n- ");
    // An entry added to the first copy's list; {out} is the way from where the restore stages
    // the copy's images to a folder outside, {abs} a file there by its full path.
    const auto entry = [&](const char *name, const char *path) {
        QTest::newRow(name) << "copy list" << QByteArray(path) << notPlain << true;
    };
    entry("'..' out of the program folder", "images/{out}/victim.bmp");
    entry("'..' onto the live database", "images/../patientinfo.mdb");
    entry("an absolute path", "{abs}");
    entry("an absolute path after images/", "images/{abs}");
    entry("a '.' part", "images/./1.bmp");
    QTest::newRow("a NUL in a name")
        << "copy list" << QByteArray("images/1.bmp\0.sh", 16) << notPlain << true;
    QTest::newRow("a name of 256 bytes")
        << "copy list" << QByteArray("images/") + QByteArray(256, 'x') << notPlain << true;
    entry("outside images and telecon", ".zevra-pictures/mirror.list");
    // A plain name, but one that would steer a terminal: shown, never obeyed.
    QTest::newRow("control characters in a listed name")
        << "listed, not kept" << QByteArray("images/\x1b[2J\x1b]0;x\x07red.bmp")
        << lost + QStringLiteral("images/\uFFFD[2J\uFFFD]0;x\uFFFDred.bmp") << true;
    QTest::newRow("a path twice") << "twice" << QByteArray()
                                  << refusedFor("line {line}: the path is named twice") << true;
    // Refused from its size, before a byte of it is read.
    QTest::newRow("a list of 100 MB")
        << "huge" << QByteArray() << refusedFor("it is larger than 64 MB") << true;
    QTest::newRow("a pipe for a list") << "pipe" << QByteArray() << noList << true;
    // Entries of the record of what the set's folders hold; {setout} leads from the set's images
    // to the folder outside.
    QTest::newRow("the record climbing out")
        << "mirror" << QByteArray("images/{setout}/victim.bmp") << ok << true;
    QTest::newRow("the record naming a dated copy")
        << "mirror" << QByteArray("images/../backup12-13-2026 .zevra") << ok << true;
    QTest::newRow("the record by a full path") << "mirror" << QByteArray("{abs}") << ok << true;
    // Links to a file outside, of the very size the list gives.
    QTest::newRow("a link in kept/")
        << "kept link" << QByteArray() << lost + "images/1.bmp" << true;
    // A second name of a file outside, on the same file system: its bytes are nobody's picture.
    QTest::newRow("a hard link in kept/")
        << "kept hard link" << QByteArray() << lost + "images/1.bmp" << true;
    // Lists of copies no longer in the set, more than any bound on their number: the copy's own
    // is found all the same, and the next backup drops them.
    QTest::newRow("5,000 lists") << "lists" << QByteArray() << ok << true;
    // Sizes in a set without lists: none larger than a picture is, and their sum no larger than
    // the disk holds, before a byte is written.
    QTest::newRow("two sparse pictures of 2^62 bytes, without lists")
        << "sparse 62" << QByteArray()
        << QStringLiteral("The restore was not completed; the current data are unchanged. This "
                          "step failed:\n- {set}/images/huge 1.bmp is larger than any picture "
                          "(1024 GB), so no backup made it: move it out of the backup folder")
        << false;
    QTest::newRow("two sparse pictures of 512 GiB, without lists")
        << "sparse 39" << QByteArray() << backup::refusalText(backup::Refusal::DiskFull) << true;
    QTest::newRow("a link in the set's images")
        << "images link" << QByteArray() << lost + "images/2 chest x ray.bmp" << true;
    QTest::newRow("the set's images a link to a folder outside")
        << "images folder link" << QByteArray()
        << lost + "images/2 chest x ray.bmp\n- images/old scans/3.bmp" << false;
    QTest::newRow("the set's record a link to a folder outside")
        << "record link" << QByteArray() << noList << false;
}

void tst_backup::craftedSetChangesNothingOutside()
{
    // A set handed over on a stick: whatever its lists and links say, a restore from it and a
    // backup into it change nothing outside the set and the program's folders.
    QFETCH(QString, craft);
    QFETCH(QByteArray, entry);
    QFETCH(QString, restored);
    QFETCH(bool, backsUp);
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    seed(env);
    // A set on a file system that holds a sparse file of 2^62 bytes (a tmpfs; a stick formatted
    // xfs or btrfs does too).
    const bool onTmpfs = craft == QLatin1String("sparse 62");
    QTemporaryDir target(onTmpfs ? QStringLiteral("/dev/shm/tst_backup-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tst_backup-XXXXXX"));
    QTemporaryDir outside;
    if (onTmpfs && !target.isValid())
        QSKIP("no tmpfs at /dev/shm");
    const QString set = backup::backupFolder(target.path());
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    const QString hidden = QDir(set).filePath(QStringLiteral(".zevra-pictures"));
    // The first copy's list; its 1.bmp now set aside in kept/.
    QString list;
    for (const QString &name : QDir(hidden + "/lists").entryList({"*.list"}, QDir::Files))
        if (read(hidden + "/lists/" + name).contains("copy backup12-13-2026%20.zevra\n"))
            list = hidden + "/lists/" + name;
    QVERIFY(!list.isEmpty());
    const QStringList kept = QDir(hidden + "/kept").entryList(QDir::Files);
    QCOMPARE(kept.size(), 1);

    write(QDir(outside.path()).filePath(QStringLiteral("victim.bmp")), "victim");
    const QString victim = QDir(outside.path()).filePath(QStringLiteral("victim.bmp"));
    entry.replace("{out}", QDir(env.path(QStringLiteral("images.restore.part~")))
                               .relativeFilePath(outside.path())
                               .toUtf8());
    entry.replace("{setout}", QDir(QDir(set).filePath(QStringLiteral("images")))
                                  .relativeFilePath(outside.path())
                                  .toUtf8());
    entry.replace("{abs}", victim.toUtf8());
    const QByteArray line = "00000000000000ab 6 - " + entry.toPercentEncoding() + '\n';
    if (craft == QLatin1String("copy list")) {
        // Where a version of that entry would be found, so that nothing but the name stops it.
        write(hidden + "/kept/00000000000000ab", "victim");
        write(list, read(list) + line);
    } else if (craft == QLatin1String("listed, not kept")) {
        write(list, read(list) + line);
    } else if (craft == QLatin1String("twice")) {
        const QByteArray bytes = read(list);
        write(list, bytes + bytes.mid(bytes.lastIndexOf('\n', bytes.size() - 2) + 1));
    } else if (craft == QLatin1String("huge")) {
        // Two million pictures the set does not hold, each entry in its proper form.
        QByteArray bytes = read(list);
        bytes.reserve(qint64(104) << 20);
        for (quint64 id = 0x1000; bytes.size() < qint64(100) << 20; ++id)
            bytes += QByteArray::number(id, 16).rightJustified(16, '0') +
                     " 10 - images%2Fa-picture-of-patient-" + QByteArray::number(id) + ".bmp\n";
        write(list, bytes);
    } else if (craft == QLatin1String("pipe")) {
        QVERIFY(QFile::remove(list));
        QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    } else if (craft == QLatin1String("mirror")) {
        write(hidden + "/mirror.list", read(hidden + "/mirror.list") + line);
    } else if (craft == QLatin1String("kept link")) {
        write(QDir(outside.path()).filePath(QStringLiteral("same size.bmp")),
              QByteArray(70000, 'v'));
        QVERIFY(QFile::remove(hidden + "/kept/" + kept.first()));
        QVERIFY(QFile::link(QDir(outside.path()).filePath(QStringLiteral("same size.bmp")),
                            hidden + "/kept/" + kept.first()));
    } else if (craft == QLatin1String("kept hard link")) {
        const QString same = QDir(outside.path()).filePath(QStringLiteral("same size.bmp"));
        write(same, QByteArray(70000, 'v'));
        QVERIFY(QFile::remove(hidden + "/kept/" + kept.first()));
        if (::link(QFile::encodeName(same).constData(),
                   QFile::encodeName(hidden + "/kept/" + kept.first()).constData()) != 0)
            QSKIP("the set and the folder outside lie on two file systems");
    } else if (craft == QLatin1String("lists")) {
        for (int i = 0; i < 5000; ++i) {
            const QByteArray n = QByteArray::number(i);
            write(hidden + "/lists/" + QString::number(0x100000 + i, 16).rightJustified(16, '0') +
                      ".list",
                  "zevra picture list 1\ncopy backup01-01-2020%20.zevra\nfingerprint 2000:" +
                      QCryptographicHash::hash(n, QCryptographicHash::Sha256).toHex() + "\n" +
                      QByteArray::number(0x100000 + i, 16).rightJustified(16, '0') +
                      " 5 - images%2Fold-" + n + ".bmp\n");
        }
    } else if (craft.startsWith(QLatin1String("sparse"))) {
        QVERIFY(QDir(hidden).removeRecursively());
        const qint64 size = qint64(1) << (craft == QLatin1String("sparse 62") ? 62 : 39);
        for (const char *name : {"images/huge 1.bmp", "images/huge 2.bmp"}) {
            QFile huge(QDir(set).filePath(QLatin1String(name)));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            if (!huge.resize(size))
                QSKIP("this file system holds no sparse file that large");
        }
        restored.replace(QStringLiteral("{set}"), QDir::toNativeSeparators(set));
    } else if (craft == QLatin1String("images link")) {
        const QString picture = QDir(set).filePath(QStringLiteral("images/2 chest x ray.bmp"));
        write(QDir(outside.path()).filePath(QStringLiteral("same size.bmp")),
              QByteArray(1234, 'v'));
        QVERIFY(QFile::remove(picture));
        QVERIFY(
            QFile::link(QDir(outside.path()).filePath(QStringLiteral("same size.bmp")), picture));
    } else {
        // The folder moved outside, a link left in its place.
        const QString folder = craft == QLatin1String("record link")
                                   ? hidden
                                   : QDir(set).filePath(QStringLiteral("images"));
        const QString moved = QDir(outside.path()).filePath(QStringLiteral("moved"));
        QVERIFY(QDir().rename(folder, moved));
        QVERIFY(QFile::link(moved, folder));
    }
    const auto outsideBefore = tree(outside.path());
    const auto chosenBefore = tree(target.path());
    restored.replace(QStringLiteral("{list}"), QDir::toNativeSeparators(list));
    if (restored.contains(QStringLiteral("{line}")))
        restored.replace(QStringLiteral("{line}"), QString::number(read(list).count('\n')));

    QCOMPARE(restoreFromWindow(copyIn(target.path(), Day)), restored);
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 30);
    QCOMPARE(QFileInfo::exists(env.path(QStringLiteral("images/1.bmp"))),
             !craft.startsWith(QLatin1String("kept")));
    QCOMPARE(copiesOf(env.folder(), "victim"), 0);
    QCOMPARE(copiesOf(env.folder(), QByteArray(70000, 'v')), 0);
    QCOMPARE(copiesOf(env.folder(), QByteArray(1234, 'v')), 0);
    // A backup into the set works, or fails saying why; either way the earlier copies stay.
    const backup::Outcome made = backup::makeBackup(target.path(), Day.addDays(2));
    QVERIFY2(made.ok() == backsUp, qPrintable(made.failures.join(QLatin1Char('\n'))));
    if (craft == QLatin1String("lists"))
        QCOMPARE(QDir(hidden + "/lists").entryList({"*.list"}, QDir::Files).size(), 3);
    QCOMPARE(tree(outside.path()), outsideBefore);
    for (const QDate &day : {Day, Day.addDays(1)})
        QCOMPARE(
            tree(target.path())
                .value(QStringLiteral("backup zevra/") + backup::databaseCopyName(day)),
            chosenBefore.value(QStringLiteral("backup zevra/") + backup::databaseCopyName(day)));
    QCOMPARE(restoreLeftovers(env), QStringList());
}

void tst_backup::setSwappedForALinkDuringBackup()
{
    // Another process with write access to the chosen folder moves the set aside once the backup
    // has reached it, and leaves a link to a folder of its own in its place: nothing is written
    // through the link, and the backup does not say it succeeded.
    TestEnv env;
    seed(env);
    QTemporaryDir target, outside;
    const QString set = backup::backupFolder(target.path());
    const QString moved = QDir(target.path()).filePath(QStringLiteral("moved aside"));
    std::atomic<bool> swapped = false;
    backup::testing::onSetReached(
        [&] { swapped = QDir().rename(set, moved) && QFile::link(outside.path(), set); });
    const auto cleared = qScopeGuard([] { backup::testing::onSetReached({}); });
    const backup::Outcome made = backup::makeBackup(target.path(), Day);
    QVERIFY(swapped);
    QCOMPARE(tree(outside.path()), (QMap<QString, QByteArray>()));
    QVERIFY(!made.ok());
    QVERIFY2(made.failures.join(QLatin1Char('\n'))
                 .contains(QStringLiteral("was moved or replaced while the backup ran")),
             qPrintable(made.failures.join(QLatin1Char('\n'))));
    // What the backup wrote went into the folder it held: the copy whole, the owner's alone.
    const QString copy = QDir(moved).filePath(backup::databaseCopyName(Day));
    QCOMPARE(fileMode(copy), 0600);
    db::Connection written(copy, db::Connection::Mode::ReadOnly);
    QCOMPARE(written.scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 30);
    QCOMPARE(written.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
}

void tst_backup::fileInTheWayNamedWhereTheUserFindsIt()
{
    // A file received into telecon where the backup has a folder of that name: the restore names
    // the file in the way where the user finds it, and what to do, never where it stages.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QVERIFY(QDir().mkpath(env.path(QStringLiteral("telecon/sub"))));
    write(env.path(QStringLiteral("telecon/sub/report.txt")), "received");
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    QVERIFY(QDir(env.path(QStringLiteral("telecon/sub"))).removeRecursively());
    write(env.path(QStringLiteral("telecon/sub")), "a file received later");
    const backup::RestoreOutcome outcome = backup::restoreSet(copyIn(target.path(), Day));
    QCOMPARE(int(outcome.refusal), int(backup::Refusal::None));
    QVERIFY(!outcome.ok());
    const QString text = outcome.failures.join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QDir::toNativeSeparators(env.path(QStringLiteral("telecon/sub"))) +
                           QStringLiteral(" in the program folder is not a folder")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Move it out of the telecon folder, then restore again")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral(".part~")), qPrintable(text));
    QCOMPARE(read(env.path(QStringLiteral("telecon/sub"))), QByteArray("a file received later"));
    QCOMPARE(restoreLeftovers(env), QStringList());
}

void tst_backup::unconfirmedWritesAreNoSuccess()
{
    // The disk does not confirm a folder's new entries: neither a backup nor a restore says it
    // succeeded, and the restore leaves the data as they were.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QByteArray before = read(db::databasePath());
    platform::safefile::testing::failFolderSync(EIO);
    const auto cleared = qScopeGuard([] { platform::safefile::testing::failFolderSync(0); });
    const backup::Outcome made = backup::makeBackup(target.path(), Day.addDays(1));
    QVERIFY(!made.ok());
    QVERIFY2(
        made.failures.join(QLatin1Char('\n')).contains(QString::fromLocal8Bit(std::strerror(EIO))),
        qPrintable(made.failures.join(QLatin1Char('\n'))));
    const backup::RestoreOutcome restored = backup::restoreSet(copyIn(target.path(), Day));
    QVERIFY(!restored.ok());
    QVERIFY(!restored.replaced);
    platform::safefile::testing::failFolderSync(0);
    QCOMPARE(read(db::databasePath()), before);
    QCOMPARE(restoreLeftovers(env), QStringList());
}

void tst_backup::lostMirrorKeepsEarlierPictures_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("removed") << QByteArray();
    QTest::newRow("damaged") << QByteArray("zevra picture list 1\nnot a line of a list\n");
}

void tst_backup::lostMirrorKeepsEarlierPictures()
{
    // The record of what the set's folders hold is lost: the next backup still keeps every
    // version an earlier copy needs, and each copy comes back with its own pictures.
    QFETCH(QByteArray, record);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    const QString photo = env.path(QStringLiteral("images/12.bmp"));
    write(photo, "John's photo");
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto day1 = snapshot(env);
    write(photo, "Mary's photo");
    write(env.path(QStringLiteral("images/1.bmp")), QByteArray(70000, 'M'));
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    const auto day2 = snapshot(env);
    const QString mirror = QDir(backup::backupFolder(target.path()))
                               .filePath(QStringLiteral(".zevra-pictures/mirror.list"));
    QVERIFY(QFile::remove(mirror));
    if (!record.isEmpty())
        write(mirror, record);
    write(photo, "Peter's photo");
    write(env.path(QStringLiteral("images/1.bmp")), QByteArray(70000, 'P'));
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(2)).ok());
    const auto day3 = snapshot(env);

    for (const auto &[day, expected] :
         {std::pair{Day, day1}, std::pair{Day.addDays(1), day2}, std::pair{Day.addDays(2), day3}}) {
        const backup::RestoreOutcome restored = backup::restoreSet(copyIn(target.path(), day));
        QVERIFY2(restored.ok(), qPrintable(restored.failures.join(QLatin1Char('\n'))));
        QCOMPARE(restored.missingPictures, QStringList());
        QCOMPARE(snapshot(env), expected);
    }
}

void tst_backup::namesNotInUtf8BackedUpAndRestored()
{
    // Received from another system, or named by a file manager in another encoding: backed up
    // and restored under its own bytes.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    const QByteArray picture = QByteArrayLiteral("images/caf\xe9.bmp");
    const QByteArray received = QByteArrayLiteral("telecon/r\xe9sum\xe9 \xff.pdf");
    const QByteArray program = QFile::encodeName(env.folder()) + '/';
    writeRaw(program + picture, "a picture named in Latin-1");
    writeRaw(program + received, "a received report");
    QTemporaryDir target;
    const QByteArray set = QFile::encodeName(backup::backupFolder(target.path())) + '/';
    // Qt's own removal of the folders cannot name these files.
    const auto removeRaw = qScopeGuard([&] {
        for (const QByteArray &folder : {program, set})
            for (const QByteArray &name : {picture, received})
                ::unlink((folder + name).constData());
    });
    const backup::Outcome made = backup::makeBackup(target.path(), Day);
    QVERIFY2(made.ok(), qPrintable(made.failures.join(QLatin1Char('\n'))));
    QCOMPARE(readRaw(set + picture), QByteArray("a picture named in Latin-1"));
    QCOMPARE(readRaw(set + received), QByteArray("a received report"));

    QCOMPARE(::unlink((program + picture).constData()), 0);
    writeRaw(program + received, "changed later");
    const backup::RestoreOutcome restored = backup::restoreSet(copyIn(target.path(), Day));
    QVERIFY2(restored.ok(), qPrintable(restored.failures.join(QLatin1Char('\n'))));
    QCOMPARE(readRaw(program + picture), QByteArray("a picture named in Latin-1"));
    QCOMPARE(readRaw(program + received), QByteArray("a received report"));
}

void tst_backup::backupWhileAnotherCopyKeepsSaving()
{
    // Another copy of the program saves patients with photos every few milliseconds, as the
    // picture store does: the photo written whole and renamed in, then the row naming it
    // committed. Each save makes the online backup start over; the backup must still end, with a
    // whole copy, and every photo the copy names is in the set.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    addPatients(1, 20000);
    const QString dbPath = db::databasePath();
    const QString images = env.path(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    QSemaphore savedSome;
    std::thread otherCopy([&] {
        const QString name = QStringLiteral("tst-saver");
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            c.setDatabaseName(dbPath);
            c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (c.open()) {
                QSqlQuery q(c);
                for (int id = 100000; !done; ++id) {
                    const QString photo = QDir(images).filePath(QStringLiteral("%1.bmp").arg(id));
                    write(photo + QStringLiteral(".writing"), QByteArray(4096, char(id)));
                    QFile::rename(photo + QStringLiteral(".writing"), photo);
                    q.prepare(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, "
                                             "photofile) VALUES (?, 'Photo', ?)"));
                    q.addBindValue(id);
                    q.addBindValue(photo);
                    if (q.exec() && ++saves == 3)
                        savedSome.release();
                }
                q.finish();
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    savedSome.acquire();
    QTemporaryDir target;
    const backup::Outcome outcome = backup::makeBackup(target.path(), Day);
    const int savedDuring = saves;
    done = true;
    otherCopy.join();
    QVERIFY2(outcome.ok(), qPrintable(outcome.failures.join(QLatin1Char('\n'))));
    QVERIFY(saves >= savedDuring);
    const QString copy = copyIn(target.path(), Day);
    QCOMPARE(backup::checkDatabaseFile(copy), backup::Refusal::None);

    QStringList named, absent;
    db::Connection file(copy, db::Connection::Mode::ReadOnly);
    for (const db::Row &r :
         file.select(QStringLiteral("SELECT photofile FROM generalinfo WHERE photofile <> ''")))
        named.append(QFileInfo(r[0].toString()).fileName());
    const QDir setImages(
        QDir(backup::backupFolder(target.path())).filePath(QStringLiteral("images")));
    for (const QString &photo : std::as_const(named))
        if (read(setImages.filePath(photo)).size() != 4096)
            absent.append(photo);
    QVERIFY(!named.isEmpty());
    QVERIFY2(absent.isEmpty(), qPrintable(QStringLiteral("%1 of %2 named photos not in the set: %3")
                                              .arg(absent.size())
                                              .arg(named.size())
                                              .arg(absent.join(QLatin1Char(' ')))));
}

void tst_backup::driveTakenOutAfterListing()
{
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    // A USB drive mounted on a folder of the internal disk; taken out, that folder stays, empty.
    QTemporaryDir mountPoint;
    const QString chosen = QDir(mountPoint.path()).filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(chosen));
    bool mounted = true;
    backup::testing::probeVolumes([&](const QString &path) -> backup::Volume {
        if (mounted && QDir::cleanPath(path).startsWith(mountPoint.path()))
            return {mountPoint.path(), QByteArrayLiteral("/dev/sdz1")};
        const QStorageInfo disk(path);
        return disk.isValid() && QFileInfo(path).isDir()
                   ? backup::Volume{disk.rootPath(), disk.device()}
                   : backup::Volume{};
    });
    const auto systemVolumes = qScopeGuard([] { backup::testing::probeVolumes({}); });
    const auto noSet = [&] {
        return !QFileInfo::exists(backup::backupFolder(chosen)) &&
               !QFileInfo::exists(backup::backupFolder(mountPoint.path()));
    };

    auto *w = Forms::show<frmbackup>();
    w->setDir1Path(chosen);
    QCOMPARE(w->Drive1->currentData().toString(), mountPoint.path());
    const int usb = w->Drive1->currentIndex();
    mounted = false;
    // The backup: refused, nothing written; the window stays for another choice.
    msgboxscript::clear();
    press(w);
    QCOMPARE(texts(), QStringList{QStringLiteral("Device not ready")});
    QVERIFY(Forms::loaded<frmbackup>());
    QVERIFY(w->Command1->isEnabled());
    QVERIFY(noSet());
    // Chosen again in the drive list: refused before the folder list moves.
    const int other = w->Drive1->findData(QDir::rootPath());
    QVERIFY(other >= 0 && other != usb);
    w->Drive1->setCurrentIndex(other);
    QCOMPARE(w->Dir1Path(), QDir::rootPath());
    msgboxscript::clear();
    w->Drive1->setCurrentIndex(usb);
    QCOMPARE(texts(), QStringList{QStringLiteral("Device not ready")});
    QCOMPARE(w->Drive1->currentIndex(), other);
    QCOMPARE(w->Dir1Path(), QDir::rootPath());
    QVERIFY(noSet());

    // Put back: the backup goes onto it.
    mounted = true;
    w->setDir1Path(chosen);
    msgboxscript::clear();
    press(w);
    QCOMPARE(texts(), QStringList{QStringLiteral("Backup was successful and saved")});
    QVERIFY(QFileInfo::exists(QDir(backup::backupFolder(chosen))
                                  .filePath(backup::databaseCopyName(platform::now().date()))));
}

void tst_backup::backupOfUnreadableFolderFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("cause");
    QTest::newRow("images is a file") << "file"
                                      << "images"
                                      << "is not a folder";
    QTest::newRow("images cannot be listed") << "unreadable"
                                             << "images"
                                             << "Permission denied";
    QTest::newRow("an unreadable subfolder") << "subfolder"
                                             << "images/old scans"
                                             << "Permission denied";
    QTest::newRow("an unreadable picture") << "picture"
                                           << "images/1.bmp"
                                           << "Permission denied";
    QString deep = QStringLiteral("telecon");
    for (int level = 0; level < 40; ++level)
        deep += QStringLiteral("/d");
    QTest::newRow("a folder 40 levels deep in telecon")
        << "deep" << deep + QStringLiteral("/deep.txt")
        << "Move it nearer the top of the telecon folder, then back up again";
}

void tst_backup::backupOfUnreadableFolderFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QFETCH(QString, cause);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    const QString images = env.path(QStringLiteral("images"));
    QString locked;
    if (kind == QLatin1String("file")) {
        QVERIFY(QDir(images).removeRecursively());
        write(images, "a file where the pictures belong");
    } else if (kind == QLatin1String("deep")) {
        QVERIFY(QDir().mkpath(QFileInfo(env.path(named)).path()));
        write(env.path(named), "a file received long ago");
    } else {
        locked = env.path(named);
        QVERIFY(QFile::setPermissions(locked, {}));
    }
    QTemporaryDir target;
    {
        ObeyFileModes obey;
        msgboxscript::clear();
        auto *w = Forms::show<frmbackup>();
        w->setDir1Path(target.path());
        press(w);
    }
    if (!locked.isEmpty())
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(texts().size(), 1);
    const QString text = texts().at(0);
    QVERIFY2(text.startsWith(QStringLiteral("The backup was not completed.")), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(env.path(named))), qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QCOMPARE(msgboxscript::shown().at(0).icon, Icon::Critical);
    // Such a set is never restored as if it were whole.
    QVERIFY(!backup::isCompleteSet(
        QDir(backup::backupFolder(target.path())).filePath(backup::databaseCopyName(Day))));
}

void tst_backup::createdFilesArePrivate()
{
    TestEnv env;
    QCOMPARE(fileMode(db::databasePath()), 0600);
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    // The first start makes the two folders.
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("images"))));
    QVERIFY(env.login());
    QCOMPARE(fileMode(env.path(QStringLiteral("images"))), 0700);
    QCOMPARE(fileMode(env.path(QStringLiteral("telecon"))), 0700);
    seed(env);
    // Only a picture two folders down: each folder made on the way is private too.
    write(env.path(QStringLiteral("telecon/2026/march/scan.pdf")), "scan");
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    write(env.path(QStringLiteral("images/1.bmp")), "changed on day 2");
    QVERIFY(backup::makeBackup(target.path(), Day.addDays(1)).ok());
    const QDir set(backup::backupFolder(target.path()));
    QCOMPARE(fileMode(set.path()), 0700);
    QCOMPARE(fileMode(set.filePath(backup::databaseCopyName(Day))), 0600);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("images"))), 0700);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("images/old scans"))), 0700);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("images/1.bmp"))), 0600);
    QCOMPARE(fileMode(set.filePath(QStringLiteral(".zevra-complete"))), 0600);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("telecon/2026"))), 0700);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("telecon/2026/march"))), 0700);
    // The record of each copy's pictures and the versions set aside for the older copy.
    QDirIterator record(set.filePath(QStringLiteral(".zevra-pictures")),
                        QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int files = 0;
    while (record.hasNext()) {
        const QFileInfo fi(record.next());
        QCOMPARE(fileMode(fi.filePath()), fi.isDir() ? 0700 : 0600);
        files += fi.isFile() ? 1 : 0;
    }
    QCOMPARE(files, 4); // two lists, the set's own, and the first day's 1.bmp
    QCOMPARE(fileMode(set.filePath(QStringLiteral(".zevra-pictures"))), 0700);

    // Restored: the database and the pictures that came from the set.
    QFile::remove(env.path(QStringLiteral("images/1.bmp")));
    const backup::RestoreOutcome outcome =
        backup::restoreSet(set.filePath(backup::databaseCopyName(Day)));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failures.join(QLatin1Char('\n'))));
    QCOMPARE(fileMode(db::databasePath()), 0600);
    QCOMPARE(fileMode(env.path(QStringLiteral("images/1.bmp"))), 0600);
}

void tst_backup::anotherCopysRestoreIsSeen()
{
    // Two copies of the program on one folder: the other one restores while this one runs.
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    addPatients(1, 3);
    QTemporaryDir target;
    const QString copy = QDir(target.path()).filePath(QStringLiteral("other.zevra"));
    QVERIFY(backup::copyDatabase(copy));
    addPatients(4, 1);
    QCOMPARE(std::rename(QFile::encodeName(copy).constData(),
                         QFile::encodeName(db::databasePath()).constData()),
             0);

    // This copy goes on writing, into the file now in place.
    mainmodule::AppendAuditRow(QStringLiteral("Dr. Asha"), QStringLiteral("logout"));
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 3);
    db::close();
    QCOMPARE(TestEnv::auditEvents(), QStringList{QStringLiteral("Dr. Asha|logout")});
}

void tst_backup::restoreWindowAsksFirst()
{
    TestEnv env;
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::copyDatabase(
        QDir(target.path()).filePath(QStringLiteral("backup12-13-2026 .zevra"))));
    write(QDir(target.path()).filePath(QStringLiteral("notes.txt")), "not listed");
    db::live().exec(QStringLiteral("DELETE FROM generalinfo"));
    const QByteArray dbBefore = read(db::databasePath());

    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(target.path());
    // Only the database copies are listed.
    QTRY_COMPARE(w->fileModel()->rowCount(w->File1->rootIndex()), 1);

    // Nothing chosen: asked to choose, the window stays.
    press(w);
    QCOMPARE(texts(), QStringList{QStringLiteral("please select backup file")});
    QCOMPARE(msgboxscript::shown().at(0).icon, Icon::Information);
    QVERIFY(Forms::loaded<frmrestore>());

    // No: the window closes and nothing is copied.
    msgboxscript::clear();
    chooseFile(w, QStringLiteral("backup12-13-2026 .zevra"));
    msgboxscript::answer(QMessageBox::No);
    press(w);
    QCOMPARE(texts().size(), 1);
    QVERIFY(!Forms::loaded<frmrestore>());
    QCOMPARE(read(db::databasePath()), dbBefore);
}

void tst_backup::folderListStillOnceReached_data()
{
    QTest::addColumn<int>("reach");
    QTest::newRow("left alone: follows the chosen folder") << int(QEvent::None);
    QTest::newRow("opened under a resting pointer: follows") << int(QEvent::Enter);
    QTest::newRow("pointer moved over the list") << int(QEvent::MouseMove);
    QTest::newRow("a key pressed in the list") << int(QEvent::KeyPress);
}

void tst_backup::folderListStillOnceReached()
{
    QFETCH(int, reach);
    TestEnv env;
    // Enough folders beside the chosen one that the list has to scroll to show it.
    QTemporaryDir target;
    for (int i = 0; i < 60; ++i)
        QVERIFY(QDir(target.path()).mkpath(QStringLiteral("folder %1").arg(i, 2, 10, QChar('0'))));
    const QString chosen = QDir(target.path()).filePath(QStringLiteral("zz backups"));
    QVERIFY(QDir().mkpath(chosen));

    auto *w = Forms::show<frmrestore>();
    auto *model = qobject_cast<QFileSystemModel *>(w->Dir1->model());
    QVERIFY(model);
    w->setDir1Path(chosen);
    QTRY_COMPARE(model->rowCount(model->index(target.path())), 61);
    // The model sorts the rows a moment after they arrive; until then the chosen folder may sit
    // among the first rows, in view without scrolling.
    QTRY_COMPARE(model->index(chosen).row(), 60);
    QScrollBar *bar = w->Dir1->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);

    const auto followed = [&] {
        bar->setValue(0);
        emit model->directoryLoaded(target.path());
        return bar->value() != 0;
    };
    QVERIFY(followed());
    // Rows sorted after the read move the chosen folder again: it is brought back.
    bar->setValue(0);
    emit model->layoutChanged();
    QVERIFY(bar->value() != 0);
    if (reach == QEvent::Enter) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w->Dir1->viewport(), &enter);
    } else if (reach == QEvent::MouseMove) {
        QTest::mouseMove(w->Dir1->viewport(), QPoint(6, 6));
    } else if (reach == QEvent::KeyPress) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(w->Dir1, &key);
    }
    // Once reached for, the rows stay where they are; a folder shown anew is followed again.
    QCOMPARE(followed(), reach == QEvent::None || reach == QEvent::Enter);
    w->setDir1Path(chosen);
    QVERIFY(followed());
    QCOMPARE(w->Dir1Path(), chosen);
}

void tst_backup::reminderTick_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("remind me later") << "later" << true;
    QTest::newRow("close box") << "close" << true;
    QTest::newRow("yes, then a backup") << "yes" << true;
    QTest::newRow("a backup that fails") << "failed backup" << false;
    QTest::newRow("timer switched off meanwhile") << "off" << true;
}

void tst_backup::reminderTick()
{
    QFETCH(QString, how);
    QFETCH(bool, restarts);
    TestEnv env;
    mdifrmzevra *main = env.login();
    Session &s = session();
    QCOMPARE(s.BackupLimit, 240);

    for (int tick = 1; tick <= 240; ++tick) {
        main->tmrbckup_Timer();
        QVERIFY(!Forms::loaded<backupmessage>());
    }
    QCOMPARE(s.BackupCount, 240);
    main->tmrbckup_Timer();
    auto *reminder = Forms::loaded<backupmessage>();
    QVERIFY(reminder && reminder->isVisible());
    // Every later tick shows it again, the same window.
    main->tmrbckup_Timer();
    QCOMPARE(Forms::loaded<backupmessage>(), reminder);
    QCOMPARE(s.BackupCount, 240);

    QTemporaryDir target;
    msgboxscript::clear();
    if (how == QLatin1String("later")) {
        reminder->Command2->click();
    } else if (how == QLatin1String("close")) {
        reminder->close();
    } else if (how == QLatin1String("off")) {
        main->tmrbckup.stop();
        reminder->Command2->click();
    } else {
        reminder->Command1->click();
        auto *w = Forms::loaded<frmbackup>();
        QVERIFY(w && w->isVisible());
        // The reminder closing counts as well; look at the backup alone.
        s.BackupCount = 240;
        if (how == QLatin1String("failed backup"))
            write(QDir(target.path()).filePath(QStringLiteral("backup zevra")), "a file");
        w->setDir1Path(target.path());
        press(w);
    }
    QVERIFY(!Forms::loaded<backupmessage>());
    QCOMPARE(s.BackupCount, restarts ? 0 : 240);
    // Switched off by the options or the lock, the timer stays off.
    QCOMPARE(main->tmrbckup.isActive(), how != QLatin1String("off"));
    if (how == QLatin1String("failed backup")) {
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts().at(0).startsWith(QStringLiteral("The backup was not completed.")));
        QVERIFY(texts().at(0).contains(QStringLiteral("creating the folder")));
        main->tmrbckup_Timer();
        QVERIFY(Forms::loaded<backupmessage>());
    } else {
        main->tmrbckup_Timer();
        QCOMPARE(s.BackupCount, 1);
        QVERIFY(!Forms::loaded<backupmessage>());
    }
}

void tst_backup::windowAnswersWhileItCopies_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("then");
    for (const char *window : {"backup", "restore"})
        for (const char *then : {"done", "done under the lock", "window closed", "program ended"})
            QTest::addRow("%s, %s", window, then)
                << QString::fromLatin1(window) << QString::fromLatin1(then);
}

void tst_backup::windowAnswersWhileItCopies()
{
    QFETCH(QString, window);
    QFETCH(QString, then);
    const bool backingUp = window == QLatin1String("backup");
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QString set = backup::backupFolder(target.path());
    db::live().exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    write(env.path(QStringLiteral("images/1.bmp")), "changed since");
    const QMap<QString, QByteArray> setBefore = tree(set);
    const QMap<QString, QString> dataBefore = snapshot(env);

    // The worker waits at its first safe point until the test lets it go.
    worker::testing::hold(true);
    const auto letGo = qScopeGuard([] { worker::testing::hold(false); });
    msgboxscript::clear();
    pinNow(QDateTime(Day.addDays(1), QTime(10, 0)));
    Form *w = nullptr;
    QPushButton *start = nullptr, *close = nullptr;
    QWidget *list = nullptr;
    JobProgress *progress = nullptr;
    QPointer<WorkerJob> job;
    if (backingUp) {
        auto *b = Forms::show<frmbackup>();
        b->setDir1Path(target.path());
        b->Command1->click();
        w = b, start = b->Command1, close = b->Command2, list = b->Dir1;
        progress = b->Progress1, job = b->job();
    } else {
        auto *r = Forms::show<frmrestore>();
        r->setDir1Path(set);
        chooseFile(r, backup::databaseCopyName(Day));
        r->Command1->click();
        w = r, start = r->Command1, close = r->Command2, list = r->Dir1;
        progress = r->Progress1, job = r->job();
    }
    QVERIFY(job && job->isRunning());
    worker::testing::waitUntilHeld();

    // The window answers while the worker copies: what is posted to it runs, and it shows the
    // progress in place of the folder list, its Close still there to be pressed.
    bool answered = false;
    QTimer::singleShot(0, w, [&answered] { answered = true; });
    QCoreApplication::processEvents();
    QVERIFY(answered);
    progress->tmrProgress_Timer();
    QVERIFY(progress->isVisible() && progress->barProgress->isVisible());
    QVERIFY(!list->isVisible());
    QVERIFY(!start->isEnabled());
    QVERIFY(close->isEnabled());
    QCOMPARE(texts(), backingUp
                          ? QStringList()
                          : QStringList{QStringLiteral("Restore operation will erase all data in "
                                                       "currently used database, Do you still want "
                                                       "to proceed?")});
    msgboxscript::clear();
    // The other of the two waits: a restore replaces the folders a backup reads.
    if (backingUp) {
        auto *other = Forms::show<frmrestore>();
        other->Command1->click();
        QVERIFY(!other->isRunning());
        other->unloadForm();
    } else {
        auto *other = Forms::show<frmbackup>();
        other->Command1->click();
        QVERIFY(!other->isRunning());
        other->unloadForm();
    }
    QCOMPARE(texts(), QStringList{backingUp ? QStringLiteral("A backup is being made. Start the "
                                                             "restore once it is done.")
                                            : QStringLiteral("A restore is being made. Start the "
                                                             "backup once it is done.")});
    msgboxscript::clear();

    if (then.startsWith(QLatin1String("done"))) {
        // The lock hides the window: what it did is told when the window shows again.
        const bool locked = then == QLatin1String("done under the lock");
        if (locked)
            w->hide();
        worker::testing::hold(false);
        job->wait();
        if (locked) {
            QCOMPARE(texts(), QStringList());
            w->show();
            QCoreApplication::processEvents();
        }
        QCOMPARE(texts().size(), 1);
        QVERIFY2(texts().at(0) == (backingUp ? QStringLiteral("Backup was successful and saved")
                                             : QStringLiteral("Data restored successfully")),
                 qPrintable(texts().at(0)));
        QVERIFY(backingUp ? QFileInfo::exists(copyIn(target.path(), Day.addDays(1)))
                          : snapshot(env) != dataBefore);
    } else {
        if (then == QLatin1String("window closed")) {
            // Closing waits for a safe point: the window stays until the worker has stopped.
            close->click();
            QVERIFY(Forms::all().contains(w));
            QVERIFY(progress->lblProgress->text().startsWith(QStringLiteral("Stopping")));
            job->wait();
        } else {
            // The program's end stops the worker at its next safe point and waits for it.
            platform::endProgram();
            QVERIFY(programEnded());
            QVERIFY(!job->isRunning());
        }
        // Stopped where nothing was half made: no message, the set and the data as they were,
        // nothing staged left behind.
        QCOMPARE(texts(), QStringList());
        QCOMPARE(tree(set), setBefore);
        QCOMPARE(snapshot(env), dataBefore);
        QCOMPARE(restoreLeftovers(env), QStringList());
    }
    if (then != QLatin1String("program ended"))
        QVERIFY(!Forms::all().contains(w));
}

QTEST_MAIN(tst_backup)
#include "tst_backup.moc"
