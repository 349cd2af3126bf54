/*
 * Builds the about box: a picture, five plain-text lines and an Ok button at twip positions.
 * Form_Load loads the picture and places the box over the main window through placement(), and Ok
 * unloads the form.
 */
#include "shell/frmabout.h"

#include "platform/controls.h"
#include "platform/program.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>

using platform::control;

frmabout::frmabout(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmabout"));
    setWindowTitle(QStringLiteral("About"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleOnMouseMove);
    setClientSizeTwips(6375, 2445);

    Image1 = control<QLabel>(this, "Image1", 0, 0, 2400, 2400);
    Image1->setScaledContents(true);

    const auto line = [this](const char *name, const QString &text, int top, int height) {
        // Each line starts 120 twips past the 2400-twip picture and reaches the client area's
        // right edge: 2520 + 3855 = 6375 twips.
        auto *l = control<QLabel>(this, name, text, 2400 + 120, top, 3975 - 120, height);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    Label1 = line("Label1", QStringLiteral("Version 1.0.0.0 "), 120, 255);
    Label2 = line("Label2", QStringLiteral("Copyright (C) the zevra developers"), 480, 375);
    Label3 = line("Label3", QStringLiteral("Contact : "), 960, 255);
    Label4 = line("Label4", QStringLiteral("E-mail : support@zevra.example"), 1320, 255);
    Label5 = line("Label5", QStringLiteral("Telephone : +1 555 0100"), 1680, 255);

    Command1 = control<QPushButton>(this, "Command1", "Ok", 3720, 2040, 1335, 375);
    connect(Command1, &QPushButton::clicked, this, &frmabout::Command1_Click);
    setTabOrder(Label1, Command1);
}

QPoint frmabout::placement(const QSize &main, const QSize &own)
{
    // The box's whole height is taken off the middle, so its lower edge lands there: a 6000 by
    // 4000 main window and a 3000 by 1000 box give (1500, 1000).
    return QPoint(main.width() / 2 - own.width() / 2, main.height() / 2 - own.height());
}

void frmabout::Form_Load()
{
    setFixedFrame();
    const QPixmap pm(platform::programPath(QStringLiteral("loading.jpg")));
    // A missing or unreadable picture leaves the label empty instead.
    if (!pm.isNull())
        Image1->setPixmap(pm);
    const QPoint at = placement(mainTwips().size(), geometryTwips().size());
    moveTwips(at.x(), at.y());
}

void frmabout::Command1_Click()
{
    unloadForm();
}
