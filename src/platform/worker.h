#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QEventLoop;

// Work done off the window's thread, so the window answers meanwhile: long file work (a backup, a
// restore, a chat history saved) as a job the window follows, and work the window waits for (a
// report laid out, a password checked) through runAndWait. The work stops only where it says it
// may (a safe point): when asked to, and before the program ends.
namespace platform {

// What the work tells the window and how the window asks it to stop. Every member may be called
// from either thread.
class Progress
{
public:
    Progress() = default;
    Q_DISABLE_COPY(Progress)

    // The work's side.
    void setTotal(qint64 total);
    // `done` more of the total, and what the work is at now (kept when empty).
    void advance(qint64 done, const QString &what = QString());
    // `done` of the total so far.
    void setDone(qint64 done, const QString &what = QString());
    // A safe point: false when the work is to stop here. A test can hold the worker here.
    bool goOn();
    // Runs `fn` on the window thread (at once when called there) and waits for it. False, with
    // `fn` not run, when the work is asked to stop before the window thread takes it up.
    bool onWindowThread(const std::function<void()> &fn);

    // The window's side.
    void requestStop();
    bool stopRequested() const;
    struct State
    {
        QString what;
        qint64 done = 0;
        qint64 total = 0;
    };
    State state() const;

private:
    friend class WorkerJob;
    enum class Handoff { None, Pending, Running, Done, Withdrawn };
    // Runs the handed function if it is still pending; the window thread only.
    void runHandoff();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state;
    bool m_stop = false;
    bool m_returned = false;
    QObject *m_window = nullptr; // the job, on the window thread
    Handoff m_handoff = Handoff::None;
    const std::function<void()> *m_handed = nullptr;
};

// One piece of work on a thread of its own. finished() comes on the window thread once the work
// has returned. The program's end stops every running job at its next safe point and waits for it
// (platform::endProgram); a job goes the same way when it is destroyed.
class WorkerJob : public QObject
{
    Q_OBJECT
public:
    explicit WorkerJob(std::function<void(Progress &)> work, QObject *parent = nullptr);
    ~WorkerJob() override;
    Q_DISABLE_COPY(WorkerJob)

    void start();
    bool isRunning() const { return m_running; }
    Progress &progress() { return m_progress; }
    // Asks the work to stop at its next safe point; finished() follows as ever.
    void requestStop() { m_progress.requestStop(); }
    // Waits, on the window thread, until the work has returned, doing meanwhile what it hands to
    // the window thread; finished() has been emitted when this returns.
    void wait();

    // Stops every running job at its next safe point and waits for each. A job whose handed
    // function is running on the window thread, under the caller, is not waited for: it has not
    // done what it handed over, and the caller's end is its safe point.
    static void stopAll();

signals:
    void finished();

private:
    void complete();

    std::function<void(Progress &)> m_work;
    Progress m_progress;
    std::thread m_thread;
    bool m_running = false;
};

// Runs work off the window's thread and returns once it has returned. Meanwhile the window's
// events go on as under waitAnswering, and past a moment a progress dialog shows what the work
// says, `what` until it says otherwise (none without `what`). The work is asked to stop once
// stopWhen, asked on the window's thread as the wait goes on, is true, and when the program ends.
void runAndWait(const QString &what, const std::function<void(Progress &)> &work,
                const std::function<bool()> &stopWhen = {});

// The window's side of every wait for work off its thread: runs `loop` until it is quit, its
// events going on but its keys and clicks held back (a second press would start a second errand
// under the first), a window closed meanwhile kept until the wait is over (ModalWait), and `tick`
// called every 50 ms.
void waitAnswering(QEventLoop &loop, const std::function<void()> &tick = {});

namespace worker::testing {
// While held, a worker waits at each safe point until released (or asked to stop); work that
// runAndWait runs waits before it begins.
void hold(bool held);
// Blocks until a worker waits at the hold.
void waitUntilHeld();
// How many workers wait at the hold now.
int held();
// How long runAndWait's work runs before the progress dialog shows, in milliseconds.
void setProgressAfter(int ms);
} // namespace worker::testing

} // namespace platform
