#include "services/folderlock.h"

#include "platform/program.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace folderlock {

QString fileName()
{
    return QStringLiteral("zevra.lock");
}

Lock::Lock(const QString &folder) : m_folder(folder) {}

Lock::~Lock()
{
    release();
}

Result Lock::set(short type)
{
    if (m_fd < 0) {
        // Never through a link someone put in its place; private like the database beside it.
        m_fd = platform::safefile::openFile(QDir(m_folder).filePath(fileName()),
                                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_errno = errno;
            m_error = QString::fromLocal8Bit(std::strerror(m_errno));
            return Result::Unavailable;
        }
    }
    // Locks of the open file (not of the process): released when it closes or the process ends,
    // and two opens in one process conflict like two processes. A change of type is atomic.
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    for (;;) {
        if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
            return Result::Taken;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return Result::Busy;
        m_errno = errno;
        m_error = QString::fromLocal8Bit(std::strerror(m_errno));
        return Result::Unavailable;
    }
}

Result Lock::tryShared()
{
    if (m_state == State::Shared)
        return Result::Taken;
    const Result r = set(F_RDLCK);
    if (r == Result::Taken)
        m_state = State::Shared;
    return r;
}

Result Lock::tryExclusive()
{
    if (m_state == State::Exclusive)
        return Result::Taken;
    const Result r = set(F_WRLCK);
    if (r == Result::Taken)
        m_state = State::Exclusive;
    return r;
}

void Lock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_state = State::None;
}

Lock &process()
{
    static std::unique_ptr<Lock> held;
    const QString folder = platform::programFolder();
    if (!held || held->folder() != folder)
        held = std::make_unique<Lock>(folder);
    return *held;
}

Exclusive::Exclusive() : m_before(process().state()), m_result(process().tryExclusive()) {}

Exclusive::~Exclusive()
{
    if (m_result != Result::Taken)
        return;
    Lock &lock = process();
    if (m_before == Lock::State::Shared)
        lock.tryShared(); // from exclusive to shared: nobody can be in the way
    else if (m_before == Lock::State::None)
        lock.release();
}

} // namespace folderlock
