#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QPoint;
class QWidget;

namespace services {

// The row selected in the patient list: the patient number it lists, or none when the number
// stored there is none the windows can open (NULL, a fraction, text another program wrote), and
// the names it shows ("first middle last"), which tell apart patients that share a number.
struct ListedPatient
{
    ListedPatient(std::optional<qint64> id = std::nullopt, QString shownNames = QString())
        : patientId(id), names(std::move(shownNames))
    {
    }
    std::optional<qint64> patientId;
    QString names;
};

// What a window below the shell may ask of the main window. The main window implements it and
// sets itself at creation; tests set a recording implementation. Windows register the providers
// the menus need (the selected patient of the search, the selected word of a word-list editor).
class ShellServices : public QObject
{
    Q_OBJECT
public:
    ShellServices() = default;
    ~ShellServices() override;

    // Status-bar panels 1 to 4.
    virtual void setPanelText(int number, const QString &text) = 0;
    virtual QString panelText(int number) const = 0;

    // User activity: zero the idle count and restart the idle timer while log-off is on.
    virtual void resetIdle() = 0;
    virtual void setIdleTimerRunning(bool running) = 0;
    virtual bool idleTimerRunning() const = 0;
    virtual void setReminderTimerRunning(bool running) = 0;
    virtual bool reminderTimerRunning() const = 0;
    virtual void setTimerInterval(int milliseconds) = 0;

    // Shows pop-up menu 1, 2 or 3 at a screen position.
    virtual void popupMenu(int number, const QPoint &globalPos) = 0;

    // The patient selected in the search window's list; nothing when no provider is registered
    // or nothing is selected there.
    // whenNone runs after the user was told that no patient is selected (the search puts the
    // focus back on its list).
    using PatientProvider = std::function<std::optional<ListedPatient>()>;
    void setSelectedPatientProvider(QObject *owner, PatientProvider provider,
                                    std::function<void()> whenNone = {});
    std::optional<ListedPatient> selectedPatient() const;
    void noPatientSelected() const;

    // The word selected in the active word-list editor.
    using WordProvider = std::function<QString()>;
    void setSelectedWordProvider(QObject *owner, WordProvider provider);
    QString selectedWord() const;

    // Windows a refused re-authentication hides (the open patient's window).
    void addLockOutWindow(QWidget *window);
    QList<QWidget *> lockOutWindows() const;

signals:
    // Notifications one subsystem sends and a higher one listens to.
    void chartTitlesEditing();
    void profilesChanged();
    // A profile window opened: the quick-launch window closes for the rest of the run.
    void profileOpened();
    void patientsChanged();
    // The idle session is locked: nobody is at the computer, and every window is out of sight.
    void sessionLocked();

private:
    QPointer<QObject> m_patientOwner;
    PatientProvider m_patient;
    std::function<void()> m_whenNone;
    QPointer<QObject> m_wordOwner;
    WordProvider m_word;
    QList<QPointer<QWidget>> m_lockOut;
};

// The services in force: the main window's, a test's, or a quiet stand-in before either.
ShellServices &shell();
void setShell(ShellServices *services);

} // namespace services
