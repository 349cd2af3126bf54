/*
 * Lets a test run as root be refused by file modes the way other users are, by clearing two
 * capabilities from the calling thread's effective set; it also reads a file's permission bits.
 * ObeyFileModes records whether it dropped the capabilities, so its destructor restores only what
 * it took.
 */
#include "support/filemodes.h"

#include <QFile>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr quint32 FileCapabilities = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setFileCapabilities(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    if (on)
        data[0].effective |= data[0].permitted & FileCapabilities;
    else
        data[0].effective &= ~FileCapabilities;
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace

ObeyFileModes::ObeyFileModes()
{
    // Acts only for effective uid 0; if capset fails, m_dropped stays false and nothing is
    // restored later.
    m_dropped = ::geteuid() == 0 && setFileCapabilities(false);
}

ObeyFileModes::~ObeyFileModes()
{
    if (m_dropped)
        setFileCapabilities(true);
}

int fileMode(const QString &path)
{
    struct stat st;
    // Returns -1 when stat fails, for example on a missing path; otherwise masks off the file-type
    // bits and keeps the permission, setuid, setgid and sticky bits.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
