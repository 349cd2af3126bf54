#pragma once

#include "platform/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The log-in window: checks the typed name and password against the one account.
class frmLogin : public platform::Form
{
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);

    QLineEdit *txtUserName;
    QLineEdit *txtPassword;
    QPushButton *cmdOK;
    // Shown while the password is checked (a costly hash takes seconds).
    QLabel *lblChecking;

public slots:
    void cmdOK_Click();

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;
    void showEvent(QShowEvent *e) override;

private:
    void txtUserName_GotFocus();
    void txtPassword_GotFocus();
    bool startSession();
    // Reads the account into the session; false (reported) when the database failed or there
    // is no account.
    bool loadAccount();
    // While checking, the boxes and OK take nothing and the window says so.
    void showChecking(bool checking);

    bool m_accountLoaded = false;
    bool m_checking = false;
};
