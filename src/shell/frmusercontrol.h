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

    QGroupBox *Frame1;
    QGroupBox *Frame2;
    QLabel *Label1, *Label2, *Label3, *Label5, *Label6, *Label7, *Label8, *Label9;
    QLineEdit *txtuserid;
    QLineEdit *txtUserName;
    QLineEdit *txtusertype;
    QLineEdit *txtcuserid;
    QLineEdit *txtcusername;
    QComboBox *cmbusertype;
    QLineEdit *txtnewpassword;
    QLineEdit *txtretypenewpassword;
    QPushButton *cmdsavesetting;
    QPushButton *Command2;

public slots:
    void cmdsavesetting_Click();
    void Command2_Click();

protected:
    void Form_Load() override;

private:
    bool m_granted = false;
};
