/*
 * Runs work on a std::thread while the window thread keeps answering events. WorkerJob starts the
 * thread, which calls the work with its Progress; when the work returns, the thread marks it
 * returned and queues complete() to the job's thread, which joins it and emits finished. Progress
 * is the shared state under one mutex: counts and a label that the worker writes and the window
 * thread polls, a stop flag, and a handoff through which the worker asks the window thread to run
 * a function and blocks until it has. wait() runs any pending handoff itself, so a window thread
 * that blocks on its worker cannot deadlock with it. runAndWait puts all this behind an event loop
 * that ignores user input, with a progress dialog that appears after g_progressAfter milliseconds,
 * and a process-wide test hold parks workers at goOn().
 */
#include "platform/worker.h"

#include "platform/forms.h"
#include "platform/program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace platform {
namespace {

// The test hold: workers wait at their safe points while it is on.
struct Hold
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // Workers parked in goOn now; waitUntilHeld and held() read it.
    int waiting = 0;
};
Hold &theHold()
{
    static Hold h;
    return h;
}

// Milliseconds a runAndWait must run before its dialog appears; setProgressAfter changes it.
int g_progressAfter = 500;

// The jobs running now; the window thread only.
QList<WorkerJob *> &running()
{
    static QList<WorkerJob *> jobs;
    return jobs;
}

} // namespace

void Progress::setTotal(qint64 total)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_state.total = total;
}

void Progress::advance(qint64 done, const QString &what)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_state.done += done;
    if (!what.isEmpty())
        m_state.what = what;
}

void Progress::setDone(qint64 done, const QString &what)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_state.done = done;
    if (!what.isEmpty())
        m_state.what = what;
}

bool Progress::goOn()
{
    Hold &h = theHold();
    {
        std::unique_lock<std::mutex> lock(h.mutex);
        // A worker already asked to stop does not park. A parked worker counts itself and notifies
        // so waitUntilHeld wakes, then sleeps until the hold is lifted or requestStop notifies
        // this same condition variable.
        if (h.held && !stopRequested()) {
            ++h.waiting;
            h.changed.notify_all();
            h.changed.wait(lock, [this, &h] { return !h.held || stopRequested(); });
            --h.waiting;
        }
    }
    return !stopRequested();
}

bool Progress::onWindowThread(const std::function<void()> &fn)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // With no window, or when already on the window's thread, fn runs at once.
    if (!m_window || QThread::currentThread() == m_window->thread()) {
        lock.unlock();
        fn();
        return true;
    }
    // Once a stop is requested nothing more is handed over, and the caller learns that fn did not
    // run.
    if (m_stop)
        return false;
    m_handoff = Handoff::Pending;
    m_handed = &fn;
    m_changed.notify_all();
    QMetaObject::invokeMethod(
        m_window, [this] { runHandoff(); }, Qt::QueuedConnection);
    // A stop ends this wait only while the handoff is still Pending; a function already Running is
    // waited out, because runHandoff calls it through m_handed, which points at the caller's fn.
    m_changed.wait(lock, [this] {
        return m_handoff == Handoff::Done || (m_handoff == Handoff::Pending && m_stop);
    });
    const bool ran = m_handoff == Handoff::Done;
    m_handoff = Handoff::None;
    m_handed = nullptr;
    return ran;
}

void Progress::runHandoff()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Withdrawn, or asked to stop before it began: it is not done at all.
    if (m_handoff != Handoff::Pending || m_stop)
        return;
    m_handoff = Handoff::Running;
    const std::function<void()> *fn = m_handed;
    // The lock is dropped while fn runs so that state(), stopRequested() and requestStop stay
    // callable meanwhile.
    lock.unlock();
    (*fn)();
    lock.lock();
    m_handoff = Handoff::Done;
    m_changed.notify_all();
}

void Progress::requestStop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    // Wakes workers parked at the test hold so that goOn sees the stop.
    Hold &h = theHold();
    const std::lock_guard<std::mutex> lock(h.mutex);
    h.changed.notify_all();
}

bool Progress::stopRequested() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

Progress::State Progress::state() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

WorkerJob::WorkerJob(std::function<void(Progress &)> work, QObject *parent)
    : QObject(parent), m_work(std::move(work))
{
    m_progress.m_window = this;
}

WorkerJob::~WorkerJob()
{
    // Removed first, so stopAll cannot reach a job that is being destroyed.
    running().removeAll(this);
    if (m_thread.joinable()) {
        // Nothing may go on writing once its owner is gone.
        m_progress.requestStop();
        m_thread.join();
    }
}

void WorkerJob::start()
{
    // Ignored while the job runs or its thread has not yet been joined.
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    running().append(this);
    m_thread = std::thread([this] {
        m_work(m_progress);
        // Setting m_returned under the mutex and notifying lets a wait() blocked on m_changed see
        // that the work is over.
        const std::lock_guard<std::mutex> lock(m_progress.m_mutex);
        m_progress.m_returned = true;
        m_progress.m_changed.notify_all();
        QMetaObject::invokeMethod(this, &WorkerJob::complete, Qt::QueuedConnection);
    });
}

