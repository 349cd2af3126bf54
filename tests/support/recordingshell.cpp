/*
 * Stands in for the program's shell while it lives. The constructor saves the shell in force and
 * installs itself, routing each window caption to panel 3 and each activity report to resetIdle.
 * The destructor clears both hooks and puts the saved shell back. Every override records its call
 * in the public lists for a test to check.
 */
#include "support/recordingshell.h"

#include "platform/form.h"

// The saved shell is held in a QPointer, so it reads as null on restore if it was destroyed
// meanwhile.
RecordingShell::RecordingShell() : m_before(&services::shell())
{
    services::setShell(this);
    platform::Form::setActivationHook([this](const QString &caption) { setPanelText(3, caption); });
    platform::Form::setActivityHook([this] { resetIdle(); });
}

RecordingShell::~RecordingShell()
{
    platform::Form::setActivationHook(nullptr);
    platform::Form::setActivityHook(nullptr);
    services::setShell(m_before);
}

void RecordingShell::setPanelText(int number, const QString &text)
{
    panels[number] = text;
    panelLog.append(QString::number(number) + QLatin1Char(':') + text);
}

QString RecordingShell::panelText(int number) const
{
    return panels.value(number);
}

void RecordingShell::resetIdle()
{
    timerCalls.append(QStringLiteral("resetIdle"));
}

void RecordingShell::setIdleTimerRunning(bool running)
{
    idleRunning = running;
    timerCalls.append(running ? QStringLiteral("idle on") : QStringLiteral("idle off"));
}

void RecordingShell::setReminderTimerRunning(bool running)
{
    reminderRunning = running;
    timerCalls.append(running ? QStringLiteral("reminder on") : QStringLiteral("reminder off"));
}

void RecordingShell::setTimerInterval(int milliseconds)
{
    timerCalls.append(QStringLiteral("interval ") + QString::number(milliseconds));
}

void RecordingShell::popupMenu(int number, const QPoint &globalPos)
{
    popups.append({number, globalPos});
}
