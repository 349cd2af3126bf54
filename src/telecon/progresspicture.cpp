/*
 * Paints a progress bar inside a one-pixel border: paintBar clamps the fraction to 0..1, keeps the
 * two colours and asks for a repaint, and paintEvent fills the border, the done part from the
 * left, then the rest.
 */
#include "telecon/progresspicture.h"

#include <QPainter>

ProgressPicture::ProgressPicture(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_done = foreColor();
    m_rest = backColor();
}

QColor ProgressPicture::foreColor() const
{
    return palette().color(QPalette::Highlight);
}
QColor ProgressPicture::backColor() const
{
    return palette().color(QPalette::Base);
}

void ProgressPicture::paintBar(double fraction, const QColor &done, const QColor &rest)
{
    m_fraction = qBound(0.0, fraction, 1.0);
    m_done = done;
    m_rest = rest;
    update();
}

void ProgressPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // Truncated toward zero: a fraction of 0.5 over a 99-pixel inner width fills 49 pixels.
    const int doneWidth = int(inner.width() * m_fraction);
    p.fillRect(rect(), palette().color(QPalette::Mid)); // the box's border
    p.fillRect(QRect(inner.left(), inner.top(), doneWidth, inner.height()), m_done);
    p.fillRect(
        QRect(inner.left() + doneWidth, inner.top(), inner.width() - doneWidth, inner.height()),
        m_rest);
}
