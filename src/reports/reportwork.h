#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

// The heavy part of a report (writing a long report into a document, laying it out on the
// printer's pages, painting them) on a thread of its own, while the window goes on answering.
// What it works on is its own: a document made on that thread, never one a widget shows.
namespace reportwork {

// What the work tells the window as it goes, and the window's leave to go on.
class Progress
{
public:
    // What is being done, in words for the progress dialog; done of all (all 0: no measure).
    void say(const QString &what, qint64 done = 0, qint64 all = 0);
    void advance(qint64 done);
    // Whether the work should stop at once: its window was closed or the program ends.
    bool stopped() const { return m_stop.load(); }

    // The window's side.
    void stop() { m_stop.store(true); }
    QString what() const;
    qint64 done() const { return m_done.load(); }
    qint64 all() const { return m_all.load(); }

private:
    mutable std::mutex m_mutex;
    QString m_what;
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_all{0};
    std::atomic<bool> m_stop{false};
};

// Runs work on a thread of its own and returns once it is done. Meanwhile the window's events go
// on (its keys and clicks wait, as while the print server is asked), a window closed then is
// kept until the wait is over, and past a moment a progress dialog shows what progress says (what
// until the work says otherwise).
// stopWhen, asked on the window's thread as the wait goes on, tells the work to stop once true;
// the program's end does too.
void run(const QString &what, const std::function<void(Progress &)> &work,
         const std::function<bool()> &stopWhen = {});

namespace testing {
// While held, work waits before it starts (a stop lets it go): a test sees the window meanwhile.
void hold(bool on);
// How many works wait on the hold now.
int held();
// How long the work runs before the progress dialog shows, in milliseconds.
void setProgressAfter(int ms);
} // namespace testing

} // namespace reportwork
