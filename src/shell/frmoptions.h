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

    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4;
    QComboBox *Cmbautologoff;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command4;
    QRadioButton *Option1, *Option2, *Option3, *Option4;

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
