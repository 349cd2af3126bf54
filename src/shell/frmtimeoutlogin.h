#pragma once

#include "services/accessdialog.h"

#include <QPointer>

// The time-out log-in: the idle session is locked (every window of it out of sight, no backup
// reminder) until the password of the log-in is typed again. Cancel logs off.
class frmtimeoutlogin : public AccessDialog
{
    Q_OBJECT
public:
    explicit frmtimeoutlogin(QWidget *parent = nullptr);

    static inline bool LoginSucceeded = false;

    // Locks the session and shows the dialog modally; returns when it has closed.
    static void lockAndAsk();
    // Whether the session is locked at this moment.
    static bool locked();

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;
    void showEvent(QShowEvent *e) override;

    void passed() override;
    void lockedOut() override;
    void cancelled() override;

private:
    void lockSession();
    void unlockSession();

    // The windows the lock took out of sight, to bring back at a good password.
    QList<QPointer<QWidget>> m_hidden;
};
