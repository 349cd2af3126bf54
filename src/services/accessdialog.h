#pragma once

#include "platform/form.h"
#include "platform/forms.h"
#include "platform/program.h"
#include "services/passwordhash.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The one design behind the re-authentication dialogs and the time-out log-in: a name and a
// password checked against what was verified at log-in, failures counted in the session's
// shared counter. Each dialog is this class with its own row of settings.
class AccessDialog : public platform::Form
{
    Q_OBJECT
public:
    struct Settings
    {
        const char *name; // the window's own name (object name)
        const char *caption;
        bool centred;            // else the client area sits at a fixed place on the screen
        const char *passEvent;   // audit text of a pass
        const char *failEvent;   // audit text of a lock-out
        const char *cancelEvent; // audit text of Cancel
        bool cancelByTypedName;  // Cancel's row names the last typed name instead of the account
        bool *succeeded;         // the dialog's LoginSucceeded, kept after the dialog unloads
    };

    QLabel *lblLabels[2] = {};
    QLineEdit *txtUserName;
    QLineEdit *txtPassword;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    // Shown in OK's place while the password is checked.
    QLabel *lblChecking;

    // The four guarded operations, each with its own dialog.
    enum class Guard { EditPatient, DeletePatient, UserControl, ResetLog };
    static const Settings &settingsOf(Guard guard);

    const Settings &settings() const { return m_settings; }

    // The check alone: the name exactly as typed at log-in, the password against the hash that
    // log-in verified. Without a verified session nothing passes.
    static bool matchesSession(const QString &user, const passwordhash::Secret &password);
    static bool matchesSession(const QString &user, const QString &password);
    // The same off the window's thread, the dialog saying that it checks; false also when the
    // dialog was closed meanwhile (Cancel and the session lock close it too).
    bool checkSession(const QString &user, passwordhash::Secret password);
    // Adds a failed check to the session's counter (it never wraps) and says whether this one
    // locks out: every failure from the third on does.
    static bool countFailure();
    // The first line of the lock-out message, with the date and time of now.
    static QString unauthorisedText();

    // The session locks: every open re-authentication dialog closes without a row, and its
    // caller asks again once the session is back.
    static void interruptAll(const AccessDialog *except);

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    AccessDialog(const Settings &settings, QWidget *parent);

    void Form_Load() override;
    bool Form_QueryUnload() override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

    // The three outcomes; the re-authentication's own by default.
    virtual void passed();
    virtual void lockedOut();
    virtual void cancelled();
    // Closes the dialog as the last step of an outcome.
    void finish();
    bool finished() const { return m_finished; }

    // Shows a dialog modally and returns its LoginSucceeded; a dialog closed by the session lock
    // is shown again after the lock.
    template <class T> static bool askModal()
    {
        for (;;) {
            bool interrupted = false;
            T *dialog = platform::Forms::load<T>();
            dialog->m_interrupted = &interrupted;
            dialog->showModal();
            if (!interrupted || platform::programEnded())
                break;
        }
        return T::LoginSucceeded;
    }

private:
    void placeOnScreen();

    const Settings m_settings;
    bool m_finished = false;
    bool m_checking = false;
    bool *m_interrupted = nullptr;
};
