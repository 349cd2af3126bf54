#pragma once

#include "platform/form.h"

class QLabel;
class QPushButton;

// The backup reminder: shown by the main window's backup tick once the count has reached its
// limit. However it closes, the count starts again.
class backupmessage : public platform::Form
{
    Q_OBJECT
public:
    explicit backupmessage(QWidget *parent = nullptr);

    QLabel *Label1;        // the advice to back up regularly
    QLabel *Label2;        // "Do u want to back up now?"
    QLabel *Image1;        // the information icon
    QPushButton *Command1; // "Yes": opens the backup window
    QPushButton *Command2; // "Remind me later": closes the message

    // The reminder count starts again from 0, the next tick a full interval away. A timer the
    // options window or the session lock has stopped stays stopped.
    static void restartCount();

public slots:
    void Command1_Click();
    void Command2_Click();

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;
};
