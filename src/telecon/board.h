#pragma once

#include <QFrame>
#include <QImage>

namespace telecon {

// The drawing board: a white picture in a single-line border, addressed in twips from the top
// left of its inner area, drawn on with a 1-pixel pen. Colours are 24-bit values with red in the
// low byte, as they travel on the wire.
class Board : public QFrame
{
    Q_OBJECT
public:
    explicit Board(QWidget *parent = nullptr);

    // Sets the outer size (twips) and empties the board.
    void setSizeTwips(int width, int height);
    QSizeF innerTwips() const;

    void drawSegment(double x1, double y1, double x2, double y2, qint32 colour);
    void clearBoard();
    // Paints a picture stretched over a rectangle given in twips.
    void paintPicture(const QImage &picture, const QRectF &twips);

    const QImage &image() const;
    static QColor colourOf(qint32 value);
    // Segments wait for a paint in a batch of at most this many: a board that is not painted
    // (the room minimized) takes a stroke into its picture once the batch is full.
    static constexpr int MaxPendingSegments = 4096;
    int pendingSegments() const { return int(m_pending.size()); }

signals:
    // Positions in twips; any button pressed, or a move with the buttons then held.
    void pressed(Qt::MouseButton button, double x, double y);
    void moved(Qt::MouseButtons buttons, double x, double y);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QPointF twipsAt(const QPointF &widgetPos) const;
    // Segments wait for the next paint (or read) and are drawn with one painter.
    void flush() const;
    struct Segment
    {
        QPoint a, b;
        QColor colour;
    };
    mutable QImage m_image;
    mutable QVector<Segment> m_pending;
    // What the segments since the last repaint request cover.
    QRect m_dirty;
};

// One colour swatch; the selected one shows a single-line border.
class Swatch : public QWidget
{
    Q_OBJECT
public:
    Swatch(qint32 colour, QWidget *parent = nullptr);
    qint32 colour() const { return m_colour; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    qint32 m_colour;
    bool m_selected = false;
};

} // namespace telecon
