/*
 * Writes files so that the target is replaced whole or not at all. PendingFile creates a randomly
 * named staging file beside the target, locks it, flushes and syncs it as asked, renames it over
 * the target and syncs the folder. The expected order is open, then writing, then commit; finish
 * can also be called alone. The destructor removes a staging file that was never committed.
 * removeLeftovers deletes staging files that nobody holds locked. Other helpers compare files by
 * identity or by content, copy content, list folders in byte order, and open files through a fault
 * that tests can set for one path.
 */
#include "platform/safefile.h"

#include "platform/program.h"
#include "platform/seam.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::safefile {

namespace fs = std::filesystem;

const QString PartSuffix = QStringLiteral(".part~");

namespace {
struct OpenFault
{
    QString path;
    int error = 0;
};
Seam<OpenFault> g_openFault;

const QString StagingPrefix = QStringLiteral(".zevra-");
constexpr int StagingDigits = 16;

fs::path fsPath(const QString &path)
{
    // encodeName gives the path's bytes in the form the system calls take, so std::filesystem and
    // ::open see the same name.
    return fs::path(QFile::encodeName(path).toStdString());
}

QString qPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}
} // namespace

// The kernel copies without a round trip through the program where it can; otherwise large blocks.
qint64 copyContent(QFile &in, QFile &out, QString *error)
{
    qint64 copied = 0;
    for (;;) {
        // With null offsets, the call uses and advances both files' current positions. It asks for
        // up to 1 GiB per call and loops until it returns 0 at the end of the input. error is
        // written without a null check, so callers must pass a string.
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
            *error = errnoText(e);
            return copied;
        }
        break;
    }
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

QString stagingName()
{
    // 64 random bits as 16 zero-padded lowercase hex digits, for example
    // ".zevra-00000000000000ff.part~". Lowercase matches the a–f check in isStagingName.
    return StagingPrefix +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), StagingDigits, 16,
                                    QLatin1Char('0')) +
           PartSuffix;
}

bool isStagingName(const QString &name)
{
    // The exact length and the hex digits mean only names stagingName could make are ever swept.
    if (name.size() != StagingPrefix.size() + StagingDigits + PartSuffix.size() ||
        !name.startsWith(StagingPrefix) || !name.endsWith(PartSuffix))
        return false;
    for (qsizetype i = StagingPrefix.size(); i < StagingPrefix.size() + StagingDigits; ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

namespace {
// Takes the write lock of an open file without waiting: locks of the open file (not of the
// process), so two opens in one process conflict like two processes. False, with errno, when
// another holds it or the file system keeps no locks.
bool lockOpenFile(int fd)
{
    struct flock fl;
    // Zeroing sets l_start and l_len to 0, which locks the whole file, and sets l_pid to 0, as
    // open-file locks require.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    for (;;) {
        // F_OFD_SETLK does not wait: it fails with EAGAIN or EACCES while another open file holds
        // the lock.
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Locks a staged file just made. False when a sweep removed it between its creation and the
// lock.
bool holdStaged(int fd)
{
    // A sweep that took the file first is removing it; on a file system without locks no sweep
    // removes anything.
    if (!lockOpenFile(fd))
        return errno != EAGAIN && errno != EACCES;
    struct stat st;
    // A link count of 0 means the sweep has already unlinked the file. A failed fstat is taken as
    // still linked.
    return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
}
} // namespace

void removeLeftovers(const QString &folder)
{
    QString why;
    for (const Entry &entry : listFolder(folder, &why)) {
        if (entry.kind != Entry::Kind::File || !isStagingName(entry.name))
            continue;
        const QByteArray path = QFile::encodeName(entry.path);
        // listFolder's File kind follows symbolic links, so O_NOFOLLOW refuses a link that carries
        // a staging name. O_NONBLOCK keeps the open from waiting.
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Removed by name while held, and only when the name still is that file.
        struct stat opened, named;
        // A file locked by a live PendingFile fails the lock and is left alone. The device and
        // inode check means the name is removed only while it still names the file that was opened
        // and locked. A failed unlink only warns.
        if (lockOpenFile(fd) && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlink(path.constData()) != 0)
            qWarning("a staged file could not be removed: %s: %s", path.constData(),
                     std::strerror(errno));
        ::close(fd);
    }
}

bool exists(const QString &path)
{
    std::error_code ec;
    // symlink_status makes a dangling symbolic link count as existing. An error counts as not
    // existing.
    return fs::exists(fs::symlink_status(fsPath(path), ec));
}

bool replace(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    fs::rename(fsPath(from), fsPath(to), ec);
    if (ec && error)
        *error = QString::fromStdString(ec.message());
    return !ec;
}

bool syncFolder(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    // errno is saved before close can change it.
    const int why = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok) {
        qWarning("the folder %s could not be synced: %s", qPrintable(native(path)),
                 std::strerror(why));
        if (error)
            *error = errnoText(why);
    }
    return ok;
}

PendingFile::PendingFile(const QString &finalPath, Sync sync) : m_final(finalPath), m_sync(sync) {}

PendingFile::~PendingFile()
{
    if (m_open) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
}

bool PendingFile::failed(const QString &why, int number)
{
    m_error = why;
    m_errno = number;
    if (m_open) {
        m_file.close();
        QFile::remove(m_file.fileName());
        m_open = false;
    }
    return false;
}

bool PendingFile::open()
{
    const QDir folder = QFileInfo(m_final).absoluteDir();
    // A name of its own, made anew in the unlikely case that it is taken, or that a sweep took
    // the file between its creation and its lock.
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_file.setFileName(folder.filePath(stagingName()));
        errno = 0;
        // NewOnly fails with EEXIST when the name is taken, and the loop then tries a new name.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, PrivateFile)) {
            // With Sync::None no lock is taken.
            if (m_sync == Sync::None || holdStaged(m_file.handle())) {
                m_open = true;
                return true;
            }
            m_file.close();
            // The file was swept before it could be locked, so it is dropped and another name is
            // tried.
            continue;
        }
        // Any error other than a taken name stops at once.
        if (errno != EEXIST)
            break;
    }
    return failed(m_file.errorString(), errno);
}

