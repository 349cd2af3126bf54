/*
 * Paints one picture inside the frame's contents at a position and a size kept in twips,
 * converting them to pixels only when it paints. showPicture takes the picture's own size; fit,
 * centered, zoomIn and zoomOut change imagewidth, imageheight, imageleft and imagetop, then call
 * DrawImage, which records where to paint and schedules a repaint. A drag is three steps: a move
 * with no button records the start point, a move with the left button paints at an offset without
 * committing it, and the release commits the offset. m_drawn gates painting, so clearView hides
 * the picture while the buffer stays.
 */
#include "records/imageviewer.h"

#include "platform/twips.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {
// Each zoom step changes both sides by 90 twips and moves the corner by half of that, so the
// middle stays put: a 3000 by 2000 picture at (0, 0) becomes 3090 by 2090 at (-45, -45).
constexpr float Step = 90.0f;
// Centered paints at this fixed size whatever the picture's proportions, so the picture is
// stretched to fit it.
constexpr float CenteredWidth = 4200.0f;
constexpr float CenteredHeight = 4000.0f;

float twipsOf(qreal pixels)
{
    return float(pixels * platform::twipsPerPixel());
}
} // namespace

ImageViewer::ImageViewer(QWidget *parent) : QFrame(parent)
{
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void ImageViewer::showPicture(const QImage &picture)
{
    m_picture = picture;
    imageleft = 0;
    imagetop = 0;
    imagewidth = twipsOf(picture.width());
    imageheight = twipsOf(picture.height());
    DrawImage(0, 0);
}

void ImageViewer::DrawImage(float x, float y)
{
    m_drawAt = QPointF(x, y);
    m_drawn = true;
    update();
}

void ImageViewer::clearView()
{
    m_drawn = false;
    update();
}

float ImageViewer::innerWidth() const
{
    return twipsOf(contentsRect().width());
}

float ImageViewer::innerHeight() const
{
    return twipsOf(contentsRect().height());
}

void ImageViewer::fit()
{
    imageheight = innerHeight();
    imagewidth = innerWidth();
    imagetop = 0;
    imageleft = 0;
    DrawImage(imageleft, imagetop);
}

void ImageViewer::centered()
{
    imageheight = CenteredHeight;
    imagewidth = CenteredWidth;
    // With an inner width of 6000 twips, left is 3000 - 2100 = 900. An inner width below 4200
    // gives a negative left, and the overhang is clipped.
    imageleft = innerWidth() / 2 - CenteredWidth / 2;
    imagetop = innerHeight() / 2 - CenteredHeight / 2;
    DrawImage(imageleft, imagetop);
}

void ImageViewer::zoomIn()
{
    imageheight += Step;
    imagewidth += Step;
    imagetop -= Step / 2;
    imageleft -= Step / 2;
    DrawImage(imageleft, imagetop);
}

void ImageViewer::zoomOut()
{
    // Repeated zoom-outs can bring a side to zero or below. paintEvent then paints nothing, and
    // zoom-ins bring the picture back step by step.
    imageheight -= Step;
    imagewidth -= Step;
    imagetop += Step / 2;
    imageleft += Step / 2;
    DrawImage(imageleft, imagetop);
}

QString ImageViewer::sizeText() const
{
    const auto pixels = [](float twips) {
        // The twips are rounded to a whole number, divided by twipsPerPixel, and the result is
        // truncated to a whole pixel count.
        return qint64(std::lround(twips) / platform::twipsPerPixel());
    };
    return QString::number(pixels(imagewidth)) + QStringLiteral(" x ") +
           QString::number(pixels(imageheight));
}

void ImageViewer::dragMove(Qt::MouseButtons buttons, float x, float y)
{
    // A move with no button resets the drag origin. Other button combinations are ignored, and
    // while the left button is held the committed corner does not change.
    if (buttons == Qt::NoButton) {
        dragx = x;
        dragy = y;
    } else if (buttons == Qt::LeftButton && !m_picture.isNull()) {
        DrawImage(imageleft + x - dragx, imagetop + y - dragy);
    }
}

void ImageViewer::dragRelease(float x, float y)
{
    // Commits the distance moved since the last buttonless move, so the next drag starts from
    // where the picture was dropped.
    imageleft = imageleft + x - dragx;
    imagetop = imagetop + y - dragy;
}

void ImageViewer::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (!m_drawn || m_picture.isNull() || imagewidth <= 0 || imageheight <= 0)
        return;
    const QRect inner = contentsRect();
    QPainter p(this);
    p.setClipRect(inner);
    // Painted straight from the buffer into the target: a scaled copy of a large picture would
    // cost its size again at every zoom step.
    const qreal unit = platform::twipsPerPixel();
    // The position and size are in twips relative to the contents' top-left corner; dividing by
    // unit gives pixels, and drawImage stretches the whole buffer into that rectangle.
    p.drawImage(QRectF(inner.left() + m_drawAt.x() / unit, inner.top() + m_drawAt.y() / unit,
                       imagewidth / unit, imageheight / unit),
                m_picture);
}

void ImageViewer::mouseMoveEvent(QMouseEvent *e)
{
    // The position is taken relative to the contents rectangle, so drag points share m_drawAt's
    // origin.
    const QPointF at = e->position() - contentsRect().topLeft();
    dragMove(e->buttons(), twipsOf(at.x()), twipsOf(at.y()));
    QFrame::mouseMoveEvent(e);
}

void ImageViewer::mouseReleaseEvent(QMouseEvent *e)
{
    const QPointF at = e->position() - contentsRect().topLeft();
    dragRelease(twipsOf(at.x()), twipsOf(at.y()));
    QFrame::mouseReleaseEvent(e);
}
