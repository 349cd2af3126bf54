#include "services/shellservices.h"

#include <QPoint>
#include <QWidget>

namespace services {
namespace {

// Before the main window exists (log-in, tests of one window) requests go nowhere.
class QuietShell final : public ShellServices
{
public:
    void setPanelText(int, const QString &) override {}
    QString panelText(int) const override { return QString(); }
    void resetIdle() override {}
    void setIdleTimerRunning(bool) override {}
    bool idleTimerRunning() const override { return false; }
    void setReminderTimerRunning(bool) override {}
    bool reminderTimerRunning() const override { return false; }
    void setTimerInterval(int) override {}
    void popupMenu(int, const QPoint &) override {}
};

QPointer<ShellServices> g_current;

ShellServices &quiet()
{
    // A function-local static, so there is one quiet instance that is made on first use and lives
    // until the program ends.
    static QuietShell q;
    return q;
}
} // namespace

ShellServices::~ShellServices() = default;

void ShellServices::setSelectedPatientProvider(QObject *owner, PatientProvider provider,
                                               std::function<void()> whenNone)
{
    m_patientOwner = owner;
    m_patient = std::move(provider);
    m_whenNone = std::move(whenNone);
}

std::optional<ListedPatient> ShellServices::selectedPatient() const
{
    // The owner was destroyed or never registered, so the stored function is not called.
    if (!m_patientOwner || !m_patient)
        return std::nullopt;
    return m_patient();
}

void ShellServices::noPatientSelected() const
{
    if (m_patientOwner && m_whenNone)
        m_whenNone();
}

void ShellServices::setSelectedWordProvider(QObject *owner, WordProvider provider)
{
    m_wordOwner = owner;
    m_word = std::move(provider);
}

QString ShellServices::selectedWord() const
{
    if (!m_wordOwner || !m_word)
        return QString();
    return m_word();
}

void ShellServices::addLockOutWindow(QWidget *window)
{
    // A window that is already listed is not added a second time.
    for (const auto &w : m_lockOut)
        if (w == window)
            return;
    m_lockOut.append(window);
}

QList<QWidget *> ShellServices::lockOutWindows() const
{
    QList<QWidget *> out;
    // Windows destroyed since they were added read as null and are left out.
    for (const auto &w : m_lockOut)
        if (w)
            out.append(w);
    return out;
}

ShellServices &shell()
{
    return g_current ? *g_current : quiet();
}

void setShell(ShellServices *services)
{
    g_current = services;
}

} // namespace services
