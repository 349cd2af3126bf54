#pragma once

#include "platform/form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The account window: shows the one account and replaces its id, name, type and password at once.
// It opens only after the user control re-authentication has passed.
class frmusercontrol : public platform::Form
{
    Q_OBJECT
public:
    explicit frmusercontrol(QWidget *parent = nullptr);

    // The only way in: the re-authentication first, then the window. True when it opened.
    static bool openAfterAccess();

    QGroupBox *Frame1; // "Account Settings": the account as it stands
    QGroupBox *Frame2; // "Change Settings": the account's new values
    QLabel *Label1;    // "User Name :"
    QLabel *Label2;    // "Change User Name :"
    QLabel *Label3;    // "User ID :"
    QLabel *Label5;    // "New Password :"
    QLabel *Label6;    // "Re-type New  Password :"
    QLabel *Label7;    // "User Type :"
    QLabel *Label8;    // "Change User ID :"
    QLabel *Label9;    // "Change User Type :"
    QLineEdit *txtuserid;
    QLineEdit *txtUserName;
    QLineEdit *txtusertype;
    QLineEdit *txtcuserid;
    QLineEdit *txtcusername;
    QComboBox *cmbusertype;
    QLineEdit *txtnewpassword;
    QLineEdit *txtretypenewpassword;
    QPushButton *cmdsavesetting;
    QPushButton *Command2; // "Close": closes the window

public slots:
    void cmdsavesetting_Click();
    void Command2_Click();

protected:
    void Form_Load() override;

private:
    bool m_granted = false;
};
