#pragma once

#include "services/shellservices.h"

#include <QMap>

// The shell services of a test without a main window: panels and requests are recorded.
class RecordingShell final : public services::ShellServices
{
public:
    RecordingShell() { services::setShell(this); }
    ~RecordingShell() override { services::setShell(nullptr); }

    void setPanelText(int number, const QString &text) override { panels[number] = text; }
    QString panelText(int number) const override { return panels.value(number); }
    void resetIdle() override { ++idleResets; }
    void setIdleTimerRunning(bool running) override { idleRunning = running; }
    bool idleTimerRunning() const override { return idleRunning; }
    void setReminderTimerRunning(bool running) override { reminderRunning = running; }
    bool reminderTimerRunning() const override { return reminderRunning; }
    void setTimerInterval(int) override {}
    void popupMenu(int number, const QPoint &) override { popups.append(number); }

    QMap<int, QString> panels;
    int idleResets = 0;
    bool idleRunning = false;
    bool reminderRunning = false;
    QList<int> popups;
};
