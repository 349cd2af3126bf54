/*
 * Works on files and folders through descriptors held open on their folders, so each step below a
 * held folder is resolved with the *at system calls one plain name at a time rather than from a
 * path string. HeldFolder owns one folder descriptor plus a path kept for messages; reach and
 * follow give further HeldFolders, while openRead, create and the like hand back raw descriptors
 * the caller must close. Whole-file writes and copies go to a staged name made with O_EXCL beside
 * the final one, then renameat over it, so the name shows the old content or the new, never a
 * part. TreeCopy walks two held folders in step, recursing through reach and counting depth
 * against MaxDepth.
 */
#include "platform/heldfolder.h"

#include "platform/seam.h"

#include <QDir>
#include <QStorageInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::safefile {

namespace {

// Deeper than any folder the program or a clinic makes; a tree deeper still is left alone rather
// than held open a folder a level.
constexpr int MaxDepth = 64;

// Set by testing::failFolderSync; while it holds a value, sync() reports that errno instead of the
// result of fsync.
Seam<int> g_syncFault;

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// A NUL-terminated copy for the system calls; empty when the name is not plain.
QByteArray cName(QByteArrayView name)
{
    // An empty result is the refusal signal: callers test isEmpty() before any system call, which
    // holds because isPlainName never accepts an empty name. The copy gives constData() the
    // terminating NUL the calls need.
    return isPlainName(name) ? name.toByteArray() : QByteArray();
}

// The mode comes from a stat that does not follow links; sockets, FIFOs and devices all fall to
// Other.
HeldFolder::Kind kindOf(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return HeldFolder::Kind::File;
    if (S_ISDIR(st.st_mode))
        return HeldFolder::Kind::Folder;
    if (S_ISLNK(st.st_mode))
        return HeldFolder::Kind::Link;
    return HeldFolder::Kind::Other;
}

// Removes depth-first: a non-folder, a link included since AT_SYMLINK_NOFOLLOW reports the link
// itself, is unlinked; a folder has its entries removed first, then itself with AT_REMOVEDIR.
// Failures are silent. At MaxDepth the contents are not entered, so the final AT_REMOVEDIR fails
// on a folder that is not empty and that subtree stays.
void removeTreeAt(int dirFd, const QByteArray &name, int depth)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirFd, name.constData(), 0);
        return;
    }
    if (depth < MaxDepth) {
        // O_NOFOLLOW makes the open fail if the name became a link after the fstatat, so the walk
        // stays inside the tree.
        const int fd =
            ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (DIR *dir = ::fdopendir(fd)) {
                // The names are gathered first, so no removal is interleaved with reading the
                // listing.
                std::vector<QByteArray> names;
                while (const dirent *e = ::readdir(dir)) {
                    const QByteArray entry(e->d_name);
                    if (entry != "." && entry != "..")
                        names.push_back(entry);
                }
                // dirfd(dir) is the descriptor fdopendir took over; closedir closes it, which is
                // why fd is closed by hand only when fdopendir failed.
                for (const QByteArray &entry : names)
                    removeTreeAt(::dirfd(dir), entry, depth + 1);
                ::closedir(dir);
            } else {
                ::close(fd);
            }
        }
    }
    ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR);
}

} // namespace

bool isPlainName(QByteArrayView name)
{
    // The 255-byte bound is the usual Linux NAME_MAX. No '/' keeps a name to one step, no "." or
    // ".." keeps it from naming this folder or its parent, and no NUL matters because the name is
    // passed on as a C string, which a NUL would cut short.
    return !name.isEmpty() && name.size() <= 255 && name != "." && name != ".." &&
           !name.contains('/') && !name.contains('\0');
}

QString shownName(QByteArrayView bytes)
{
    return QFile::decodeName(bytes.toByteArray());
}

