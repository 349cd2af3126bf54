/*
 * Draws an emblem and offers four buttons, each tied by name to one of the main window's menu
 * items. follow keeps a button's enabled state equal to its item's. Each click goes through
 * launch, which triggers the item and closes this window. Form_Load removes the subwindow's frame
 * and places the window to the right of the main area's centre.
 */
#include "shell/frmquicklaunch.h"

#include "platform/controls.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>

using platform::px;

namespace {
// The window's picture: a green cross over a soft gradient, with the program's name.
QPixmap picture(int w, int h)
{
    // The picture is drawn at the label's pixel size. It paints a vertical gradient, then a white
    // disc and a green cross around a centre raised by a tenth of the height, then the name in the
    // bottom quarter. For 128 by 152 pixels, s is 64, the centre is (64, 61), the disc's radius is
    // 38 and each arm is 12 wide and 64 long.
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(18, 60, 110));
    g.setColorAt(1, QColor(70, 140, 190));
    p.fillRect(pm.rect(), g);
    const int s = qMin(w, h) / 2;
    const QPoint c(w / 2, h / 2 - h / 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(c, s * 6 / 10, s * 6 / 10);
    p.setBrush(QColor(30, 150, 80));
    const int arm = s / 5;
    p.drawRoundedRect(QRect(c.x() - arm / 2, c.y() - s / 2, arm, s), 3, 3);
    p.drawRoundedRect(QRect(c.x() - s / 2, c.y() - arm / 2, s, arm), 3, 3);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    p.drawText(QRect(0, h * 3 / 4, w, h / 4), Qt::AlignCenter, QStringLiteral("zevra"));
    return pm;
}
} // namespace

frmquicklaunch::frmquicklaunch(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmquicklaunch"));
    setWindowTitle(QStringLiteral("Quick Launch"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(4560, 2280);

    Picture1 = platform::control<QLabel>(this, "Picture1", 0, 0, 1920, 2280);
    Picture1->setPixmap(picture(px(1920), px(2280)));

    const auto button = [this](const char *name, const char *caption, int top) {
        return platform::control<QPushButton>(this, name, caption, 2160, top, 2160, 435);
    };
    Command1 = button("Command1", "&New Patient", 180);
    Command2 = button("Command2", "P&hysician Profile", 690);
    Command3 = button("Command3", "&Clinical Profile", 1200);
    Command4 = button("Command4", "&Find Patient", 1710);
    connect(Command1, &QPushButton::clicked, this, &frmquicklaunch::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmquicklaunch::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmquicklaunch::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmquicklaunch::Command4_Click);
    follow(Command1, "mnunewpatient");
    follow(Command2, "mnuphysicianprofile");
    follow(Command3, "mnuclinicaprofile");
    follow(Command4, "mnufindpatient");
}

void frmquicklaunch::Form_Load()
{
    if (QMdiSubWindow *sub = subWindow()) {
        // The frame is removed and the window resized to fit the form; the position below is
        // worked out from that new size.
        sub->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
        sub->adjustSize();
    }
    const QRect main = mainTwips();
    const QRect own = geometryTwips();
    // Centred in the main area, then moved 2000 twips to the right.
    moveTwips(main.width() / 2 - own.width() / 2 + 2000, main.height() / 2 - own.height() / 2);
}

void frmquicklaunch::follow(QPushButton *button, const char *item)
{
    mdifrmzevra *main = mdifrmzevra::instance();
    QAction *action = main ? main->menuItem(QString::fromLatin1(item)) : nullptr;
    // With no main window, or no item of that name, the button stays disabled.
    if (!action) {
        button->setEnabled(false);
        return;
    }
    button->setEnabled(action->isEnabled());
    // The connection keeps the button in step with later changes to the item.
    connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
}

void frmquicklaunch::launch(const char *item)
{
    // A disabled item is not run, yet the window closes either way.
    if (mdifrmzevra *main = mdifrmzevra::instance())
        if (QAction *action = main->menuItem(QString::fromLatin1(item));
            action && action->isEnabled())
            action->trigger();
    unloadForm();
}

// New Patient opens the record book on its general tab, as File > New Patient does.
void frmquicklaunch::Command1_Click()
{
    launch("mnunewpatient");
}
void frmquicklaunch::Command2_Click()
{
    launch("mnuphysicianprofile");
}
void frmquicklaunch::Command3_Click()
{
    launch("mnuclinicaprofile");
}
void frmquicklaunch::Command4_Click()
{
    launch("mnufindpatient");
}
