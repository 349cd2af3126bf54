#pragma once

#include <QFrame>
#include <QImage>

// The clinical picture viewer of the patient windows: one picture painted at a position and a
// size in twips, moved by dragging with the left button, with the Fit, Centered and zoom steps.
// The window keeps whether a picture is "loaded"; the viewer only paints and does the arithmetic.
class ImageViewer : public QFrame
{
    Q_OBJECT
public:
    explicit ImageViewer(QWidget *parent = nullptr);

    // The picture buffer; painting starts only at the next DrawImage.
    const QImage &loadedpicture() const { return m_picture; }
    // Takes a picture at its own size in twips, at (0, 0), and paints it.
    void showPicture(const QImage &picture);
    // Clears the viewer and paints the whole buffer with its top-left corner at (x, y), at
    // imagewidth by imageheight (stretched; nothing is painted at a size of zero or below).
    void DrawImage(float x, float y);
    // Clears the viewer; the buffer is kept.
    void clearView();
    bool isDrawn() const { return m_drawn; }
    QPointF drawnAt() const { return m_drawAt; }

    // The buttons' arithmetic; each repaints at the committed position.
    void fit();
    void centered();
    void zoomIn();
    void zoomOut();
    // The painted size in screen pixels, "280 x 266".
    QString sizeText() const;

    // The inner size in twips.
    float innerWidth() const;
    float innerHeight() const;

    // The drag, with the pointer position in twips and the buttons held.
    void dragMove(Qt::MouseButtons buttons, float x, float y);
    void dragRelease(float x, float y);

    float imagewidth = 0, imageheight = 0;
    float imageleft = 0, imagetop = 0;
    float dragx = 0, dragy = 0;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QImage m_picture;
    QPointF m_drawAt;
    bool m_drawn = false;
};
