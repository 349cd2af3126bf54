#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "shell/backup.h"
#include "shell/backupmessage.h"
#include "shell/frmbackup.h"
#include "shell/frmquicktool.h"
#include "shell/frmrestore.h"
#include "services/mainmodule.h"
#include "shell/mdifrmzevra.h"
#include "services/session.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace platform;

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
    void restoreWindowAsksFirst();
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
    QTest::addColumn<QString>("message");
    const auto refusal = [](backup::Refusal r) { return backup::refusalText(r); };
    QTest::newRow("not a database") << "text" << refusal(backup::Refusal::NotDatabase);
    QTest::newRow("empty file") << "empty" << refusal(backup::Refusal::NotDatabase);
    QTest::newRow("truncated copy") << "truncated" << refusal(backup::Refusal::Damaged);
    QTest::newRow("with a trigger") << "trigger" << refusal(backup::Refusal::TriggersOrViews);
    QTest::newRow("with a view") << "view" << refusal(backup::Refusal::TriggersOrViews);
    QTest::newRow("another program's database") << "foreign" << refusal(backup::Refusal::Foreign);
    QTest::newRow("a table without its columns") << "columns" << refusal(backup::Refusal::Foreign);
    QTest::newRow("a newer version") << "newer" << refusal(backup::Refusal::Newer);
    QTest::newRow("a data window will not close")
        << "window"
        << "A window with unsaved data stayed open. Nothing was restored; the current data are "
           "unchanged.";
}

void tst_backup::refusedRestoreChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestEnv env;
    seed(env);
    QTemporaryDir target;
    const QString file = QDir(target.path()).filePath(QStringLiteral("backup12-13-2026 .zevra"));
    QVERIFY(backup::copyDatabase(file));
    write(QDir(target.path()).filePath(QStringLiteral("images/1.bmp")), "from the backup");
    QDir().mkpath(QDir(target.path()).filePath(QStringLiteral("telecon")));

    if (kind == QLatin1String("text")) {
        write(file, "Dear colleague,\nthe notes you asked for.\n");
    } else if (kind == QLatin1String("empty")) {
        write(file, QByteArray());
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray whole = read(file);
        write(file, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("trigger")) {
        runSql(file, {QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON log_viewer BEGIN "
                                     "DELETE FROM generalinfo; END")});
    } else if (kind == QLatin1String("view")) {
        runSql(file, {QStringLiteral("CREATE VIEW names AS SELECT firstname FROM generalinfo")});
    } else if (kind == QLatin1String("foreign")) {
        QFile::remove(file);
        runSql(file, {QStringLiteral("CREATE TABLE invoices (id INTEGER, amount REAL)"),
                      QStringLiteral("INSERT INTO invoices VALUES (1, 9.5)")});
    } else if (kind == QLatin1String("columns")) {
        runSql(file, {QStringLiteral("DROP TABLE generalinfo"),
                      QStringLiteral("CREATE TABLE generalinfo (id INTEGER, name TEXT)")});
    } else if (kind == QLatin1String("newer")) {
        runSql(file, {QStringLiteral("PRAGMA user_version = 99")});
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
    w->setDir1Path(target.path());
    chooseFile(w, QStringLiteral("backup12-13-2026 .zevra"));
    w->Command1->click();
    frmdatawindow::refuseClose = false;

    QCOMPARE(texts().size(), 2);
    QCOMPARE(texts().at(1), message);
    QCOMPARE(msgboxscript::shown().at(1).icon,
             kind == QLatin1String("window") ? Icon::Warning : Icon::Critical);
    db::close();
    QCOMPARE(read(db::databasePath()), dbBefore);
    QCOMPARE(snapshot(env), before);
    QCOMPARE(QDir(env.folder()).entryList({QStringLiteral("*~")}), QStringList());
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
