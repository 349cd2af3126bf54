#pragma once

#include <QRect>
#include <QWidget>

// Window layouts are written in twips (1440 to the inch). A pixel is as many twips as the screen's
// logical dots per inch make it (15 at 96 dpi, 12 at 120, 10 at 144), so a form grows with its
// font when the desktop's text is scaled.
namespace platform {

constexpr int TwipsPerInch = 1440;

// Twips per pixel of the primary screen; 15 where there is no screen.
qreal twipsPerPixel();

int px(int twips);
int tw(int pixels);

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Places a control by its design-table values.
inline void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace platform
