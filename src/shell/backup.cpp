#include "shell/backup.h"

#include "platform/program.h"
#include "services/database.h"
#include "services/folderlock.h"
#include "services/mainmodule.h"
#include "services/passwordhash.h"
#include "services/runtimeerror.h"
#include "telecon/filetransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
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
// Inside a folder that cannot be renamed (a mount point), its content is swapped instead: the
// restored files are brought in, the live ones set aside, then the restored ones moved up.
const QString InsideNew = QStringLiteral(".restore-new~");
const QString InsideNewPart = QStringLiteral(".restore-new.part~");
const QString InsideIn = QStringLiteral(".restore-in~");
const QString InsideOld = QStringLiteral(".restore-old~");

// Patient data are for the program's user only.
constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;

std::optional<RestoreStep> g_stopAfter;
QString g_faultyFolder;
std::optional<FolderFault> g_folderFault;

bool folderFault(const QString &name, FolderFault fault)
{
    return g_folderFault && name == g_faultyFolder &&
           (*g_folderFault == fault || *g_folderFault == FolderFault::CannotRenameOrFill);
}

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

// Copies are written without a flush each: one flush of the whole file system before the renames
// that make them count costs far less than a thousand.
bool syncFileSystem(const QString &path)
{
#ifdef Q_OS_LINUX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(path);
    return true;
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

// One entry of a schema: a table or an index with the statement that made it.
struct SchemaEntry
{
    QString type;
    QString sql;
    QString table;
};
using Schema = QMap<QString, SchemaEntry>;

QString normalised(const QString &sql)
{
    return sql.simplified();
}

Schema readSchema(db::File &c)
{
    Schema out;
    c.each(QStringLiteral("SELECT type, name, sql, tbl_name FROM sqlite_master"), {},
           [&out](const db::Row &r) {
               out.insert(r[1].toString(),
                          {r[0].toString(), normalised(r[2].toString()), r[3].toString()});
           });
    return out;
}

// The tables and indexes this build makes, read from a fresh in-memory database so the check
// never drifts from the schema.
const Schema &expectedSchema()
{
    static const Schema schema = [] {
        db::File memory(QString(), db::File::Mode::Memory);
        db::ensureSchema(memory);
        return readSchema(memory);
    }();
    return schema;
}

// SQLite's own objects, by their exact names: its sequence and statistics tables, and the indexes
// it makes for the UNIQUE and PRIMARY KEY constraints of the program's own tables. A "sqlite_"
// prefix alone proves nothing: a file can be edited to carry any name.
bool isEnginesOwn(const QString &name, const SchemaEntry &entry, const Schema &want)
{
    static const QRegularExpression stat(QStringLiteral("^sqlite_stat[1-4]$"));
    if (name == QLatin1String("sqlite_sequence") || stat.match(name).hasMatch())
        return entry.type == QLatin1String("table") && entry.table == name;
    static const QRegularExpression autoIndex(
        QStringLiteral("^sqlite_autoindex_(.+)_[1-9][0-9]*$"));
    const QRegularExpressionMatch m = autoIndex.match(name);
    if (!m.hasMatch() || entry.type != QLatin1String("index") || !entry.sql.isEmpty())
        return false;
    const auto table = want.constFind(m.captured(1));
    return entry.table == m.captured(1) && table != want.cend() &&
           table->type == QLatin1String("table");
}

// Exactly one account with a user name and a password someone can type: an Argon2id hash, or
// clear text long enough for the log-in's rule (the next log-in replaces it by its hash).
bool holdsOneAccount(db::File &c)
{
    const QVector<db::Row> rows =
        c.select(QStringLiteral("SELECT username, password FROM User_Control"));
    if (rows.size() != 1)
        return false;
    const QString user = rows[0][0].toString();
    const QString password = rows[0][1].toString();
    // A hash only as the program writes it: other costs could hang the log-in or refuse the
    // right password.
    return !user.trimmed().isEmpty() &&
           (password.startsWith(QLatin1String("$argon2")) ? passwordhash::isUsableHash(password)
                                                          : password.size() >= 6);
}

// Throws RuntimeError when the file cannot be read; the caller takes that as damage.
Refusal inspect(db::File &c)
{
    QStringList report;
    c.each(QStringLiteral("PRAGMA integrity_check"), {},
           [&report](const db::Row &r) { report.append(r[0].toString()); });
    if (report != QStringList{QStringLiteral("ok")})
        return Refusal::Damaged;

    const int version = c.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version > db::schemaVersion())
        return Refusal::Newer;

    const Schema have = readSchema(c);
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
        if (it->type == QLatin1String("trigger") || it->type == QLatin1String("view"))
            return Refusal::TriggersOrViews;
        if (isEnginesOwn(it.key(), *it, want))
            continue;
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
    // The file format's read and write versions: 1 for a rollback journal, 2 for a write-ahead
    // log. SQLite opens a higher one read-only or not at all.
    for (const int at : {18, 19})
        if (byte(at) != 1 && byte(at) != 2)
            return Refusal::Damaged;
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

// A copy made in write-ahead-log mode is given the rollback journal the program's own files use
// before SQLite sees it: otherwise opening it makes -wal and -shm files beside it, and the live
// database would stay in that mode for good.
bool useRollbackJournal(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray versions = f.read(20).mid(18);
    if (versions.size() != 2)
        return false;
    if (versions == QByteArray("\x01\x01", 2))
        return true;
    return f.seek(18) && f.write("\x01\x01", 2) == 2 && f.flush() && ::fsync(f.handle()) == 0;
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
    QString skipCanonical;    // the destination, when it lies inside the source
    bool link = false;        // hard links instead of copies (staging the live folders)
    bool skipPartial = false; // leaves out what a transfer cut off mid-way left behind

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
                if (!platform::makePrivateFolder(target)) {
                    fail(QStringLiteral("creating the folder %1").arg(native(target)));
                    continue;
                }
                run(source, target);
                break;
            case Entry::File: {
                if (skipPartial && filetransfer::isPartialFileName(qPath(entry.path().filename())))
                    continue;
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

// Moves the top-level entries of `from` into `to` (one file system, so each is a rename),
// leaving out the swap's own working folders.
bool moveEntries(const QString &from, const QString &to, QStringList *failures)
{
    QString why;
    const auto entries = listFolder(from, &why);
    if (!why.isEmpty()) {
        failures->append(QStringLiteral("reading the folder %1 (%2)").arg(native(from), why));
        return false;
    }
    if (!platform::makePrivateFolder(to)) {
        failures->append(QStringLiteral("creating the folder %1").arg(native(to)));
        return false;
    }
    for (const fs::directory_entry &entry : entries) {
        const QString name = qPath(entry.path().filename());
        if (name == InsideNew || name == InsideNewPart || name == InsideIn || name == InsideOld)
            continue;
        if (!replaceFile(qPath(entry.path()), QDir(to).filePath(name), &why)) {
            failures->append(
                QStringLiteral("moving %1 (%2)").arg(native(qPath(entry.path())), why));
            return false;
        }
    }
    syncFolder(from);
    syncFolder(to);
    return true;
}

// The live folder `name`, its staged copy and the name it is set aside under.
struct FolderSwap
{
    explicit FolderSwap(const char *name)
        : folder(QDir(platform::programFolder()).filePath(QLatin1String(name))),
          staged(stagedPath(folder)), aside(folder + OldSuffix)
    {
    }
    QString folder, staged, aside;
};

// Puts the staged folder `name` in place of the live one, renaming the live one aside. A folder
// that cannot be renamed (a mount point) has its content swapped instead: the restored files are
// brought inside it, the live ones set aside there, then the restored ones moved up. Every step
// can run again after a kill and carries on from where the folder stands.
bool swapFolder(const char *name, QStringList *failures)
{
    const FolderSwap paths(name);
    const QString &folder = paths.folder, &staged = paths.staged, &aside = paths.aside;
    const QDir inside(folder);
    QString why;
    const auto failed = [&](const QString &line) {
        failures->append(line);
        return false;
    };

    if (!exists(inside.filePath(InsideIn)) && !exists(inside.filePath(InsideNew))) {
        if (!exists(staged))
            return true; // in place already
        if (!exists(folder)) {
            if (!replaceFile(staged, folder, &why))
                return failed(QStringLiteral("putting the restored %1 folder in place (%2)")
                                  .arg(QLatin1String(name), why));
            return true;
        }
        removeTree(aside);
        if (folderFault(QLatin1String(name), FolderFault::CannotRename))
            why = QString::fromLocal8Bit(std::strerror(EBUSY));
        else if (replaceFile(folder, aside, &why)) {
            if (replaceFile(staged, folder, &why))
                return true;
            replaceFile(aside, folder, nullptr);
            return failed(QStringLiteral("putting the restored %1 folder in place (%2)")
                              .arg(QLatin1String(name), why));
        }
        // The restored files come inside the folder: moved when they can be, else copied.
        const QString renameWhy = why;
        const bool fill = !folderFault(QLatin1String(name), FolderFault::CannotRenameOrFill);
        if (!fill || !replaceFile(staged, inside.filePath(InsideNew), &why)) {
            const QString part = inside.filePath(InsideNewPart);
            removeTree(part);
            TreeCopy copy;
            QStringList copyFailures;
            copy.failures = &copyFailures;
            copy.link = true;
            if (!fill)
                copy.fail(QStringLiteral("copying into %1 (%2)")
                              .arg(native(folder), QString::fromLocal8Bit(std::strerror(EXDEV))));
            else if (!platform::makePrivateFolder(part))
                copy.fail(QStringLiteral("creating the folder %1").arg(native(part)));
            else
                copy.run(staged, part);
            if (copy.ok && !syncFileSystem(folder)) {
                copy.ok = false;
                why = QStringLiteral("the copies could not be written to the disk");
            }
            if (!copy.ok || !replaceFile(part, inside.filePath(InsideNew), &why)) {
                removeTree(part);
                failures->append(
                    QStringLiteral("the %1 folder can neither be renamed (%2) nor take the "
                                   "restored files")
                        .arg(native(folder), renameWhy));
                failures->append(copyFailures.isEmpty() ? why : copyFailures.first());
                return false;
            }
            removeTree(staged);
        }
        syncFolder(folder);
    }
    if (exists(inside.filePath(InsideNew))) {
        if (!moveEntries(folder, inside.filePath(InsideOld), failures))
            return false;
        if (!replaceFile(inside.filePath(InsideNew), inside.filePath(InsideIn), &why))
            return failed(
                QStringLiteral("moving %1 (%2)").arg(native(inside.filePath(InsideNew)), why));
    }
    if (stopsAfter(RestoreStep::ContentSetAside))
        return false;
    if (!moveEntries(inside.filePath(InsideIn), folder, failures))
        return false;
    QDir().rmdir(inside.filePath(InsideIn));
    syncFolder(folder);
    return true;
}

// Undoes what swapFolder did to the folder `name`, so the live files are back in place.
bool unswapFolder(const char *name, QStringList *failures)
{
    const FolderSwap paths(name);
    const QString &folder = paths.folder, &staged = paths.staged, &aside = paths.aside;
    const QDir inside(folder);
    QString why;
    if (exists(inside.filePath(InsideIn))) {
        // Restored files moved up go back down; the live ones set aside come back.
        if (!moveEntries(folder, inside.filePath(InsideIn), failures))
            return false;
    }
    if (exists(inside.filePath(InsideOld)) &&
        !moveEntries(inside.filePath(InsideOld), folder, failures))
        return false;
    for (const QString &work : {InsideIn, InsideNew, InsideNewPart, InsideOld})
        removeTree(inside.filePath(work));
    if (exists(aside)) {
        if (exists(folder) && !exists(staged) && !replaceFile(folder, staged, &why)) {
            failures->append(QStringLiteral("moving %1 (%2)").arg(native(folder), why));
            return false;
        }
        if (!exists(folder) && !replaceFile(aside, folder, &why)) {
            failures->append(QStringLiteral("putting %1 back (%2)").arg(native(folder), why));
            return false;
        }
    }
    syncFolder(platform::programFolder());
    return true;
}

enum class Roll { Done, Failed, Stopped };

// Swaps the staged folders, then the staged database, in for the live ones; the database goes
// last, so that until then the swap can be undone.
Roll rollForward(QStringList *failures)
{
    const QDir program(platform::programFolder());
    const QString live = db::databasePath();
    for (const char *name : Folders) {
        if (!swapFolder(name, failures))
            return failures->isEmpty() ? Roll::Stopped : Roll::Failed;
    }
    syncFolder(program.path());
    if (stopsAfter(RestoreStep::FoldersSwapped))
        return Roll::Stopped;
    QString why;
    if (exists(stagedPath(live))) {
        if (!replaceFile(stagedPath(live), live, &why)) {
            failures->append(QStringLiteral("replacing the database (%1)").arg(why));
            return Roll::Failed;
        }
        // A journal left by a crash belongs to the old file and must not be rolled into the new.
        for (const char *suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(live + QLatin1String(suffix));
        syncFolder(program.path());
    }
    if (stopsAfter(RestoreStep::DatabaseSwapped))
        return Roll::Stopped;
    QFile::remove(program.filePath(CommitMark));
    syncFolder(program.path());
    return Roll::Done;
}

// Puts the live folders back after a swap that could not be finished; the database was not yet
// replaced. True when everything is as it was.
bool rollBack(QStringList *failures)
{
    bool ok = true;
    for (const char *name : Folders)
        ok = unswapFolder(name, failures) && ok;
    if (ok) {
        QFile::remove(QDir(platform::programFolder()).filePath(CommitMark));
        syncFolder(platform::programFolder());
    }
    return ok;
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
    for (const char *name : Folders)
        for (const QString &work : {InsideIn, InsideNew, InsideNewPart, InsideOld})
            removeTree(QDir(program.filePath(QLatin1String(name))).filePath(work));
}

// Finishes (or, failing that, undoes) a swap whose commit mark is written.
StartOutcome completeSwap()
{
    StartOutcome out;
    const Roll roll = rollForward(&out.failures);
    if (roll == Roll::Stopped)
        return out;
    if (roll == Roll::Done) {
        out.kind = StartOutcome::Kind::Finished;
    } else {
        out.kind =
            rollBack(&out.failures) ? StartOutcome::Kind::RolledBack : StartOutcome::Kind::Stuck;
    }
    sweepStaged();
    return out;
}

// Writes a consistent copy of the live database to `part`, on the disk when this returns; the
// caller puts it in place. Empty when it worked, else why not.
QString writeDatabaseCopy(const QString &part)
{
    QFile::remove(part);
    try {
        // SQLite's online backup, step by step: a save in another copy waits at most one step.
        db::backupTo(part);
    } catch (const RuntimeError &e) {
        QFile::remove(part);
        // What the engine or the system said, after the path the caller names already.
        return QString::fromUtf8(e.what()).section(QStringLiteral(": "), -1);
    }
    return QString();
}

// Moves every file of the tree `from` to the same place under `to`, replacing files of the same
// name and keeping the others; both lie in one folder, so each file is one rename.
void moveTree(const QString &from, const QString &to, TreeCopy *result)
{
    QString why;
    const auto entries = listFolder(from, &why);
    if (!why.isEmpty()) {
        result->fail(QStringLiteral("reading the folder %1 (%2)").arg(native(from), why));
        return;
    }
    if (!platform::makePrivateFolder(to)) {
        result->fail(QStringLiteral("creating the folder %1").arg(native(to)));
        return;
    }
    for (const fs::directory_entry &entry : entries) {
        const QString source = qPath(entry.path());
        const QString target = QDir(to).filePath(qPath(entry.path().filename()));
        if (kindOf(entry) == Entry::Folder)
            moveTree(source, target, result);
        else if (!replaceFile(source, target, &why))
            result->fail(QStringLiteral("putting %1 in place (%2)").arg(native(target), why));
    }
    syncFolder(to);
}

// What a backup into this set cut off (a kill, a full disk) left: its database copy and journal,
// its staged folders, and single files that older versions copied in place.
void removeUnfinishedBackup(const QString &setFolder)
{
    const QDir set(setFolder);
    for (const QString &name :
         set.entryList({QStringLiteral("*") + PartSuffix + QStringLiteral("*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        removeTree(set.filePath(name));
    for (const char *name : Folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(fsPath(set.filePath(QLatin1String(name))), ec),
             end;
             !ec && it != end; it.increment(ec)) {
            std::error_code statError;
            if (it->is_regular_file(statError) &&
                it->path().filename().string().find(PartSuffix.toStdString()) != std::string::npos)
                fs::remove(it->path(), statError);
        }
    }
}

} // namespace

namespace testing {
void stopRestoreAfter(std::optional<RestoreStep> step)
{
    g_stopAfter = step;
}
void failFolder(const QString &name, std::optional<FolderFault> fault)
{
    g_faultyFolder = name;
    g_folderFault = fault;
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

bool copyDatabase(const QString &target, QString *error)
{
    const QString part = target + PartSuffix;
    QString why = writeDatabaseCopy(part);
    if (why.isEmpty() && !replaceFile(part, target, &why))
        QFile::remove(part);
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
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
    if (!platform::makePrivateFolder(folder)) {
        out.failures.append(QStringLiteral("creating the folder %1").arg(native(folder)));
        return out;
    }
    // The set already there stays whole and restorable until this backup is complete: the new
    // copies are written under names of their own and put in place together at the end.
    removeUnfinishedBackup(folder);
    const QDir set(folder);
    const QString name = databaseCopyName(day);
    const QString target = set.filePath(name);
    const QString databasePart = target + PartSuffix;
    const auto staged = [&set](const char *folderName) {
        return set.filePath(QLatin1String(folderName) + PartSuffix);
    };
    const auto discard = [&] {
        QFile::remove(databasePart);
        for (const char *folderName : Folders)
            removeTree(staged(folderName));
    };

    // The database copy is mostly the engine's work and the folder copies mostly the disk's, so
    // they run side by side; the copy has a connection of its own in its own thread.
    QString databaseError;
    std::thread databaseCopy([&] { databaseError = writeDatabaseCopy(databasePart); });

    QStringList folderFailures;
    for (const char *folderName : Folders) {
        const QString source = platform::programPath(QLatin1String(folderName));
        const QString into = staged(folderName);
        if (!platform::makePrivateFolder(into)) {
            folderFailures.append(QStringLiteral("creating the folder %1").arg(native(into)));
            continue;
        }
        // Nothing saved there yet: the set still gets the folder, empty.
        if (!exists(source))
            continue;
        if (!QFileInfo(source).isDir()) {
            folderFailures.append(QStringLiteral("copying the %1 folder: %2 is not a folder")
                                      .arg(QLatin1String(folderName), native(source)));
            continue;
        }
        TreeCopy copy;
        copy.failures = &folderFailures;
        copy.skipPartial = QLatin1String(folderName) == QLatin1String("telecon");
        // A set chosen inside the folder it copies is not copied into itself.
        copy.skipCanonical = QFileInfo(folder).canonicalFilePath();
        copy.run(source, into);
    }
    databaseCopy.join();
    if (!databaseError.isEmpty())
        out.failures.append(
            QStringLiteral("copying the database to %1 (%2)").arg(native(target), databaseError));
    out.failures.append(folderFailures);
    if (!out.ok()) {
        discard();
        return out;
    }

    if (!syncFileSystem(folder)) {
        out.failures.append(
            QStringLiteral("writing the copies to the disk in %1").arg(native(folder)));
        discard();
        return out;
    }
    // In place: the pictures first, so that every copy already marked finds all it names, and
    // the database last, then the mark.
    TreeCopy placed;
    placed.failures = &out.failures;
    for (const char *folderName : Folders) {
        moveTree(staged(folderName), set.filePath(QLatin1String(folderName)), &placed);
        if (!placed.ok)
            break;
        removeTree(staged(folderName));
    }
    QString why;
    if (placed.ok && !replaceFile(databasePart, target, &why))
        placed.fail(QStringLiteral("putting %1 in place (%2)").arg(native(target), why));
    if (!placed.ok) {
        discard();
        return out;
    }
    syncFolder(folder);

    QStringList complete = readCompleteMark(folder);
    complete.removeAll(name);
    complete.append(name);
    QStringList present;
    for (const QString &copy : std::as_const(complete))
        if (QFileInfo(set.filePath(copy)).isFile())
            present.append(copy);
    if (!writeDurably(set.filePath(CompleteMark), present.join(QLatin1Char('\n')).toUtf8() + '\n'))
        out.failures.append(QStringLiteral("writing %1").arg(native(set.filePath(CompleteMark))));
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
    try {
        db::File file(path, db::File::Mode::ReadOnly);
        try {
            return inspect(file);
        } catch (const RuntimeError &) {
            // Opened, but a page could not be read: a damaged file.
            return Refusal::Damaged;
        }
    } catch (const RuntimeError &) {
        return Refusal::Unreadable;
    }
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
    case Refusal::InUse:
        text = "Another copy of the program uses this program folder. Close every other copy of "
               "the program that works on it (on this computer or another), then restore again.";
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
    // The data are replaced under every copy of the program on this folder: none may be running.
    const folderlock::Exclusive alone;
    if (alone.result() == folderlock::Result::Busy) {
        out.refusal = Refusal::InUse;
        return out;
    }
    if (alone.result() == folderlock::Result::Unavailable) {
        out.failures.append(QStringLiteral("locking the program folder %1 (%2)")
                                .arg(native(program), folderlock::process().error()));
        return out;
    }
    // An earlier restore that stopped half way is finished (or cleared) before this one starts.
    const StartOutcome earlier = finishInterruptedRestore();
    if (earlier.kind == StartOutcome::Kind::Stuck) {
        out.failures = earlier.failures;
        out.halfway = true;
        return out;
    }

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
    if (!useRollbackJournal(staged))
        return refuse(Refusal::Unreadable);
    const Refusal check = checkDatabaseFile(staged);
    if (check != Refusal::None)
        return refuse(check);

    // The folders as they will be: the live files (linked, not copied) with the set's over them.
    for (const char *name : Folders) {
        const QString folder = QDir(program).filePath(QLatin1String(name));
        const QString stagedFolder = stagedPath(folder);
        TreeCopy copy;
        copy.failures = &out.failures;
        if (!platform::makePrivateFolder(stagedFolder)) {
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
    // Everything staged reaches the disk before the mark that commits to it.
    if (!syncFileSystem(program)) {
        sweepStaged();
        out.failures.append(
            QStringLiteral("writing the restored files to the disk in %1").arg(native(program)));
        return out;
    }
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
    if (stopsAfter(RestoreStep::Committed))
        return out;
    switch (rollForward(&out.failures)) {
    case Roll::Stopped: // the test seam: left as a kill would leave it
        return out;
    case Roll::Failed:
        if (rollBack(&out.failures)) {
            sweepStaged();
        } else {
            out.halfway = true;
            out.failures.append(
                QStringLiteral("the next start of the program finishes or undoes the restore"));
        }
        return out;
    case Roll::Done:
        sweepStaged();
        break;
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

StartOutcome finishInterruptedRestore()
{
    StartOutcome out;
    if (exists(QDir(platform::programFolder()).filePath(CommitMark)))
        out = completeSwap();
    sweepStaged();
    return out;
}

StartResult prepareStart()
{
    StartResult out;
    folderlock::Lock &lock = folderlock::process();
    switch (lock.tryExclusive()) {
    case folderlock::Result::Taken:
        // Alone on the folder: whatever a restore left is this copy's to finish.
        out.outcome = finishInterruptedRestore();
        lock.tryShared();
        out.ready = true;
        break;
    case folderlock::Result::Unavailable:
        // A folder where the lock file cannot be made cannot be written either; the database
        // reports that when it is opened.
        qWarning("no lock on the program folder: %s", qPrintable(lock.error()));
        out.ready = true;
        break;
    case folderlock::Result::Busy:
        // Other copies run: their restore files are not ours. Only a restore holds it alone.
        out.ready = lock.tryShared() == folderlock::Result::Taken;
        break;
    }
    return out;
}

} // namespace backup
