#pragma once

#include "services/shellservices.h"

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

// Shell services for a test without a main window: panel texts, timer calls and pop-up menus
// are recorded; the providers work as in the program. While it lives it is the shell in force,
// and the windows' caption and activity hooks reach it as they reach the main window.
class RecordingShell final : public services::ShellServices
{
public:
    RecordingShell();
    ~RecordingShell() override;

    struct Popup
    {
        int number;
        QPoint at;
    };

    // Panel texts in force by number, and every text set, "n:text" each.
    QMap<int, QString> panels;
    QStringList panelLog;
    // Timer calls in order: "resetIdle", "idle on"/"idle off", "reminder on"/"reminder off",
    // "interval 30000".
    QStringList timerCalls;
    QList<Popup> popups;
    bool idleRunning = false;
    bool reminderRunning = false;

    void setPanelText(int number, const QString &text) override;
    QString panelText(int number) const override;
    void resetIdle() override;
    void setIdleTimerRunning(bool running) override;
    bool idleTimerRunning() const override { return idleRunning; }
    void setReminderTimerRunning(bool running) override;
    bool reminderTimerRunning() const override { return reminderRunning; }
    void setTimerInterval(int milliseconds) override;
    void popupMenu(int number, const QPoint &globalPos) override;

private:
    QPointer<services::ShellServices> m_before;
};
