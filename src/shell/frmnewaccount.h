#pragma once

#include "platform/form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Creates the single account of a database that has none, then opens the log-in window.
class frmnewaccount : public platform::Form
{
    Q_OBJECT
public:
    explicit frmnewaccount(QWidget *parent = nullptr);

    QLineEdit *txtuserid;
    QLineEdit *txtusername;
    QComboBox *cmbusertype;
    QLineEdit *txtpassword;
    QLineEdit *txtconfirm;
    QPushButton *cmdcreate;

public slots:
    void cmdcreate_Click();

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;

private:
    bool m_created = false;
};