HeldFolder::HeldFolder(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left holding -1, so only one object ever closes a descriptor.
HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    if (this != &other) {
        // The descriptor already held is closed before taking the other's; the self check keeps a
        // self-move from closing its own.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

HeldFolder HeldFolder::open(const QString &path, QString *why)
{
    // Unlike reach, no O_NOFOLLOW: links in the named path are followed. On failure the default
    // HeldFolder comes back, with isOpen() false.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && why)
        *why = errnoText(errno);
    return fd < 0 ? HeldFolder() : HeldFolder(fd, path);
}

HeldFolder HeldFolder::reach(QByteArrayView path, bool create, QString *why) const
{
    const auto failed = [why](const QString &text) {
        if (why)
            *why = text;
        return HeldFolder();
    };
    if (m_fd < 0)
        return failed(QStringLiteral("the folder is not open"));
    // Opening "." gives a descriptor of its own, so the loop can close its working descriptor at
    // every step without touching m_fd; an empty path skips the loop and returns this folder again
    // under a new descriptor.
    int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errnoText(errno));
    QString shown = m_path;
    // For "a/b" the first pass takes "a" (at 0, end 1) and moves at to 2; the second finds no '/'
    // and takes "b" to the end. A leading or doubled '/' gives an empty part, which cName refuses.
    for (qsizetype at = 0; at < path.size();) {
        qsizetype end = path.indexOf('/', at);
        if (end < 0)
            end = path.size();
        const QByteArrayView part = path.sliced(at, end - at);
        at = end + 1;
        const QByteArray name = cName(part);
        if (name.isEmpty()) {
            ::close(fd);
            return failed(QStringLiteral("\"%1\" is not a plain name").arg(shownName(part)));
        }
        shown = QDir(shown).filePath(shownName(name));
        int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A missing folder is made 0700 only when create is set; EEXIST from another maker is
        // accepted, and the reopen keeps O_NOFOLLOW, so a link placed there meanwhile is still
        // refused.
        if (next < 0 && errno == ENOENT && create &&
            (::mkdirat(fd, name.constData(), 0700) == 0 || errno == EEXIST))
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close, which may change it.
        const int e = errno;
        ::close(fd);
        if (next < 0)
            // A link there is refused as a file is: it could lead anywhere.
            return failed(
                e == ELOOP || e == ENOTDIR
                    ? QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(shown))
                    : errnoText(e));
        fd = next;
    }
    return HeldFolder(fd, shown);
}

HeldFolder HeldFolder::follow(QByteArrayView name, QString *why) const
{
    const QByteArray c = cName(name);
    // No O_NOFOLLOW here, unlike reach: a link to a folder is followed. The path given is built
    // from the name, not from the link's target.
    const int fd = m_fd < 0 || c.isEmpty()
                       ? -1
                       : ::openat(m_fd, c.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = c.isEmpty() ? QStringLiteral("not a plain name") : errnoText(errno);
        return HeldFolder();
    }
    return HeldFolder(fd, pathOf(name));
}

QString HeldFolder::linkTarget(QByteArrayView name) const
{
    const QByteArray c = cName(name);
    // readlinkat writes no NUL, so n bounds the bytes used. The result is empty when the folder is
    // closed, the name is not plain or the entry is not a link.
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = m_fd < 0 || c.isEmpty()
                          ? -1
                          : ::readlinkat(m_fd, c.constData(), target.data(), size_t(target.size()));
    return n < 0 ? QString() : QDir::toNativeSeparators(shownName(target.first(n)));
}

QString HeldFolder::pathOf(QByteArrayView name) const
{
    return QDir(m_path).filePath(shownName(name));
}

