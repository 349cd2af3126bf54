#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace platform {
class WorkerJob;
}

// What a backup or a restore running off the window's thread is copying and how far it is, shown
// in its window in place of the folder list while it runs.
class JobProgress : public QWidget
{
    Q_OBJECT
public:
    explicit JobProgress(QWidget *parent = nullptr);

    QLabel *lblProgress;       // what is being copied
    QProgressBar *barProgress; // how far, with the amount below
    QLabel *lblAmount;

    // Shows the job's progress from now on, with `heading` above it; none hides the panel.
    void follow(platform::WorkerJob *job, const QString &heading = QString());
    // Says the job was asked to stop and waits for a safe point.
    void stopping(const QString &text);

    // The tick of tmrProgress: shows what the job has reported so far.
    void tmrProgress_Timer();
    QTimer tmrProgress;

private:
    platform::WorkerJob *m_job = nullptr;
    QString m_heading;
    QString m_stopping;
};
