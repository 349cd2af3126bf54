#include "shell/backup.h"

#include "platform/program.h"
#include "services/database.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <filesystem>
#include <system_error>
#include <thread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace backup {
namespace {

// A file being written carries this suffix until it is complete; the restore window lists only
// "*.zevra", so a half-written copy never shows there.
const QString PartSuffix = QStringLiteral(".part~");
const char *const Folders[] = {"images", "telecon"};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Replaces `to` by `from` in one step (rename over), so readers see the old file or the new one.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    if (ec && error)
        *error = QString::fromStdString(ec.message());
    return !ec;
}

// The data must be on the disk before the rename makes it the file of record.
bool flushToDisk(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
#ifdef Q_OS_WIN
    return ::_commit(f.handle()) == 0;
#else
    return ::fsync(f.handle()) == 0;
#endif
}

// Copies the whole content; returns the bytes written, with `error` set on a failure. The kernel
// copies without a round trip through the program where it can; otherwise large blocks.
qint64 copyContent(QFile &in, QFile &out, QString *error)
{
    qint64 copied = 0;
#ifdef Q_OS_LINUX
    for (;;) {
        const ssize_t n =
            ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(1) << 30, 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n == 0)
            return copied;
        const int e = errno;
        if (e == EINTR)
            continue;
        // Some file systems or kernels cannot; the plain copy below does it then.
        if (copied > 0 || (e != EXDEV && e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)) {
            *error = QString::fromLocal8Bit(std::strerror(e));
            return copied;
        }
        break;
    }
#endif
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            *error = in.errorString();
            return copied;
        }
        if (n == 0)
            return copied;
        if (out.write(block.constData(), n) != n) {
            *error = out.errorString();
            return copied;
        }
        copied += n;
    }
}

QString connectionName(const char *what)
{
    static QAtomicInt counter;
    return QStringLiteral("zevra-%1-%2")
        .arg(QLatin1String(what))
        .arg(counter.fetchAndAddRelaxed(1));
}

// Runs work on a connection of its own to `path`, opened with `options`, and removes the
// connection afterwards. Returns false with the driver's text when the file cannot be opened.
template <class Work>
bool withConnection(const QString &path, const QString &options, QString *error, Work work)
{
    const QString name = connectionName("backup");
    bool opened = false;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(path);
        c.setConnectOptions(options);
        opened = c.open();
        if (opened)
            work(c);
        else if (error)
            *error = c.lastError().text();
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    return opened;
}

QStringList tableColumns(QSqlDatabase &c, const QString &table)
{
    QStringList out;
    QSqlQuery q(c);
    // Table names here come from the program's own schema, never from the file or the user.
    if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        while (q.next())
            out.append(q.value(1).toString());
    return out;
}

struct Table
{
    QString name;
    QStringList columns;
};

