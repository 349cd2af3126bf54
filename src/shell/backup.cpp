#include "shell/backup.h"

#include "platform/program.h"
#include "services/database.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace backup {
namespace {

namespace fs = std::filesystem;

// A file being written carries this suffix until it is complete; the restore window lists only
// "*.zevra", so a half-written copy never shows there.
const QString PartSuffix = QStringLiteral(".part~");
// What a restore stages beside the live files, and the folders it replaces.
const QString StagedSuffix = QStringLiteral(".restore.part~");
const QString OldSuffix = QStringLiteral(".old~");
// Written once everything is staged: from then on an interrupted restore is finished, not undone.
const QString CommitMark = QStringLiteral("patientinfo.mdb.restore-commit~");
// In a backup set: the database copies whose backup finished every step, one name a line.
const QString CompleteMark = QStringLiteral(".zevra-complete");
const char *const Folders[] = {"images", "telecon"};

// Patient data are for the program's user only.
constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions PrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

std::optional<RestoreStep> g_stopAfter;

// The test seam: true once, right after the chosen step.
bool stopsAfter(RestoreStep step)
{
    if (g_stopAfter != step)
        return false;
    g_stopAfter.reset();
    return true;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString qPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

bool exists(const QString &path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(fsPath(path), ec));
}

// Replaces `to` by `from` in one step (rename over), so readers see the old file or the new one.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    fs::rename(fsPath(from), fsPath(to), ec);
    if (ec && error)
        *error = QString::fromStdString(ec.message());
    return !ec;
}

// Makes one folder readable by the owner only; true when it is there afterwards.
bool makeFolder(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isDir())
        return true;
    if (!QDir().mkpath(fi.absolutePath()))
        return false;
    return QDir().mkdir(path, PrivateFolder) || QFileInfo(path).isDir();
}

void removeTree(const QString &path)
{
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
}

// Renames become durable with their folder's entry.
void syncFolder(const QString &path)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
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

// A small file written whole or not at all.
bool writeDurably(const QString &path, const QByteArray &bytes)
{
    const QString part = path + PartSuffix;
    QFile::remove(part);
    {
        QFile f(part);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, PrivateFile))
            return false;
        if (f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0) {
            f.close();
            QFile::remove(part);
            return false;
        }
    }
    if (!replaceFile(part, path, nullptr)) {
        QFile::remove(part);
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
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

// One entry of a schema: a table or an index with the statement that made it.
struct SchemaEntry
{
    QString type;
    QString sql;
};
using Schema = QMap<QString, SchemaEntry>;

QString normalised(const QString &sql)
{
    return sql.simplified();
}

Schema readSchema(QSqlDatabase &c, bool *ok)
{
    Schema out;
    QSqlQuery q(c);
    *ok = q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master"));
    while (*ok && q.next())
        out.insert(q.value(1).toString(),
                   {q.value(0).toString(), normalised(q.value(2).toString())});
    return out;
}

// The tables and indexes this build makes, read from a fresh in-memory database so the check
// never drifts from the schema.
const Schema &expectedSchema()
{
    static const Schema schema = [] {
        Schema out;
        withConnection(QStringLiteral(":memory:"), QString(), nullptr, [&](QSqlDatabase &c) {
            db::ensureSchema(c);
            bool ok = false;
            out = readSchema(c, &ok);
        });
        return out;
    }();
    return schema;
}

// Exactly one account with a user name and a password someone can type: an Argon2id hash, or
// clear text long enough for the log-in's rule (the next log-in replaces it by its hash).
bool holdsOneAccount(QSqlDatabase &c)
{
    QSqlQuery q(c);
    if (!q.exec(QStringLiteral("SELECT username, password FROM User_Control")))
        return false;
    int rows = 0;
    bool usable = false;
    static const QRegularExpression argon2id(QStringLiteral(
        "^\\$argon2id\\$v=\\d+\\$m=\\d+,t=\\d+,p=\\d+\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    while (q.next()) {
        ++rows;
        const QString user = q.value(0).toString();
        const QString password = q.value(1).toString();
        usable = !user.trimmed().isEmpty() && (password.startsWith(QLatin1String("$argon2"))
                                                   ? argon2id.match(password).hasMatch()
                                                   : password.size() >= 6);
    }
    return rows == 1 && usable;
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
    q.finish();
    if (version > db::schemaVersion())
        return Refusal::Newer;

    bool ok = false;
    const Schema have = readSchema(c, &ok);
    if (!ok)
        return Refusal::Damaged;
    const Schema &want = expectedSchema();
    bool anyOurs = false;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        anyOurs = anyOurs || (it->type == QLatin1String("table") && have.contains(it.key()));
    if (!anyOurs || version < 1)
        return Refusal::Foreign;
    // Exactly this program's tables, each made by the very statement the program uses (columns,
    // types, constraints and options alike); of the indexes only the program's own. SQLite's
    // internal tables are its own business.
    for (auto it = have.cbegin(); it != have.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("sqlite_")))
            continue;
        if (it->type == QLatin1String("trigger") || it->type == QLatin1String("view"))
            return Refusal::TriggersOrViews;
        const auto ours = want.constFind(it.key());
        if (ours == want.cend() || ours->type != it->type || ours->sql != it->sql)
            return Refusal::Altered;
    }
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        if (it->type == QLatin1String("table") && !have.contains(it.key()))
            return Refusal::Altered;
    if (!holdsOneAccount(c))
        return Refusal::NoAccount;
    return Refusal::None;
}

