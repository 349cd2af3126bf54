#pragma once

#include "platform/form.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The session's options: the idle log-off interval, the backup reminder, and the audit log
// (view it, reset it after a question and a re-authentication). Nothing here outlives the run.
class Frmoptions : public platform::Form
{
    Q_OBJECT
public:
    explicit Frmoptions(QWidget *parent = nullptr);

    // Idle ticks of 30 seconds for each entry of the list; the last entry ("Never") has none.
    static int idleLimitOf(int entry);

    QGroupBox *Frame1; // "Auto-Log Off Settings"
    QGroupBox *Frame2; // "Log File"
    QGroupBox *Frame3; // "Backup Message"
    QGroupBox *Frame4; // "User Behaviour Settings"
    QComboBox *Cmbautologoff;
    QPushButton *Command1; // "View Log File": opens the log viewer
    QPushButton *Command2; // "Reset Log File": empties the log
    QPushButton *Command4; // "Close": closes the window
    QRadioButton *Option1; // "Show": the backup reminder on
    QRadioButton *Option2; // "Hide": the backup reminder off
    QRadioButton *Option3; // "Turn On": no effect of its own
    QRadioButton *Option4; // "Turn Off": no effect of its own

public slots:
    void Cmbautologoff_Click();
    void Option1_Click();
    void Option2_Click();
    void Command1_Click();
    void Command2_Click();
    void Command4_Click();

protected:
    void Form_Load() override;
};
