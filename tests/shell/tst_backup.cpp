#include "support/filemodes.h"
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "shell/backup.h"
#include "shell/backupmessage.h"
#include "shell/frmbackup.h"
#include "shell/frmquicktool.h"
#include "shell/frmrestore.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

using namespace platform;

Q_DECLARE_METATYPE(backup::RestoreStep)

namespace {

const QDate Day(2026, 12, 13);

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
    db::Transaction t;
    for (int id = from; id < from + count; ++id)
        db::exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, lastname, address)"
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
    db::exec(QStringLiteral("INSERT INTO autocomplete_dictionary (word) VALUES ('asthma')"));
    db::exec(QStringLiteral("INSERT INTO log_viewer VALUES ('Dr. Asha', 'login', '2026-12-01', "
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
        db::select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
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

} // namespace

class tst_backup : public QObject
{
    Q_OBJECT
private slots:
    void backupSetNames_data();
    void backupSetNames();
    void roundTrip();
    void backupWhileAnotherConnectionWrites();
    void refusedRestoreChangesNothing_data();
    void refusedRestoreChangesNothing();
    void restoreAccepts_data();
    void restoreAccepts();
    void interruptedRestoreAtNextStart_data();
    void interruptedRestoreAtNextStart();
    void backupOfUnreadableFolderFails_data();
    void backupOfUnreadableFolderFails();
    void createdFilesArePrivate();
    void anotherCopysRestoreIsSeen();
    void restoreWindowAsksFirst();
    void folderListStillOnceReached_data();
    void folderListStillOnceReached();
    void reminderTick_data();
    void reminderTick();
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
        w->Command1->click();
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
    const QStringList sameDay = QDir(set).entryList({QStringLiteral("*.zevra")});
    QCOMPARE(sameDay, QStringList{QStringLiteral("backup12-13-2026 .zevra")});
    const QMap<QString, QString> saved = snapshot(env);
    backupFromWindow(Day.addDays(1));
    QCOMPARE(QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("backup12-13-2026 .zevra"),
                          QStringLiteral("backup12-14-2026 .zevra"), QStringLiteral("images"),
                          QStringLiteral("telecon")}));
    QCOMPARE(read(QDir(set).filePath(QStringLiteral("images/1.bmp"))), QByteArray(80000, 'A'));

    // The data change after the backup; a patient window stays open on the old data.
    db::exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    db::exec(QStringLiteral("INSERT INTO autocomplete_dictionary (word) VALUES ('only-new')"));
    mainmodule::FillWordLists();
    QFile::remove(env.path(QStringLiteral("images/2 chest x ray.bmp")));
    write(env.path(QStringLiteral("images/1.bmp")), "overwritten");
    write(env.path(QStringLiteral("images/added later.bmp")), "kept");
    Forms::show<frmdatawindow>();

    msgboxscript::clear();
    menuItem("mnurestore")->trigger();
    auto *w = Forms::loaded<frmrestore>();
    QVERIFY(w && w->isVisible());
    w->setDir1Path(set);
    chooseFile(w, QStringLiteral("backup12-13-2026 .zevra"));
    w->Command1->click();
    QCOMPARE(texts(),
             (QStringList{QStringLiteral("Restore operation will erase all data in currently used "
                                         "database, Do you still want to proceed?"),
                          QStringLiteral("Data restored successfully")}));
    QVERIFY(!Forms::loaded<frmrestore>());
    QVERIFY(!Forms::loaded<frmdatawindow>());

    // The restored data come back; a file the backup never had stays (the folders merge).
    QMap<QString, QString> now = snapshot(env);
    QCOMPARE(now.take(QStringLiteral("images/added later.bmp")).isEmpty(), false);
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
    std::atomic<bool> inTheMiddle{false};
    // Another connection rewrites every patient's address in one transaction. Its page cache is
    // tiny, so the uncommitted pages spill into the file while it holds the transaction open.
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
                inTheMiddle = true;
                QThread::msleep(300);
                c.commit();
                q.finish();
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (!inTheMiddle)
        QThread::msleep(1);
    QTemporaryDir target;
    const backup::Outcome outcome = backup::makeBackup(target.path(), Day);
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
    row("user_version 99", "sql", {"PRAGMA user_version = 99"}, refusal(backup::Refusal::Newer));
    row("an incomplete set", "incomplete", {}, refusal(backup::Refusal::Incomplete));
    row("a set without its images", "no images", {}, refusal(backup::Refusal::Incomplete));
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
    } else if (kind == QLatin1String("incomplete")) {
        // The mark a finished backup writes last.
        QVERIFY(QFile::remove(QDir(set).filePath(QStringLiteral(".zevra-complete"))));
    } else if (kind == QLatin1String("no images")) {
        QVERIFY(QDir(QDir(set).filePath(QStringLiteral("images"))).removeRecursively());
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
    w->Command1->click();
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
    // A file of the first version: no indexes yet; it is brought up to date once restored.
    QTest::newRow("a file of version 1") << QStringList{QStringLiteral("version 1")};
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
        for (const auto &r : db::select(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
            sql.append(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
        QVERIFY(!sql.isEmpty());
        sql.append(QStringLiteral("PRAGMA user_version = 1"));
    }
    runSql(file, sql);
    db::exec(QStringLiteral("DELETE FROM generalinfo"));

    msgboxscript::clear();
    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(set);
    chooseFile(w, backup::databaseCopyName(Day));
    w->Command1->click();
    QCOMPARE(texts().last(), QStringLiteral("Data restored successfully"));
    QCOMPARE(db::scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 30);
    QCOMPARE(db::scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("*~*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void tst_backup::interruptedRestoreAtNextStart_data()
{
    QTest::addColumn<backup::RestoreStep>("step");
    QTest::addColumn<bool>("finished");
    QTest::newRow("staged, not yet swapped") << backup::RestoreStep::Staged << false;
    QTest::newRow("database swapped, pictures not") << backup::RestoreStep::DatabaseSwapped << true;
    QTest::newRow("both swapped, old pictures kept") << backup::RestoreStep::FoldersSwapped << true;
}

void tst_backup::interruptedRestoreAtNextStart()
{
    QFETCH(backup::RestoreStep, step);
    QFETCH(bool, finished);
    TestEnv env;
    env.seedAccount(QStringLiteral("Dr. Asha"), QStringLiteral("secret-1"));
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const auto fromSet = snapshot(env);
    // Afterwards: fewer patients, a changed picture, a new one.
    db::exec(QStringLiteral("DELETE FROM generalinfo WHERE patientId > 10"));
    write(env.path(QStringLiteral("images/1.bmp")), "changed later");
    write(env.path(QStringLiteral("images/added later.bmp")), "kept");
    const auto live = snapshot(env);

    backup::testing::stopRestoreAfter(step);
    backup::restoreSet(
        QDir(backup::backupFolder(target.path())).filePath(backup::databaseCopyName(Day)));
    backup::testing::stopRestoreAfter(std::nullopt);

    // The next start.
    db::close();
    backup::finishInterruptedRestore();
    QMap<QString, QString> now = snapshot(env);
    if (finished) {
        // Database and pictures both from the set (the folders merge: a newer file stays).
        QCOMPARE(now.take(QStringLiteral("images/added later.bmp")).isEmpty(), false);
        QCOMPARE(now, fromSet);
    } else {
        QCOMPARE(now, live);
    }
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("*~*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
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
        w->Command1->click();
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
    seed(env);
    QTemporaryDir target;
    QVERIFY(backup::makeBackup(target.path(), Day).ok());
    const QDir set(backup::backupFolder(target.path()));
    QCOMPARE(fileMode(set.path()), 0700);
    QCOMPARE(fileMode(set.filePath(backup::databaseCopyName(Day))), 0600);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("images"))), 0700);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("images/old scans"))), 0700);
    QCOMPARE(fileMode(set.filePath(QStringLiteral("images/1.bmp"))), 0600);
    QCOMPARE(fileMode(set.filePath(QStringLiteral(".zevra-complete"))), 0600);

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
    QCOMPARE(db::scalar(QStringLiteral("SELECT count(*) FROM generalinfo")).toInt(), 3);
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
    db::exec(QStringLiteral("DELETE FROM generalinfo"));
    const QByteArray dbBefore = read(db::databasePath());

    auto *w = Forms::show<frmrestore>();
    w->setDir1Path(target.path());
    // Only the database copies are listed.
    QTRY_COMPARE(w->fileModel()->rowCount(w->File1->rootIndex()), 1);

    // Nothing chosen: asked to choose, the window stays.
    w->Command1->click();
    QCOMPARE(texts(), QStringList{QStringLiteral("please select backup file")});
    QCOMPARE(msgboxscript::shown().at(0).icon, Icon::Information);
    QVERIFY(Forms::loaded<frmrestore>());

    // No: the window closes and nothing is copied.
    msgboxscript::clear();
    chooseFile(w, QStringLiteral("backup12-13-2026 .zevra"));
    msgboxscript::answer(QMessageBox::No);
    w->Command1->click();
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
        w->Command1->click();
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

QTEST_MAIN(tst_backup)
#include "tst_backup.moc"
