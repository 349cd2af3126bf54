/*
 * Converts twips to pixels and back through the primary screen's logical horizontal dots per inch,
 * rounding to whole units.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

qreal twipsPerPixel()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? TwipsPerInch / dpi : 15.0;
}

int px(int twips)
{
    // At 120 dpi, 12 twips a pixel, so 1440 twips gives 120 pixels.
    return qRound(twips / twipsPerPixel());
}

int tw(int pixels)
{
    return qRound(pixels * twipsPerPixel());
}

} // namespace platform
