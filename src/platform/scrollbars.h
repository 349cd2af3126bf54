#pragma once

#include <QPixmap>
#include <QScrollBar>
#include <QStyle>

namespace platform {

// Saves: the style's drawing of a tall bar at every new list, about a tenth of a Go's press to
// list drawn (bench_search, Go Smith*).
// A scroll bar that draws its last picture again while it would look the same. A list view
// lays its bars out anew, and so repaints them, each time it lays out its rows, though a long
// list's bar looks the same after every search (the handle at its smallest, at the top); and
// the style draws a tall bar slowly. Drawn afresh whenever the mouse is on it or a button is
// held, since how it shows hovering and pressing is not told outside it, and on a screen whose
// pixel ratio is fractional.
class KeptScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // All the style is given to draw the bar.
    struct Look
    {
        QRect rect;
        QStyle::State state;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        int minimum = 0, maximum = 0, position = 0, value = 0, singleStep = 0, pageStep = 0;
        Qt::Orientation orientation = Qt::Vertical;
        bool upsideDown = false;
        const QStyle *style = nullptr;
        qreal pixelRatio = 0;
        bool operator==(const Look &o) const;
    };
    Look m_look;
    QPixmap m_picture;
};

} // namespace platform