bool PendingFile::finish()
{
    if (!m_open)
        return failed(QStringLiteral("nothing written"), 0);
    // A second call returns true without flushing or syncing again, so commit after an explicit
    // finish syncs only once.
    if (m_finished)
        return true;
    errno = 0;
    if (!m_file.flush())
        return failed(m_file.errorString(), errno);
    // Data syncs only the content with fdatasync. All also syncs metadata with fsync.
    if (m_sync == Sync::Data && ::fdatasync(m_file.handle()) != 0)
        return failed(errnoText(errno), errno);
    if (m_sync == Sync::All && ::fsync(m_file.handle()) != 0)
        return failed(errnoText(errno), errno);
    m_finished = true;
    return true;
}

bool PendingFile::commit()
{
    if (!finish())
        return false;
    // Renamed while open, so its lock holds off a sweep until the rename is done.
    QString why;
    if (!replace(m_file.fileName(), m_final, &why))
        return failed(why, errno);
    m_file.close();
    m_open = false;
    // In place, but only the folder on the disk keeps the rename through a power cut.
    if (m_sync != Sync::None && !syncFolder(QFileInfo(m_final).absolutePath(), &why))
        return failed(QStringLiteral("the folder was not written to the disk (%1)").arg(why), 0);
    return true;
}

namespace {
QByteArray identityOf(const struct stat &st)
{
    // Device, inode, size and the modification and change times to the nanosecond, in hex. Equal
    // strings mean the same file with the same size and times. A failed stat gives an empty array.
    return QByteArray::number(quint64(st.st_dev), 16) + ':' +
           QByteArray::number(quint64(st.st_ino), 16) + ':' +
           QByteArray::number(qint64(st.st_size), 16) + ':' +
           QByteArray::number(qint64(st.st_mtim.tv_sec), 16) + '.' +
           QByteArray::number(qint64(st.st_mtim.tv_nsec), 16) + ':' +
           QByteArray::number(qint64(st.st_ctim.tv_sec), 16) + '.' +
           QByteArray::number(qint64(st.st_ctim.tv_nsec), 16);
}
} // namespace

QByteArray identity(int fd)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? identityOf(st) : QByteArray();
}

QByteArray identity(const QString &path)
{
    struct stat st;
    // stat follows symbolic links, so this is the identity of the file a link points to.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? identityOf(st) : QByteArray();
}

bool sameContent(QFile &in, QFile &other)
{
    // Sizes are compared first. Both files are then read from offset 0, which moves their
    // positions.
    if (other.size() != in.size() || !in.seek(0) || !other.seek(0))
        return false;
    QByteArray a(1024 * 1024, Qt::Uninitialized), b(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(a.data(), a.size());
        const qint64 m = other.read(b.data(), b.size());
        if (n != m || n < 0)
            return false;
        if (n == 0)
            return true;
        if (std::memcmp(a.constData(), b.constData(), size_t(n)) != 0)
            return false;
    }
}

std::vector<Entry> listFolder(const QString &dir, QString *error)
{
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(fsPath(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry &e = *it;
        Entry entry{qPath(e.path()), qPath(e.path().filename()), Entry::Kind::Other};
        std::error_code statError;
        // A link to a folder stays Other, because symlink_status does not follow it. A link to a
        // regular file becomes File, because status does.
        if (fs::is_directory(e.symlink_status(statError)))
            entry.kind = Entry::Kind::Folder;
        else if (fs::is_regular_file(e.status(statError)))
            entry.kind = Entry::Kind::File;
        out.push_back(std::move(entry));
    }
    // An error partway keeps the entries read so far. error is written without a null check.
    if (ec)
        *error = QString::fromStdString(ec.message());
    // Sorted by the names' bytes, so the order does not depend on the directory's order or the
    // locale.
    std::sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) {
        return QFile::encodeName(a.name) < QFile::encodeName(b.name);
    });
    return out;
}

int openFile(const QString &path, int flags, int mode)
{
    if (const std::optional<OpenFault> fault = g_openFault.get(); fault && path == fault->path) {
        // The injected fault fails like a real open: -1 with the chosen errno.
        errno = fault->error;
        return -1;
    }
    return ::open(QFile::encodeName(path).constData(), flags, mode);
}

namespace testing {
void failOpen(const QString &path, int error)
{
    // An error of 0 clears the fault.
    if (error == 0)
        g_openFault.clear();
    else
        g_openFault.set(OpenFault{path, error});
}
} // namespace testing

} // namespace platform::safefile
