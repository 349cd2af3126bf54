#pragma once

#include <QString>

// Several copies of the program may run on one program folder. Each holds the folder's lock
// shared while it runs; a restore replaces the folder's data under everyone, so it (and the
// start-up step that finishes an interrupted one) must be alone and holds the lock exclusively.
// The kernel lets go of a process's lock however the process ends.
namespace folderlock {

enum class Result {
    Taken,      // held as asked
    Busy,       // another copy holds it in a way that conflicts
    Unavailable // the lock file cannot be opened (a read-only folder, say)
};

// One hold on the lock file of a program folder. Two holds in one process conflict as two
// processes would, so a test can play the other copy.
class Lock
{
public:
    explicit Lock(const QString &folder);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    enum class State { None, Shared, Exclusive };
    // Neither waits. Changing between shared and exclusive is one step: a refused change keeps
    // what was held.
    Result tryShared();
    Result tryExclusive();
    void release();
    State state() const { return m_state; }
    QString folder() const { return m_folder; }
    // Why the lock file could not be opened or locked, after Unavailable, in words and as the
    // system's error number.
    QString error() const { return m_error; }
    int errorNumber() const { return m_errno; }

private:
    Result set(short type);
    QString m_folder;
    QString m_error;
    int m_errno = 0;
    int m_fd = -1;
    State m_state = State::None;
};

// The lock file's name in the program folder.
QString fileName();

// This process's hold on the current program folder (made on first use, and made again when the
// program folder changes, as it does between tests).
Lock &process();

// Holds the process's lock exclusively while it lives, when it could be taken; afterwards the
// process holds what it held before (shared, or nothing).
class Exclusive
{
public:
    Exclusive();
    ~Exclusive();
    Exclusive(const Exclusive &) = delete;
    Exclusive &operator=(const Exclusive &) = delete;
    Result result() const { return m_result; }

private:
    Lock::State m_before;
    Result m_result;
};

} // namespace folderlock
