/*
 * Shows loading.jpg stretched to the window, centred on the primary screen, with "Loading Please
 * Wait..." painted on it in white.
 */
#include "shell/frmloading.h"

#include "platform/program.h"
#include "platform/twips.h"
#include "services/mainmodule.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

frmloading::frmloading(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmloading"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setClientSizeTwips(5055, 3015);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    platform::place(Picture1, 0, 0, 5055, 3015);
}

void frmloading::Form_Load()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QPixmap picture(platform::programPath(QStringLiteral("loading.jpg")));
    // A missing or unreadable picture is reported and the label stays empty.
    if (picture.isNull()) {
        mainmodule::ReportError(RuntimeError(
            err::FileNotFound, QStringLiteral("no picture at ") +
                                   platform::programPath(QStringLiteral("loading.jpg"))));
        return;
    }
    // The picture is stretched to the label's size, ignoring its proportions, and the text is then
    // drawn at a fixed pixel position on that scaled copy.
    picture = picture.scaled(Picture1->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&picture);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 10));
    p.drawText(5, 180, QStringLiteral("Loading Please Wait..."));
    p.end();
    Picture1->setPixmap(picture);
}
