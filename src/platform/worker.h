#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Long file work (a backup, a restore) done off the window's thread, so the window answers and
// shows how far it is. The work stops only where it says it may (a safe point): when asked to,
// and before the program ends.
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

namespace worker::testing {
// While held, a worker waits at each safe point until released (or asked to stop).
void hold(bool held);
// Blocks until a worker waits at the hold.
void waitUntilHeld();
} // namespace worker::testing

} // namespace platform
