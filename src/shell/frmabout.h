#pragma once

#include "platform/form.h"

class QLabel;
class QPushButton;

// The about box: picture, version, ownership and contact lines.
class frmabout : public platform::Form
{
    Q_OBJECT
public:
    explicit frmabout(QWidget *parent = nullptr);

    QLabel *Image1;        // the program's picture (loading.jpg)
    QLabel *Label1;        // "Version 1.0.0.0 "
    QLabel *Label2;        // the copyright line
    QLabel *Label3;        // "Contact : "
    QLabel *Label4;        // the support e-mail address
    QLabel *Label5;        // the support telephone number
    QPushButton *Command1; // "Ok": closes the window

    // Left and top (twips) for a box of the given outer size over a main window: centred across,
    // its lower edge on the main window's middle.
    static QPoint placement(const QSize &main, const QSize &own);

public slots:
    void Command1_Click();

protected:
    void Form_Load() override;
};
