#pragma once

#include "platform/form.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The room's port: typed here, used from the next Host or Connect, saved when the room closes.
class frmPorts : public platform::Form
{
    Q_OBJECT
public:
    explicit frmPorts(QWidget *parent = nullptr);

    QLabel *Label1; // "Port for Establishing Connections:": txtPort's caption
    QLineEdit *txtPort;
    QPushButton *cmdOK, *cmdCancel;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;
    void keyPressEvent(QKeyEvent *e) override;
};
