/*
 * Draws the scroll bar through the style once and paints that picture again while every input the
 * style would get is unchanged. paintEvent builds a Look from the style option and compares it
 * with the one the picture came from; any difference, or no picture, redraws it at the screen's
 * pixel ratio. Hover, a held button or a fractional ratio bypass the picture.
 */
#include "platform/scrollbars.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

namespace platform {

bool KeptScrollBar::Look::operator==(const Look &o) const
{
    // The palette is compared by its cache key, so a palette changed in any colour counts as a new
    // look.
    return rect == o.rect && state == o.state && direction == o.direction && palette == o.palette &&
           minimum == o.minimum && maximum == o.maximum && position == o.position &&
           value == o.value && singleStep == o.singleStep && pageStep == o.pageStep &&
           orientation == o.orientation && upsideDown == o.upsideDown && style == o.style &&
           pixelRatio == o.pixelRatio;
}

void KeptScrollBar::paintEvent(QPaintEvent *event)
{
    // At a fractional pixel ratio the style's arrows land on other pixels in a picture.
    const qreal ratio = devicePixelRatioF();
    if (testAttribute(Qt::WA_UnderMouse) || isSliderDown() ||
        QGuiApplication::mouseButtons() != Qt::NoButton || ratio != std::floor(ratio)) {
        // Dropped so the next untouched paint draws anew instead of showing a picture from before.
        m_picture = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    // Untouched, the bar is drawn as QScrollBar draws it with no part hovered or pressed.
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Every part drawn and none active, so the picture shows no hover or press.
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const Look look{option.rect,
                    option.state,
                    option.direction,
                    qint64(option.palette.cacheKey()),
                    option.minimum,
                    option.maximum,
                    option.sliderPosition,
                    option.sliderValue,
                    option.singleStep,
                    option.pageStep,
                    option.orientation,
                    option.upsideDown,
                    style(),
                    ratio};
    if (m_picture.isNull() || !(look == m_look)) {
        // Sized in device pixels: a 12×300 bar at ratio 2 gets 24×600, shown at 12×300 through
        // setDevicePixelRatio.
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        // Transparent, so what the style leaves unpainted shows what lies beneath, as drawing
        // straight to the bar would.
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, this);
        m_look = look;
    }
    QPainter(this).drawPixmap(0, 0, m_picture);
}

} // namespace platform