// The first page's header, before anything is copied: a file that is no SQLite database, or is
// shorter than its header says, goes no further.
Refusal checkHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Refusal::Unreadable;
    const QByteArray h = f.read(100);
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
        return Refusal::NotDatabase;
    const auto byte = [&h](int i) { return quint32(quint8(h.at(i))); };
    const auto big32 = [&](int i) {
        return (byte(i) << 24) | (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3);
    };
    qint64 pageSize = qint64((byte(16) << 8) | byte(17));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return Refusal::Damaged;
    const qint64 size = f.size();
    if (size < pageSize || size % pageSize != 0)
        return Refusal::Damaged;
    // The page count is valid when its version number equals the change counter.
    if (big32(92) == big32(24) && big32(28) != 0 && qint64(big32(28)) * pageSize != size)
        return Refusal::Damaged;
    return Refusal::None;
}

struct CopyResult
{
    QString why;
    bool diskFull = false;
};

// Copies one file through `to`.part~, flushed to the disk before the rename that makes it `to`.
CopyResult copyOne(const QString &from, const QString &to)
{
    CopyResult r;
    const QFileInfo source(from);
    if (!source.isFile()) {
        r.why = QStringLiteral("not found");
        return r;
    }
    const QString part = to + PartSuffix;
    QFile::remove(part);
    int lastErrno = 0;
    {
        QFile in(from);
        QFile out(part);
        if (!in.open(QIODevice::ReadOnly)) {
            r.why = in.errorString();
            return r;
        }
        // Created for the owner only, whatever the source's attributes: a copy from read-only
        // media must still be writable by the program later.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, PrivateFile)) {
            lastErrno = errno;
            r.why = out.errorString();
            r.diskFull = lastErrno == ENOSPC;
            return r;
        }
        errno = 0;
        const qint64 copied = copyContent(in, out, &r.why);
        lastErrno = errno;
        if (!out.flush() && r.why.isEmpty()) {
            lastErrno = errno;
            r.why = out.errorString();
        }
#ifndef Q_OS_WIN
        if (r.why.isEmpty() && ::fdatasync(out.handle()) != 0) {
            lastErrno = errno;
            r.why = errnoText(lastErrno);
        }
#endif
        out.close();
        if (r.why.isEmpty() && (copied != source.size() || QFileInfo(part).size() != copied))
            r.why = QStringLiteral("the copy is incomplete");
    }
    if (r.why.isEmpty())
        replaceFile(part, to, &r.why);
    if (!r.why.isEmpty()) {
        QFile::remove(part);
        r.diskFull = lastErrno == ENOSPC || lastErrno == EDQUOT ||
                     QStorageInfo(QFileInfo(to).absolutePath()).bytesAvailable() < source.size();
        // Qt cannot always tell why; the system can.
        if (r.why == QLatin1String("Unknown error") && lastErrno != 0)
            r.why = errnoText(lastErrno);
    }
    return r;
}