void WorkerJob::wait()
{
    std::unique_lock<std::mutex> lock(m_progress.m_mutex);
    // The caller, normally the window thread, runs a pending handoff itself, because the queued
    // runHandoff cannot reach it while it blocks here.
    while (!m_progress.m_returned && m_thread.joinable()) {
        if (m_progress.m_handoff == Progress::Handoff::Pending && !m_progress.m_stop) {
            lock.unlock();
            m_progress.runHandoff();
            lock.lock();
            continue;
        }
        m_progress.m_changed.wait(lock);
    }
    lock.unlock();
    // complete() joins and emits finished here; the queued call that arrives later finds m_running
    // false and returns.
    complete();
}

void WorkerJob::complete()
{
    if (!m_running)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    running().removeAll(this);
    emit finished();
}

void WorkerJob::stopAll()
{
    const QList<WorkerJob *> jobs = running();
    for (WorkerJob *job : jobs) {
        {
            const std::lock_guard<std::mutex> lock(job->m_progress.m_mutex);
            // A Running handoff is executing on this thread further up the stack, so waiting for
            // that job's worker here would block the very function the worker waits on.
            if (job->m_progress.m_handoff == Progress::Handoff::Running)
                continue;
        }
        job->requestStop();
        job->wait();
    }
}

void waitAnswering(QEventLoop &loop, const std::function<void()> &tick)
{
    const ModalWait held;
    QTimer watch;
    if (tick) {
        QObject::connect(&watch, &QTimer::timeout, &loop, tick);
        watch.start(50);
    }
    // Excluding user input keeps anything from being clicked during the wait, while paints and
    // timers, tick every 50 ms among them, still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void runAndWait(const QString &what, const std::function<void(Progress &)> &work,
                const std::function<bool()> &stopWhen)
{
    // The work starts only past goOn, so a test hold can park it before it does anything, and a
    // stop requested first skips it.
    WorkerJob job([&work](Progress &progress) {
        if (progress.goOn())
            work(progress);
    });
    Progress &progress = job.progress();
    progress.advance(0, what);
    QEventLoop loop;
    QObject::connect(&job, &WorkerJob::finished, &loop, &QEventLoop::quit);

    // Owned by the window it stands over, which may go meanwhile.
    QPointer<QProgressDialog> dialog;
    QElapsedTimer running;
    running.start();
    const auto tick = [&] {
        if (stopWhen && !progress.stopRequested() && stopWhen())
            progress.requestStop();
        // No dialog appears for an unnamed wait, nor before g_progressAfter ms have passed; once
        // shown, it is updated on each tick.
        if (what.isEmpty() || (!dialog && running.elapsed() < g_progressAfter))
            return;
        if (!dialog) {
            // Parented to the active window, else to the main window.
            QWidget *over = QApplication::activeWindow();
            if (!over)
                over = Forms::mainWindow();
            dialog = new QProgressDialog(over);
            dialog->setWindowTitle(appTitle());
            dialog->setCancelButton(nullptr);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            dialog->setMinimumDuration(0);
        }
        const Progress::State now = progress.state();
        dialog->setLabelText(now.what);
        if (now.total > 0) {
            dialog->setRange(0, 1000);
            // Shown in thousandths: 3 done of 8 gives 3000 / 8 = 375, and a count past the total
            // is clamped to 1000.
            dialog->setValue(int(qBound(qint64(0), now.done * 1000 / now.total, qint64(1000))));
        } else {
            // With no total known, a range of 0 to 0 makes QProgressDialog show a busy indicator.
            dialog->setRange(0, 0);
        }
        if (!dialog->isVisible())
            dialog->show();
    };
    job.start();
    waitAnswering(loop, tick);
    // Only an application that quits ends the wait before the work is done: the work stops too.
    if (job.isRunning()) {
        job.requestStop();
        job.wait();
    }
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    }
}

namespace worker::testing {
void hold(bool held)
{
    Hold &h = theHold();
    const std::lock_guard<std::mutex> lock(h.mutex);
    h.held = held;
    h.changed.notify_all();
}

void waitUntilHeld()
{
    Hold &h = theHold();
    std::unique_lock<std::mutex> lock(h.mutex);
    // Returns once at least one worker is parked; goOn notifies on each arrival.
    h.changed.wait(lock, [&h] { return h.waiting > 0; });
}

int held()
{
    Hold &h = theHold();
    const std::lock_guard<std::mutex> lock(h.mutex);
    return h.waiting;
}

void setProgressAfter(int ms)
{
    g_progressAfter = ms;
}
} // namespace worker::testing

} // namespace platform
