/*
 * Board keeps an off-screen image of its inner area. drawSegment turns twips into pixels and
 * queues segments, flush paints the queue into the image before each paint, read or picture, and a
 * single queued repaint covers a burst of segments. Mouse events are turned back into twips.
 * Swatch paints one wire colour and reports left clicks.
 */
#include "telecon/board.h"

#include "platform/twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace telecon {

Board::Board(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setCursor(Qt::CrossCursor);
}

void Board::setSizeTwips(int width, int height)
{
    setFixedSize(platform::px(width), platform::px(height));
    // The image takes the contents size after the fixed size is set, so the frame's border is not
    // part of the drawing area.
    m_image = QImage(contentsRect().size(), QImage::Format_RGB32);
    m_image.fill(Qt::white);
    update();
}

QSizeF Board::innerTwips() const
{
    const qreal unit = platform::twipsPerPixel();
    return QSizeF(m_image.width() * unit, m_image.height() * unit);
}

QColor Board::colourOf(qint32 value)
{
    // Red sits in the low byte: 0x0000FF gives pure red and 0xFF0000 gives pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void Board::drawSegment(double x1, double y1, double x2, double y2, qint32 colour)
{
    const qreal unit = platform::twipsPerPixel();
    const QPointF a(x1 / unit, y1 / unit);
    const QPointF b(x2 / unit, y2 / unit);
    // Far outside the board nothing shows; keep the painter's numbers small.
    const QRectF bounds(-1e5, -1e5, 2e5, 2e5);
    if (!bounds.contains(a) || !bounds.contains(b))
        return;
    const QPoint pa = a.toPoint(), pb = b.toPoint();
    m_pending.append({pa, pb, colourOf(colour)});
    // A full batch is drawn at once, so a board that is never painted does not keep growing its
    // queue.
    if (m_pending.size() >= MaxPendingSegments)
        flush();
    // A stroke comes as many segments at once: one repaint request covers them all.
    if (m_dirty.isNull())
        QMetaObject::invokeMethod(
            this,
            [this] {
                update(m_dirty);
                m_dirty = QRect();
            },
            Qt::QueuedConnection);
    // Widened by a pixel on each side and shifted by the border offset, so the pen's ends are
    // repainted.
    m_dirty |=
        QRect(pa, pb).normalized().adjusted(-1, -1, 2, 2).translated(contentsRect().topLeft());
}

const QImage &Board::image() const
{
    // image() is const but still flushes, because the image and the queue are mutable.
    flush();
    return m_image;
}

void Board::flush() const
{
    if (m_pending.isEmpty())
        return;
    QPainter p(&m_image);
    for (const Segment &s : std::as_const(m_pending)) {
        p.setPen(QPen(s.colour, 1));
        if (s.a == s.b)
            p.drawPoint(s.a);
        else
            p.drawLine(s.a, s.b);
    }
    m_pending.clear();
}

void Board::clearBoard()
{
    // Queued segments are dropped first, so they cannot reappear on the cleared board.
    m_pending.clear();
    m_image.fill(Qt::white);
    update();
}

void Board::paintPicture(const QImage &picture, const QRectF &twips)
{
    // Earlier segments are flushed first, so they end up beneath the picture.
    flush();
    QPainter p(&m_image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal unit = platform::twipsPerPixel();
    p.drawImage(QRectF(twips.topLeft() / unit, twips.size() / unit), picture);
    p.end();
    update();
}

void Board::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    flush();
    QPainter p(this);
    p.drawImage(contentsRect().topLeft(), m_image);
}

QPointF Board::twipsAt(const QPointF &widgetPos) const
{
    const QPointF inner = widgetPos - contentsRect().topLeft();
    const qreal unit = platform::twipsPerPixel();
    // The position is rounded to a whole pixel before scaling. With 15 twips per pixel, (3.4, 7.6)
    // gives (45, 120).
    return QPointF(qRound(inner.x()) * unit, qRound(inner.y()) * unit);
}

void Board::mousePressEvent(QMouseEvent *e)
{
    const QPointF t = twipsAt(e->position());
    emit pressed(e->button(), t.x(), t.y());
}

void Board::mouseMoveEvent(QMouseEvent *e)
{
    const QPointF t = twipsAt(e->position());
    emit moved(e->buttons(), t.x(), t.y());
}

Swatch::Swatch(qint32 colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setCursor(Qt::PointingHandCursor);
}

void Swatch::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void Swatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Board::colourOf(m_colour));
    if (m_selected) {
        // Black with a white line inside, so the border shows on dark swatches too.
        p.setPen(Qt::black);
        // A one-pixel pen's rectangle reaches one pixel past right and bottom, hence the -1.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(Qt::white);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void Swatch::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

} // namespace telecon