// The entries of one folder, read whole before anything is written (so a copy into the folder
// never copies itself); `error` names why the folder cannot be listed.
std::vector<fs::directory_entry> listFolder(const QString &dir, QString *error)
{
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    fs::directory_iterator it(fsPath(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        out.push_back(*it);
    if (ec)
        *error = QString::fromStdString(ec.message());
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.path().filename() < b.path().filename();
    });
    return out;
}

enum class Entry { Folder, File, Other };

// Links to folders are left out (they could lead in a circle; the program never makes one).
Entry kindOf(const fs::directory_entry &e)
{
    std::error_code ec;
    const fs::file_status own = e.symlink_status(ec);
    if (fs::is_directory(own))
        return Entry::Folder;
    const fs::file_status target = e.status(ec);
    if (fs::is_regular_file(target))
        return Entry::File;
    return Entry::Other;
}

struct TreeCopy
{
    QStringList *failures = nullptr;
    bool ok = true;
    bool diskFull = false;
    QString skipCanonical; // the destination, when it lies inside the source
    bool link = false;     // hard links instead of copies (staging the live folders)

    void fail(const QString &line)
    {
        ok = false;
        if (failures)
            failures->append(line);
    }

    // Copies the content of srcDir into dstDir, replacing files of the same name.
    void run(const QString &srcDir, const QString &dstDir)
    {
        QString why;
        const auto entries = listFolder(srcDir, &why);
        if (!why.isEmpty()) {
            fail(QStringLiteral("reading the folder %1 (%2)").arg(native(srcDir), why));
            return;
        }
        for (const fs::directory_entry &entry : entries) {
            const QString source = qPath(entry.path());
            const QString target = QDir(dstDir).filePath(qPath(entry.path().filename()));
            switch (kindOf(entry)) {
            case Entry::Folder:
                if (!skipCanonical.isEmpty() &&
                    QFileInfo(source).canonicalFilePath() == skipCanonical)
                    continue;
                if (!makeFolder(target)) {
                    fail(QStringLiteral("creating the folder %1").arg(native(target)));
                    continue;
                }
                run(source, target);
                break;
            case Entry::File: {
#ifndef Q_OS_WIN
                if (link && ::link(QFile::encodeName(source).constData(),
                                   QFile::encodeName(target).constData()) == 0)
                    continue;
#endif
                const CopyResult r = copyOne(source, target);
                if (!r.why.isEmpty()) {
                    diskFull = diskFull || r.diskFull;
                    fail(QStringLiteral("copying %1 (%2)").arg(native(source), r.why));
                }
                break;
            }
            case Entry::Other:
                break;
            }
        }
    }
};

// The bytes a folder's files take.
qint64 folderSize(const QString &dir)
{
    qint64 total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(fsPath(dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError))
            total += qint64(it->file_size(sizeError));
    }
    return total;
}

