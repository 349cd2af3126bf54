#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <QtMath>

// Window layouts are written in twips (1440 to the inch); 15 twips make a pixel at 96 dpi.
namespace platform {

constexpr int TwipsPerPixel = 15;

constexpr int px(int twips)
{
    return (twips + (twips >= 0 ? 7 : -7)) / TwipsPerPixel;
}
constexpr int tw(int pixels)
{
    return pixels * TwipsPerPixel;
}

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