bool HeldFolder::isSame(const HeldFolder &other) const
{
    struct stat a, b;
    // Equal device and inode numbers mean the same folder even when reached by different paths or
    // links; false when either is closed or an fstat fails.
    return m_fd >= 0 && other.m_fd >= 0 && ::fstat(m_fd, &a) == 0 && ::fstat(other.m_fd, &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

HeldFolder::Entry HeldFolder::stat(QByteArrayView name) const
{
    Entry out{name.toByteArray(), Kind::Missing, 0};
    const QByteArray c = cName(name);
    struct stat st;
    // A closed folder, a name that is not plain and any fstatat failure all give Missing; size is
    // filled only for a regular file.
    if (m_fd < 0 || c.isEmpty() || ::fstatat(m_fd, c.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return out;
    out.kind = kindOf(st);
    out.size = out.kind == Kind::File ? qint64(st.st_size) : 0;
    return out;
}

int HeldFolder::openRead(QByteArrayView name, QString *why, bool followLink) const
{
    const QByteArray c = cName(name);
    if (m_fd < 0 || c.isEmpty()) {
        if (why)
            *why = QStringLiteral("not a plain name");
        return -1;
    }
    // Not blocking: a FIFO planted under a file's name would otherwise wait for ever.
    const int fd =
        ::openat(m_fd, c.constData(),
                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // ELOOP is what O_NOFOLLOW gives for a link, hence that message.
        if (why)
            *why = errno == ELOOP ? QStringLiteral("a link, not a file") : errnoText(errno);
        return -1;
    }
    struct stat st;
    // The type is checked on the opened descriptor, not by name, so what is checked is what gets
    // read; once it passes, O_NONBLOCK is cleared so reads block as usual.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why)
            *why = QStringLiteral("not a file");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int HeldFolder::openReadWrite(QByteArrayView name, QString *why) const
{
    const QByteArray c = cName(name);
    const int fd = m_fd < 0 || c.isEmpty()
                       ? -1
                       : ::openat(m_fd, c.constData(),
                                  O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (why)
        *why = c.isEmpty() ? QStringLiteral("not a plain name")
               : fd >= 0   ? QStringLiteral("not a file")
                           : errnoText(errno);
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int HeldFolder::create(QByteArrayView name, QString *why) const
{
    const QByteArray c = cName(name);
    // O_CREAT with O_EXCL fails with EEXIST on anything at that name, a dangling link included, so
    // an existing entry is never reused.
    const int fd = m_fd < 0 || c.isEmpty()
                       ? -1
                       : ::openat(m_fd, c.constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && why)
        *why = c.isEmpty() ? QStringLiteral("not a plain name") : errnoText(errno);
    return fd;
}

QByteArray HeldFolder::identityOf(QByteArrayView name, bool followLink) const
{
    const QByteArray c = cName(name);
    if (m_fd < 0 || c.isEmpty())
        return QByteArray();
    // O_PATH opens the entry without reading it, and with O_NOFOLLOW gives the link itself.
    // identity() is called even when the open failed, with -1.
    const int fd =
        ::openat(m_fd, c.constData(), O_PATH | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    const QByteArray out = identity(fd);
    if (fd >= 0)
        ::close(fd);
    return out;
}

std::vector<HeldFolder::Entry> HeldFolder::list(QString *why, qsizetype limit) const
{
    std::vector<Entry> out;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // reopened "." and m_fd stays open.
    const int fd = m_fd < 0 ? -1 : ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (why)
            *why = errnoText(errno);
        if (fd >= 0)
            ::close(fd);
        return out;
    }
    // A null from readdir means either the end or an error; only errno tells them apart, so it is
    // zeroed before each call.
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        // Reaching the limit drops the whole listing: with a limit of 3, three entries pass, and a
        // fourth read returns an empty vector with why set, never a part.
        if (limit >= 0 && qsizetype(out.size()) >= limit) {
            if (why)
                *why = QStringLiteral("more than %1 entries").arg(limit);
            ::closedir(dir);
            return {};
        }
        Entry entry{name, Kind::Other, 0};
        struct stat st;
        // Each entry is examined through the listing's own descriptor, links not followed.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = kindOf(st);
            entry.size = entry.kind == Kind::File ? qint64(st.st_size) : 0;
        } else {
            entry.kind = Kind::Missing; // gone since it was read
        }
        out.push_back(std::move(entry));
        errno = 0;
    }
    if (errno != 0 && why)
        *why = errnoText(errno);
    ::closedir(dir);
    // Sorting by the raw bytes gives the byte order promised, whatever order readdir gave.
    std::sort(out.begin(), out.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return out;
}

bool HeldFolder::rename(QByteArrayView name, const HeldFolder &to, QByteArrayView toName,
                        QString *why) const
{
    const QByteArray from = cName(name), into = cName(toName);
    if (m_fd < 0 || to.m_fd < 0 || from.isEmpty() || into.isEmpty()) {
        if (why)
            *why = QStringLiteral("not a plain name");
        return false;
    }
    // renameat may move the entry into another held folder; it replaces an existing target in one
    // step.
    if (::renameat(m_fd, from.constData(), to.m_fd, into.constData()) == 0)
        return true;
    if (why)
        *why = errnoText(errno);
    return false;
}

bool HeldFolder::link(QByteArrayView name, const HeldFolder &to, QByteArrayView toName) const
{
    const QByteArray from = cName(name), into = cName(toName);
    // Flags 0: a link named `name` is linked itself, not its target.
    return m_fd >= 0 && to.m_fd >= 0 && !from.isEmpty() && !into.isEmpty() &&
           ::linkat(m_fd, from.constData(), to.m_fd, into.constData(), 0) == 0;
}

bool HeldFolder::remove(QByteArrayView name) const
{
    const QByteArray c = cName(name);
    if (m_fd < 0 || c.isEmpty())
        return false;
    // ENOENT counts as success, since what is wanted is that nothing has the name; flags 0 means a
    // folder is not removed.
    return ::unlinkat(m_fd, c.constData(), 0) == 0 || errno == ENOENT;
}

void HeldFolder::removeTree(QByteArrayView name) const
{
    const QByteArray c = cName(name);
    if (m_fd >= 0 && !c.isEmpty())
        removeTreeAt(m_fd, c, 0);
}

bool HeldFolder::sync(QString *why) const
{
    // A closed folder counts as EBADF. The injected fault wins even then; otherwise fsync on the
    // folder's descriptor puts its entries, renames and new names, on the disk. Each failure is
    // also logged.
    int error = m_fd < 0 ? EBADF : 0;
    if (const std::optional<int> fault = g_syncFault.get())
        error = *fault;
    else if (error == 0 && ::fsync(m_fd) != 0)
        error = errno;
    if (error == 0)
        return true;
    qWarning("the folder %s could not be synced: %s", qPrintable(QDir::toNativeSeparators(m_path)),
             std::strerror(error));
    if (why)
        *why = errnoText(error);
    return false;
}

bool HeldFolder::syncFileSystem(QString *why) const
{
    // syncfs flushes the whole file system holding this folder; the test fault does not apply
    // here.
    if (m_fd >= 0 && ::syncfs(m_fd) == 0)
        return true;
    if (why)
        *why = errnoText(m_fd < 0 ? EBADF : errno);
    return false;
}

namespace testing {
void failFolderSync(int error)
{
    // From a nonzero error on, every sync() reports it until 0 clears it.
    if (error == 0)
        g_syncFault.clear();
    else
        g_syncFault.set(error);
}
} // namespace testing

namespace {

// A new file of its own beside the final name, for the owner alone; -1 when none can be made.
int createStaged(const HeldFolder &folder, QByteArray *name, int *error)
{
    // Only EEXIST moves on to a fresh name from stagingName(); any other failure stops at once.
    // Sixteen clashes in a row give EEXIST.
    for (int attempt = 0; attempt < 16; ++attempt) {
        *name = QFile::encodeName(stagingName());
        const int fd = ::openat(folder.fd(), name->constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            *error = fd < 0 ? errno : 0;
            return fd;
        }
    }
    *error = EEXIST;
    return -1;
}

} // namespace

CopyResult copyInto(QFile &in, const HeldFolder &to, QByteArrayView name)
{
    CopyResult r;
    // The source's identity is recorded first, so it is in the result even when the copy fails.
    r.source = identity(in.handle());
    // Taken before copying; the copy must match it exactly, so a source that grew or shrank
    // meanwhile is reported incomplete.
    const qint64 size = in.size();
    if (!isPlainName(name)) {
        r.why = QStringLiteral("not a plain name");
        return r;
    }
    if (!in.seek(0)) {
        r.why = in.errorString();
        return r;
    }
    QByteArray staged;
    int lastErrno = 0;
    const int fd = createStaged(to, &staged, &lastErrno);
    if (fd < 0) {
        r.why = errnoText(lastErrno);
        r.diskFull = lastErrno == ENOSPC || lastErrno == EDQUOT;
        return r;
    }
    QFile out;
    // out takes ownership of the staged descriptor and closes it at close().
    out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    // Zeroed so lastErrno reflects only what the copy set.
    errno = 0;
    const qint64 copied = copyContent(in, out, &r.why);
    lastErrno = errno;
    if (r.why.isEmpty() && !out.flush()) {
        lastErrno = errno;
        r.why = out.errorString();
    }
    if (r.why.isEmpty() && (copied != size || out.size() != copied))
        r.why = QStringLiteral("the copy is incomplete");
    out.close();
    // Only a complete, flushed copy is renamed over the name, within the same folder.
    if (r.why.isEmpty() && !to.rename(staged, to, name, &r.why))
        lastErrno = errno;
    if (!r.why.isEmpty()) {
        // No partial copy is left beside the name. No room is judged by errno or by free space: a
        // 10 MB source with 4 MB left counts as disk full even when errno says nothing.
        to.remove(staged);
        r.diskFull = lastErrno == ENOSPC || lastErrno == EDQUOT ||
                     QStorageInfo(to.path()).bytesAvailable() < size;
        // Qt's generic wording is replaced by the saved errno's text when one was caught.
        if (r.why == QLatin1String("Unknown error") && lastErrno != 0)
            r.why = errnoText(lastErrno);
    }
    return r;
}

namespace {
bool replaceWhole(const HeldFolder &folder, QByteArrayView name, const QByteArray &bytes,
                  bool durable, QString *why, bool *diskFull)
{
    const auto failed = [&](int error) {
        if (why)
            *why = errnoText(error);
        if (diskFull)
            *diskFull = error == ENOSPC || error == EDQUOT;
        return false;
    };
    if (!folder.isOpen() || !isPlainName(name))
        return failed(EINVAL);
    QByteArray staged;
    int error = 0;
    const int fd = createStaged(folder, &staged, &error);
    if (fd < 0)
        return failed(error);
    qint64 written = 0;
    // write may take only part of the buffer, so the loop resumes at written. EINTR retries; a
    // return of 0 is taken as ENOSPC, so the loop cannot spin.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    // With durable, the content is fsynced before the rename, so it is on the disk before the name
    // points at it.
    if (error == 0 && durable && ::fsync(fd) != 0)
        error = errno;
    // A close failure counts only when nothing failed before, so the first error is the one
    // reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(folder.fd(), staged.constData(), folder.fd(),
                                 name.toByteArray().constData()) != 0)
        error = errno;
    if (error != 0) {
        folder.remove(staged);
        return failed(error);
    }
    // Durable only when the folder's entry is on the disk too.
    return !durable || folder.sync(why);
}
} // namespace

bool writeDurably(const HeldFolder &folder, QByteArrayView name, const QByteArray &bytes,
                  QString *why, bool *diskFull)
{
    return replaceWhole(folder, name, bytes, true, why, diskFull);
}

bool writeWhole(const HeldFolder &folder, QByteArrayView name, const QByteArray &bytes,
                QString *why, bool *diskFull)
{
    return replaceWhole(folder, name, bytes, false, why, diskFull);
}

std::optional<QByteArray> readWhole(const HeldFolder &folder, QByteArrayView name, qint64 limit,
                                    bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // openRead does not follow links, so a link or a file that is not regular yields nothing, with
    // tooLarge still false.
    const int fd = folder.openRead(name);
    if (fd < 0)
        return std::nullopt;
    QFile f;
    f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Refused from its size alone, before a byte of it is read.
    if (f.size() > limit) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    const qint64 size = f.size();
    QByteArray bytes = f.read(size);
    // A short read, as from a file cut shorter since its size was taken, yields nothing.
    if (bytes.size() != size || f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void TreeCopy::fail(const QString &line)
{
    // The run is marked failed even when no failures list was given.
    ok = false;
    if (failures)
        failures->append(line);
}

void TreeCopy::run(const HeldFolder &from, const HeldFolder &to, int depth)
{
    QString why;
    // Two descriptors a level: a tree deeper than any the program makes is refused, not followed
    // down until the descriptors run out.
    if (depth >= MaxDepth) {
        fail(QStringLiteral("copying %1: its folders go more than %2 levels deep; move what it "
                            "holds nearer the top")
                 .arg(QDir::toNativeSeparators(from.path()))
                 .arg(MaxDepth));
        return;
    }
    // No limit: a folder of any size is listed whole.
    const auto entries = from.list(&why);
    if (!why.isEmpty()) {
        fail(QStringLiteral("reading the folder %1 (%2)")
                 .arg(QDir::toNativeSeparators(from.path()), why));
        return;
    }
    for (const HeldFolder::Entry &entry : entries) {
        if (entry.kind == HeldFolder::Kind::Folder) {
            // The destination folder is made when missing, the source one only reached; as both go
            // through reach, a link on either side is refused.
            HeldFolder into = to.reach(entry.name, true, &why);
            const HeldFolder inner = from.reach(entry.name, false, &why);
            if (!into.isOpen() || !inner.isOpen()) {
                fail(QStringLiteral("creating the folder %1 (%2)")
                         .arg(QDir::toNativeSeparators(to.pathOf(entry.name)), why));
                continue;
            }
            run(inner, into, depth + 1);
            continue;
        }
        if (entry.kind != HeldFolder::Kind::File && entry.kind != HeldFolder::Kind::Link)
            continue;
        // A link to a file is copied as the file; one to anything else is left out.
        const int fd = from.openRead(entry.name, &why, true);
        // A link whose target is not a regular file fails to open and is skipped quietly; only a
        // real file that cannot be read counts as a failure.
        if (fd < 0) {
            if (entry.kind == HeldFolder::Kind::File)
                fail(QStringLiteral("copying %1 (%2)")
                         .arg(QDir::toNativeSeparators(from.pathOf(entry.name)), why));
            continue;
        }
        QFile in;
        in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        // With link set, a real file, never a link, is first hard-linked; linkat fails when `to`
        // already has the name, so such a file is replaced by a copy instead.
        if (link && entry.kind == HeldFolder::Kind::File && from.link(entry.name, to, entry.name))
            continue;
        const CopyResult r = copyInto(in, to, entry.name);
        if (!r.why.isEmpty()) {
            // Once set, diskFull stays set for the rest of the run.
            diskFull = diskFull || r.diskFull;
            fail(QStringLiteral("copying %1 (%2)")
                     .arg(QDir::toNativeSeparators(from.pathOf(entry.name)), r.why));
        }
    }
}

} // namespace platform::safefile
