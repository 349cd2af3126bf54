/*
 * Draws the two 24 x 24 record icons on transparent pixmaps and turns a picture label into a click
 * target. make prepares the label; whenClicked attaches a filter that the label owns, so the
 * handler lives and dies with the label.
 */
#include "records/recordicons.h"

#include "platform/controls.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace recordicons {

QPixmap printer()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    // Order matters: paper feed first, then the body over its lower edge, then the output sheet
    // over the body's bottom.
    p.drawRect(QRectF(7, 2, 10, 8));
    p.setBrush(QColor(120, 130, 150));
    p.drawRoundedRect(QRectF(2, 9, 20, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 15, 10, 7));
    return pm;
}

QPixmap medication()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(230, 70, 70));
    p.drawRoundedRect(QRectF(3, 8, 18, 8), 4, 4);
    p.setBrush(Qt::white);
    // The white half is painted over the right half of the red capsule, giving a two-tone pill.
    p.drawRoundedRect(QRectF(12, 8, 9, 8), 4, 4);
    return pm;
}

QLabel *make(QWidget *parent, const char *name, int left, int top, const QPixmap &picture,
             const QString &tip)
{
    // The size is fixed at 375 x 375 whatever the pixmap's size.
    auto *i = platform::control<QLabel>(parent, name, left, top, 375, 375);
    i->setPixmap(picture);
    i->setToolTip(tip);
    i->setAccessibleName(tip);
    i->setCursor(Qt::PointingHandCursor);
    return i;
}

namespace {
class ClickFilter : public QObject
{
public:
    ClickFilter(QLabel *label, std::function<void()> handler)
        : QObject(label), m_handler(std::move(handler))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Fires only when the left-button release lands inside the label, so pressing and dragging
        // off it cancels the click.
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton &&
            static_cast<QWidget *>(watched)->rect().contains(
                static_cast<QMouseEvent *>(e)->position().toPoint()))
            m_handler();
        // The event is passed on, so the label still handles it as usual.
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_handler;
};
} // namespace

void whenClicked(QLabel *label, std::function<void()> handler)
{
    new ClickFilter(label, std::move(handler));
}

} // namespace recordicons
