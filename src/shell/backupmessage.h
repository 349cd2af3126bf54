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

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Image1;
    QPushButton *Command1;
    QPushButton *Command2;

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