QStringList readCompleteMark(const QString &setFolder)
{
    QFile f(QDir(setFolder).filePath(CompleteMark));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString stagedPath(const QString &live)
{
    return live + StagedSuffix;
}

// Renames the staged database and folders over the live ones. Every step can run again after a
// kill: what is already in place is skipped.
bool rollForward(QStringList *failures)
{
    const QDir program(platform::programFolder());
    const QString live = db::databasePath();
    QString why;
    if (exists(stagedPath(live))) {
        if (!replaceFile(stagedPath(live), live, &why)) {
            // Nothing is swapped yet: undone rather than finished.
            failures->append(QStringLiteral("replacing the database (%1)").arg(why));
            QFile::remove(program.filePath(CommitMark));
            return false;
        }
        // A journal left by a crash belongs to the old file and must not be rolled into the new.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(live + QLatin1String(suffix));
        syncFolder(program.path());
    }
    if (stopsAfter(RestoreStep::DatabaseSwapped))
        return false;
    for (const char *name : Folders) {
        const QString folder = program.filePath(QLatin1String(name));
        const QString staged = stagedPath(folder);
        const QString old = folder + OldSuffix;
        if (!exists(staged))
            continue;
        if (exists(folder)) {
            removeTree(old);
            if (!replaceFile(folder, old, &why)) {
                failures->append(
                    QStringLiteral("setting the %1 folder aside (%2)").arg(native(folder), why));
                return false;
            }
        }
        if (!replaceFile(staged, folder, &why)) {
            failures->append(QStringLiteral("putting the restored %1 folder in place (%2)")
                                 .arg(QLatin1String(name), why));
            return false;
        }
    }
    syncFolder(program.path());
    if (stopsAfter(RestoreStep::FoldersSwapped))
        return false;
    QFile::remove(program.filePath(CommitMark));
    syncFolder(program.path());
    for (const char *name : Folders)
        removeTree(program.filePath(QLatin1String(name)) + OldSuffix);
    return true;
}

// Removes whatever a restore staged or set aside, unless a swap is still to be finished.
void sweepStaged()
{
    const QDir program(platform::programFolder());
    if (exists(program.filePath(CommitMark)))
        return;
    const QStringList leftovers = program.entryList(
        {QStringLiteral("*") + PartSuffix + QStringLiteral("*"), QStringLiteral("*") + OldSuffix},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : leftovers)
        removeTree(program.filePath(name));
}

} // namespace

namespace testing {
void stopRestoreAfter(std::optional<RestoreStep> step)
{
    g_stopAfter = step;
}
} // namespace testing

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
    const CopyResult r = copyOne(from, to);
    if (!r.why.isEmpty() && error)
        *error = r.why;
    return r.why.isEmpty();
}

bool copyFolder(const QString &from, const QString &into, QStringList *failures)
{
    TreeCopy copy;
    copy.failures = failures;
    const QFileInfo source(from);
    if (!source.exists()) {
        copy.fail(QStringLiteral("copying the folder %1: it was not found").arg(native(from)));
        return false;
    }
    if (!source.isDir()) {
        copy.fail(
            QStringLiteral("copying the folder %1: it is a file, not a folder").arg(native(from)));
        return false;
    }
    const QString dest = QDir(into).filePath(source.fileName());
    if (!makeFolder(dest)) {
        copy.fail(QStringLiteral("creating the folder %1").arg(native(dest)));
        return false;
    }
    copy.skipCanonical = QFileInfo(dest).canonicalFilePath();
    if (source.canonicalFilePath() == copy.skipCanonical)
        return true;
    copy.run(from, dest);
    return copy.ok;
}