// The tables this build creates, read from a fresh in-memory database so the check never drifts
// from the schema.
const QList<Table> &expectedTables()
{
    static const QList<Table> tables = [] {
        QList<Table> out;
        withConnection(QStringLiteral(":memory:"), QString(), nullptr, [&](QSqlDatabase &c) {
            db::ensureSchema(c);
            QStringList names;
            {
                QSqlQuery q(c);
                q.exec(QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
                while (q.next())
                    names.append(q.value(0).toString());
            }
            for (const QString &name : names)
                out.append({name, tableColumns(c, name)});
        });
        return out;
    }();
    return tables;
}

Refusal inspect(QSqlDatabase &c)
{
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        return Refusal::Damaged;
    QStringList report;
    while (q.next())
        report.append(q.value(0).toString());
    if (report != QStringList{QStringLiteral("ok")})
        return Refusal::Damaged;

    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return Refusal::Damaged;
    const int version = q.value(0).toInt();

    // Windows read columns by position: every table must be there with its columns in order.
    // Later versions only append columns, so an older file may have fewer and a newer one more.
    for (const Table &t : expectedTables()) {
        const QStringList have = tableColumns(c, t.name);
        const int n = int(std::min(have.size(), t.columns.size()));
        if (n == 0 || have.mid(0, n) != t.columns.mid(0, n))
            return Refusal::Foreign;
        if (version == db::schemaVersion() && have.size() != t.columns.size())
            return Refusal::Foreign;
    }
    if (!q.exec(QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')")) ||
        !q.next())
        return Refusal::Damaged;
    if (q.value(0).toInt() > 0)
        return Refusal::TriggersOrViews;
    if (version > db::schemaVersion())
        return Refusal::Newer;
    if (version < 1)
        return Refusal::Foreign;
    return Refusal::None;
}

} // namespace

QString backupFolder(const QString &chosenFolder)
{
    return QDir(chosenFolder).filePath(QStringLiteral("backup zevra"));
}

QString databaseCopyName(const QDate &day)
{
    // Digits only, so the name does not depend on the regional settings.
    return QStringLiteral("backup%1-%2-%3 .zevra")
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

bool copyFile(const QString &from, const QString &to, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo source(from);
    if (!source.isFile())
        return fail(QStringLiteral("not found"));
    const QString part = to + PartSuffix;
    QString why;
    {
        QFile in(from);
        QFile out(part);
        if (!in.open(QIODevice::ReadOnly))
            return fail(in.errorString());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(out.errorString());
        const qint64 copied = copyContent(in, out, &why);
        if (!out.flush() && why.isEmpty())
            why = out.errorString();
        out.close();
        if (why.isEmpty() && (copied != source.size() || QFileInfo(part).size() != copied))
            why = QStringLiteral("the copy is incomplete");
    }
    // A copy from read-only media must not leave a file the program cannot write later.
    if (why.isEmpty())
        QFile::setPermissions(part, source.permissions() | QFile::WriteOwner | QFile::WriteUser);
    if (why.isEmpty())
        replaceFile(part, to, &why);
    if (!why.isEmpty()) {
        QFile::remove(part);
        return fail(why);
    }
    return true;
}

bool copyFolder(const QString &from, const QString &into, QStringList *failures)
{
    bool ok = true;
    const auto fail = [&](const QString &line) {
        ok = false;
        if (failures)
            failures->append(line);
    };
    const QFileInfo source(from);
    if (!source.isDir()) {
        fail(QStringLiteral("copying the folder %1: it was not found").arg(native(from)));
        return false;
    }
    const QString dest = QDir(into).filePath(source.fileName());
    if (!QDir().mkpath(dest)) {
        fail(QStringLiteral("creating the folder %1").arg(native(dest)));
        return false;
    }
    const QString destCanonical = QFileInfo(dest).canonicalFilePath();
    if (source.canonicalFilePath() == destCanonical)
        return true;

    // Each folder is listed before its files are copied, and the destination is left out when it
    // lies inside the source (a backup into the images folder), so nothing copies itself.
    const auto walk = [&](const auto &self, const QString &srcDir, const QString &dstDir) -> void {
        const QFileInfoList entries = QDir(srcDir).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString target = QDir(dstDir).filePath(entry.fileName());
            if (entry.isDir()) {
                // A link to a folder could lead in a circle; the program never makes one.
                if (entry.isSymLink() || entry.canonicalFilePath() == destCanonical)
                    continue;
                if (!QDir().mkpath(target)) {
                    fail(QStringLiteral("creating the folder %1").arg(native(target)));
                    continue;
                }
                self(self, entry.filePath(), target);
                continue;
            }
            QString why;
            if (!copyFile(entry.filePath(), target, &why))
                fail(QStringLiteral("copying %1 (%2)").arg(native(entry.filePath()), why));
        }
    };
    walk(walk, from, dest);
    return ok;
}

bool copyDatabase(const QString &target, QString *error)
{
    const QString part = target + PartSuffix;
    QFile::remove(part);
    QString why;
    // A connection of its own, read-only: VACUUM INTO reads one snapshot in a read transaction,
    // so the copy is consistent while the program's connection (or any other) writes.
    const bool opened = withConnection(
        db::databasePath(), QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"),
        &why, [&](QSqlDatabase &c) {
            QSqlQuery q(c);
            if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
                why = q.lastError().text();
                return;
            }
            q.addBindValue(part);
            if (!q.exec())
                why = q.lastError().text();
        });
    if (opened && why.isEmpty() && !QFileInfo(part).isFile())
        why = QStringLiteral("no copy was written");
    if (why.isEmpty() && !flushToDisk(part))
        why = QStringLiteral("the copy could not be written to the disk");
    if (why.isEmpty() && !replaceFile(part, target, &why))
        why = why.isEmpty() ? QStringLiteral("the copy could not be renamed") : why;
    if (!why.isEmpty()) {
        QFile::remove(part);
        if (error)
            *error = why;
        return false;
    }
    return true;
}

QString failureText(const QString &heading, const QStringList &failures)
{
    constexpr int Shown = 8;
    QStringList lines{heading};
    for (int i = 0; i < failures.size() && i < Shown; ++i)
        lines.append(QStringLiteral("- ") + failures.at(i));
    if (failures.size() > Shown)
        lines.append(QStringLiteral("- and %1 more").arg(failures.size() - Shown));
    return lines.join(QLatin1Char('\n'));
}

