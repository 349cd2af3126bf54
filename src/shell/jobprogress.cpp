/*
 * Shows a worker job's progress as a caption, a bar and an amount line. follow points the panel at
 * a job, draws it once, shows it and starts a 100 ms timer; a null job stops the timer and hides
 * the panel. Each tick reads the job's progress state and redraws all three rows. stopping puts a
 * stop message in place of the caption until the next follow.
 */
#include "shell/jobprogress.h"

#include "platform/worker.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

JobProgress::JobProgress(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("JobProgress"));
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    // File names come from the disk: never read as markup.
    lblProgress->setTextFormat(Qt::PlainText);
    lblProgress->setWordWrap(true);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setAccessibleName(QStringLiteral("Progress"));
    // The range runs to 1000 so the bar moves in tenths of a percent.
    barProgress->setRange(0, 1000);
    barProgress->setValue(0);
    lblAmount = new QLabel(this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stretches of 1 above and 2 below place the three rows a little above the middle.
    layout->addStretch(1);
    layout->addWidget(lblProgress);
    layout->addWidget(barProgress);
    layout->addWidget(lblAmount);
    layout->addStretch(2);

    tmrProgress.setInterval(100);
    connect(&tmrProgress, &QTimer::timeout, this, &JobProgress::tmrProgress_Timer);
    hide();
}

void JobProgress::follow(platform::WorkerJob *job, const QString &heading)
{
    m_job = job;
    m_heading = heading;
    // Each follow clears any stop message and zeroes the bar, so a panel reused for a new job
    // starts fresh.
    m_stopping.clear();
    barProgress->setValue(0);
    if (!job) {
        tmrProgress.stop();
        hide();
        return;
    }
    // The first tick runs before show, so the panel appears with its text already set.
    tmrProgress_Timer();
    show();
    tmrProgress.start();
}

void JobProgress::stopping(const QString &text)
{
    m_stopping = text;
    // Redraws at once instead of waiting up to 100 ms for the next tick.
    tmrProgress_Timer();
}

void JobProgress::tmrProgress_Timer()
{
    if (!m_job)
        return;
    const platform::Progress::State now = m_job->progress().state();
    QString text = m_heading;
    if (!m_stopping.isEmpty())
        text = m_stopping;
    else if (!now.what.isEmpty())
        text += QStringLiteral("\n") + QDir::toNativeSeparators(now.what);
    // Elided in the middle: the end of a long path names the file.
    const QFontMetrics metrics(lblProgress->font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, std::max(1, lblProgress->width()));
    lblProgress->setText(lines.join(QLatin1Char('\n')));
    // Files saved meanwhile can take the amount past what was counted at the start.
    const qint64 total = std::max(now.total, now.done);
    // Multiplying before dividing keeps the fraction: done 250 of 1000 gives 250. If done is 1200
    // while the counted total is 1000, total becomes 1200 and the bar shows 1000, full.
    barProgress->setValue(total > 0 ? int(now.done * 1000 / total) : 0);
    const QLocale locale;
    // With no total known, the amount line is left blank.
    lblAmount->setText(
        total > 0 ? QStringLiteral("%1 of %2")
                        .arg(locale.formattedDataSize(now.done), locale.formattedDataSize(total))
                  : QString());
}