bool copyDatabase(const QString &target, QString *error)
{
    const QString part = target + PartSuffix;
    QFile::remove(part);
    QString why;
    // VACUUM INTO writes into an empty file: made first, for the owner only.
    {
        QFile f(part);
        if (!f.open(QIODevice::WriteOnly, PrivateFile))
            why = f.errorString();
    }
    // A connection of its own, read-only: VACUUM INTO reads one snapshot in a read transaction,
    // so the copy is consistent while the program's connection (or any other) writes.
    const bool opened =
        why.isEmpty() &&
        withConnection(db::databasePath(),
                       QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"), &why,
                       [&](QSqlDatabase &c) {
                           QSqlQuery q(c);
                           if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
                               why = q.lastError().text();
                               return;
                           }
                           q.addBindValue(part);
                           if (!q.exec())
                               why = q.lastError().text();
                       });
    if (opened && why.isEmpty() && QFileInfo(part).size() <= 0)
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
    if (!makeFolder(folder)) {
        out.failures.append(QStringLiteral("creating the folder %1").arg(native(folder)));
        return out;
    }
    // The set is incomplete while this backup changes it: the mark goes first and comes back
    // last, naming this copy too, only when every step worked.
    QStringList complete = readCompleteMark(folder);
    const QString mark = QDir(folder).filePath(CompleteMark);
    if (exists(mark) && !QFile::remove(mark)) {
        out.failures.append(QStringLiteral("updating %1").arg(native(mark)));
        return out;
    }
    syncFolder(folder);

    // The database copy is mostly the engine's work and the folder copies mostly the disk's, so
    // they run side by side; the copy has a connection of its own in its own thread.
    const QString target = QDir(folder).filePath(databaseCopyName(day));
    QString databaseError;
    bool databaseCopied = false;
    std::thread databaseCopy([&] { databaseCopied = copyDatabase(target, &databaseError); });

    QStringList folderFailures;
    for (const char *name : Folders) {
        const QString source = platform::programPath(QLatin1String(name));
        const QFileInfo fi(source);
        if (fi.isDir()) {
            copyFolder(source, folder, &folderFailures);
        } else if (exists(source)) {
            folderFailures.append(QStringLiteral("copying the %1 folder: %2 is not a folder")
                                      .arg(QLatin1String(name), native(source)));
        } else {
            // Nothing saved there yet: the set still gets the folder, empty.
            const QString empty = QDir(folder).filePath(QLatin1String(name));
            if (!makeFolder(empty))
                folderFailures.append(QStringLiteral("creating the folder %1").arg(native(empty)));
        }
    }
    databaseCopy.join();
    if (!databaseCopied)
        out.failures.append(
            QStringLiteral("copying the database to %1 (%2)").arg(native(target), databaseError));
    out.failures.append(folderFailures);
    if (!out.ok())
        return out;

    syncFolder(folder);
    const QString name = databaseCopyName(day);
    complete.removeAll(name);
    complete.append(name);
    QStringList present;
    for (const QString &copy : std::as_const(complete))
        if (QFileInfo(QDir(folder).filePath(copy)).isFile())
            present.append(copy);
    if (!writeDurably(mark, present.join(QLatin1Char('\n')).toUtf8() + '\n'))
        out.failures.append(QStringLiteral("writing %1").arg(native(mark)));
    return out;
}

bool isCompleteSet(const QString &databaseCopy)
{
    const QFileInfo fi(databaseCopy);
    return readCompleteMark(fi.absolutePath()).contains(fi.fileName());
}

Refusal checkDatabaseFile(const QString &path)
{
    const Refusal header = checkHeader(path);
    if (header != Refusal::None)
        return header;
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
    case Refusal::Altered:
        text = "The tables of the selected backup file differ from those this program makes.";
        break;
    case Refusal::NoAccount:
        text = "The selected backup does not hold exactly one user account with a user name and "
               "a password, so nobody could log in safely after restoring it.";
        break;
    case Refusal::Incomplete:
        text = "The selected backup set is incomplete: the backup that wrote it did not finish, "
               "so its database and pictures may not belong together.";
        break;
    case Refusal::DiskFull:
        text = "The disk of the program folder is full: there is no room for the restored data.";
        break;
    }
    return QString::fromUtf8(text) +
           QStringLiteral(" Nothing was restored; the current data are unchanged.");
}

RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap)
{
    RestoreOutcome out;
    const QString program = platform::programFolder();
    const QString live = db::databasePath();
    const QString staged = stagedPath(live);
    const QString setFolder = QFileInfo(backupFile).absolutePath();
    // An earlier restore that stopped half way is finished (or cleared) before this one starts.
    finishInterruptedRestore();

    const auto refuse = [&](Refusal r) {
        sweepStaged();
        out.refusal = r;
        return out;
    };
    // The cheap checks first: nothing is copied for a file that cannot be restored.
    const Refusal header = checkHeader(backupFile);
    if (header != Refusal::None)
        return refuse(header);
    if (!isCompleteSet(backupFile))
        return refuse(Refusal::Incomplete);
    for (const char *name : Folders)
        if (!QFileInfo(QDir(setFolder).filePath(QLatin1String(name))).isDir())
            return refuse(Refusal::Incomplete);
    qint64 needed = QFileInfo(backupFile).size();
    for (const char *name : Folders)
        needed += folderSize(QDir(setFolder).filePath(QLatin1String(name)));
    const QStorageInfo disk(program);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed)
        return refuse(Refusal::DiskFull);

    // The check reads the very bytes that will be swapped in.
    const CopyResult copied = copyOne(backupFile, staged);
    if (!copied.why.isEmpty())
        return refuse(copied.diskFull ? Refusal::DiskFull : Refusal::Unreadable);
    const Refusal check = checkDatabaseFile(staged);
    if (check != Refusal::None)
        return refuse(check);

    // The folders as they will be: the live files (linked, not copied) with the set's over them.
    for (const char *name : Folders) {
        const QString folder = QDir(program).filePath(QLatin1String(name));
        const QString stagedFolder = stagedPath(folder);
        TreeCopy copy;
        copy.failures = &out.failures;
        if (!makeFolder(stagedFolder)) {
            copy.fail(QStringLiteral("creating the folder %1").arg(native(stagedFolder)));
        } else {
            if (QFileInfo(folder).isDir()) {
                copy.link = true;
                copy.run(folder, stagedFolder);
                copy.link = false;
            }
            copy.run(QDir(setFolder).filePath(QLatin1String(name)), stagedFolder);
        }
        if (copy.diskFull) {
            out.failures.clear();
            return refuse(Refusal::DiskFull);
        }
    }
    if (!out.failures.isEmpty()) {
        sweepStaged();
        return out;
    }
#ifdef Q_OS_LINUX
    {
        // Everything staged reaches the disk before the mark that commits to it.
        const int fd = ::open(QFile::encodeName(program).constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
#endif
    if (stopsAfter(RestoreStep::Staged))
        return out;
    if (beforeSwap && !beforeSwap()) {
        sweepStaged();
        out.cancelled = true;
        return out;
    }

    db::close();
    if (!writeDurably(QDir(program).filePath(CommitMark), QByteArray("restore\n"))) {
        sweepStaged();
        out.failures.append(QStringLiteral("recording the restore in %1").arg(native(program)));
        return out;
    }
    if (!rollForward(&out.failures)) {
        // Stopped by the test seam, or a rename failed: the next start finishes the swap.
        out.replaced = !exists(staged);
        if (out.failures.isEmpty() || !out.replaced) {
            sweepStaged();
            return out;
        }
        out.failures.append(QStringLiteral("the next start of the program finishes the restore"));
    }
    out.replaced = true;
    try {
        db::connection();
    } catch (const RuntimeError &e) {
        out.failures.append(
            QStringLiteral("opening the restored database (%1)").arg(QString::fromUtf8(e.what())));
    }
    return out;
}

void finishInterruptedRestore()
{
    const QString mark = QDir(platform::programFolder()).filePath(CommitMark);
    if (exists(mark)) {
        QStringList failures;
        if (!rollForward(&failures))
            for (const QString &f : std::as_const(failures))
                qWarning("finishing the restore: %s", qPrintable(f));
    }
    sweepStaged();
}

} // namespace backup
