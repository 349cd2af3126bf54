#include "services/folderlock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using folderlock::Lock;
using folderlock::Result;

class tst_folderlock : public QObject
{
    Q_OBJECT
private slots:
    void copiesShareARestoreIsAlone();
    void lockGoesWithAKilledProcess();
};

void tst_folderlock::copiesShareARestoreIsAlone()
{
    QTemporaryDir folder;
    Lock a(folder.path()), b(folder.path()), c(folder.path());
    // Two running copies.
    QCOMPARE(a.tryShared(), Result::Taken);
    QCOMPARE(b.tryShared(), Result::Taken);
    // Neither may restore; a refused change keeps the shared hold.
    QCOMPARE(a.tryExclusive(), Result::Busy);
    QCOMPARE(a.state(), Lock::State::Shared);
    QCOMPARE(c.tryExclusive(), Result::Busy);
    // Alone, one may; a copy starting meanwhile is kept out until it is done.
    b.release();
    QCOMPARE(a.tryExclusive(), Result::Taken);
    QCOMPARE(c.tryShared(), Result::Busy);
    QCOMPARE(a.tryShared(), Result::Taken);
    QCOMPARE(c.tryShared(), Result::Taken);
    // The lock file is the program's alone.
    const QFile::Permissions perms =
        QFile::permissions(QDir(folder.path()).filePath(folderlock::fileName()));
    QCOMPARE(perms & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
}

void tst_folderlock::lockGoesWithAKilledProcess()
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath(folderlock::fileName()));
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Another copy in the middle of a restore: only system calls after fork.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = F_WRLCK;
        const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    char ok = 0;
    QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
    QCOMPARE(ok, '1');
    Lock mine(folder.path());
    QCOMPARE(mine.tryShared(), Result::Busy);
    // Killed mid-way: the kernel lets go of its lock.
    ::kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(mine.tryExclusive(), Result::Taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

QTEST_GUILESS_MAIN(tst_folderlock)
#include "tst_folderlock.moc"
