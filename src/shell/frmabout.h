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

    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QPushButton *Command1;

    // Left and top (twips) for a box of the given outer size over a main window: centred across,
    // its lower edge on the main window's middle.
    static QPoint placement(const QSize &main, const QSize &own);

public slots:
    void Command1_Click();

protected:
    void Form_Load() override;
};