Outcome makeBackup(const QString &chosenFolder, const QDate &day)
{
    Outcome out;
    const QString folder = backupFolder(chosenFolder);
    if (!mainmodule::FolderExists(folder) && !QDir().mkpath(folder))
        out.failures.append(QStringLiteral("creating the folder %1").arg(native(folder)));

    // The database copy is mostly the engine's work and the folder copies mostly the disk's, so
    // they run side by side; the copy has a connection of its own in its own thread.
    const QString target = QDir(folder).filePath(databaseCopyName(day));
    QString databaseError;
    bool databaseCopied = false;
    std::thread databaseCopy([&] { databaseCopied = copyDatabase(target, &databaseError); });

    QStringList folderFailures;
    for (const char *name : Folders) {
        const QString source = platform::programPath(QLatin1String(name));
        if (mainmodule::FolderExists(source)) {
            copyFolder(source, folder, &folderFailures);
        } else {
            // Nothing saved there yet: the set still gets the folder, empty.
            const QString empty = QDir(folder).filePath(QLatin1String(name));
            if (!QDir().mkpath(empty))
                folderFailures.append(QStringLiteral("creating the folder %1").arg(native(empty)));
        }
    }
    databaseCopy.join();
    if (!databaseCopied)
        out.failures.append(
            QStringLiteral("copying the database to %1 (%2)").arg(native(target), databaseError));
    out.failures.append(folderFailures);
    return out;
}

Refusal checkDatabaseFile(const QString &path)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return Refusal::Unreadable;
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            return Refusal::NotDatabase;
    }
    Refusal result = Refusal::Unreadable;
    withConnection(path, QStringLiteral("QSQLITE_OPEN_READONLY"), nullptr,
                   [&](QSqlDatabase &c) { result = inspect(c); });
    return result;
}

QString refusalText(Refusal refusal)
{
    const char *text = "";
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Unreadable:
        text = "The selected backup file could not be read.";
        break;
    case Refusal::NotDatabase:
        text = "The selected file is not a database backup.";
        break;
    case Refusal::Damaged:
        text = "The selected backup file is damaged or incomplete.";
        break;
    case Refusal::Foreign:
        text = "The selected file is not a backup of this program's database.";
        break;
    case Refusal::Newer:
        text = "The selected backup was made by a newer version of this program.";
        break;
    case Refusal::TriggersOrViews:
        text = "The selected backup file holds triggers or views, which this program's database "
               "never has.";
        break;
    }
    return QString::fromUtf8(text) +
           QStringLiteral(" Nothing was restored; the current data are unchanged.");
}

RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap)
{
    RestoreOutcome out;
    const QString live = db::databasePath();
    const QString staged = live + QStringLiteral(".restore") + PartSuffix;
    const auto dropStaged = [&] {
        QFile::remove(staged);
        QFile::remove(staged + QStringLiteral("-journal"));
    };
    dropStaged();

    // The check reads the very bytes that will be swapped in.
    if (!copyFile(backupFile, staged)) {
        dropStaged();
        out.refusal = Refusal::Unreadable;
        return out;
    }
    out.refusal = checkDatabaseFile(staged);
    if (out.refusal == Refusal::None && !flushToDisk(staged))
        out.refusal = Refusal::Unreadable;
    if (out.refusal != Refusal::None) {
        dropStaged();
        return out;
    }
    if (beforeSwap && !beforeSwap()) {
        dropStaged();
        out.cancelled = true;
        return out;
    }

    db::close();
    QString why;
    if (!replaceFile(staged, live, &why)) {
        dropStaged();
        out.failures.append(QStringLiteral("replacing the database (%1)").arg(why));
        return out;
    }
    out.replaced = true;
    // A journal left by a crash belongs to the old file and must not be rolled into the new one.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(live + QLatin1String(suffix));
    try {
        db::connection();
    } catch (const RuntimeError &e) {
        out.failures.append(
            QStringLiteral("opening the restored database (%1)").arg(QString::fromUtf8(e.what())));
    }

    const QString setFolder = QFileInfo(backupFile).absolutePath();
    for (const char *name : Folders) {
        const QString source = QDir(setFolder).filePath(QLatin1String(name));
        if (!mainmodule::FolderExists(source)) {
            out.failures.append(QStringLiteral("copying the %1 folder: there is none beside %2")
                                    .arg(QLatin1String(name), native(backupFile)));
            continue;
        }
        copyFolder(source, platform::programFolder(), &out.failures);
    }
    return out;
}

} // namespace backup
