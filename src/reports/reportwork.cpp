#include "reports/reportwork.h"

#include "platform/forms.h"
#include "platform/program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <memory>

namespace reportwork {
namespace {

std::mutex g_holdMutex;
std::condition_variable g_released;
bool g_held = false;
int g_waiting = 0;
int g_progressAfter = 500;

void waitWhileHeld(const Progress &progress)
{
    std::unique_lock<std::mutex> lock(g_holdMutex);
    ++g_waiting;
    while (g_held && !progress.stopped())
        g_released.wait_for(lock, std::chrono::milliseconds(20));
    --g_waiting;
}

// The window the dialog stands over: the active one, else the main window.
QWidget *dialogParent()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return platform::Forms::mainWindow();
}

} // namespace

void Progress::say(const QString &what, qint64 done, qint64 all)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_what = what;
    }
    m_all.store(all);
    m_done.store(done);
}

void Progress::advance(qint64 done)
{
    m_done.store(done);
}

QString Progress::what() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_what;
}

void run(const QString &what, const std::function<void(Progress &)> &work,
         const std::function<bool()> &stopWhen)
{
    // A window closed while the work runs is kept until it is over: the caller may go on with it.
    const platform::ModalWait modal;
    auto progress = std::make_shared<Progress>();
    progress->say(what);
    std::unique_ptr<QThread> thread(QThread::create([progress, work] {
        waitWhileHeld(*progress);
        if (!progress->stopped())
            work(*progress);
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);

    // Owned by the window it stands over, which may go meanwhile.
    QPointer<QProgressDialog> dialog;
    QElapsedTimer running;
    running.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!progress->stopped() && stopWhen && stopWhen())
            progress->stop();
        if (!dialog && running.elapsed() < g_progressAfter)
            return;
        if (!dialog) {
            dialog = new QProgressDialog(dialogParent());
            dialog->setWindowTitle(platform::appTitle());
            dialog->setCancelButton(nullptr);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            dialog->setMinimumDuration(0);
        }
        const qint64 all = progress->all();
        dialog->setLabelText(progress->what());
        if (all > 0) {
            dialog->setRange(0, 1000);
            dialog->setValue(int(qBound(qint64(0), progress->done() * 1000 / all, qint64(1000))));
        } else {
            dialog->setRange(0, 0);
        }
        if (!dialog->isVisible())
            dialog->show();
    });
    watch.start(50);
    thread->start();
    // Keys and clicks wait: a second Print or a new request would start under this one.
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Only the program's end stops the loop before the work is done: it stops the work too.
    if (!thread->isFinished())
        progress->stop();
    thread->wait();
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    }
}

namespace testing {
void hold(bool on)
{
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_held = on;
    }
    g_released.notify_all();
}

int held()
{
    std::lock_guard<std::mutex> lock(g_holdMutex);
    return g_held ? g_waiting : 0;
}

void setProgressAfter(int ms)
{
    g_progressAfter = ms;
}
} // namespace testing

} // namespace reportwork
