#pragma once

#include "platform/form.h"

class QLabel;
class QPushButton;

// Four buttons to the most used windows, shown once on the desktop at the start of the session.
// Each button works like its menu item and then closes this window.
class frmquicklaunch : public platform::Form
{
    Q_OBJECT
public:
    explicit frmquicklaunch(QWidget *parent = nullptr);

    QPushButton *Command1; // "New Patient": as the menu item
    QPushButton *Command2; // "Physician Profile": as the menu item
    QPushButton *Command3; // "Clinical Profile": as the menu item
    QPushButton *Command4; // "Find Patient": as the menu item
    QLabel *Picture1;      // the program's emblem

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

protected:
    void Form_Load() override;

private:
    // Runs the main window's item and closes this window; a button follows its item's state.
    void follow(QPushButton *button, const char *item);
    void launch(const char *item);
};
