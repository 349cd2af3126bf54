#pragma once

#include "platform/form.h"
#include "shell/clockgeometry.h"

#include <QPoint>
#include <QTimer>

class QLabel;

// The analog clock on the main window's desktop: a rounded navy window with a dial, three hands
// and the time in digits. It is dragged by any mouse button; Esc in it ends the program.
class frmaclock : public platform::Form
{
    Q_OBJECT
public:
    explicit frmaclock(QWidget *parent = nullptr);

    // The hands, in twips of the client area.
    QLineF lineHour;
    QLineF lineMinute;
    QLineF lineSecond;
    QLabel *lblTime;
    QTimer tmrClock;

public slots:
    void tmrClock_Timer();

protected:
    void Form_Load() override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QPoint m_grab;
    bool m_dragging = false;
};

// Gives a window a rounded-rectangle shape with corner ellipses `corner` pixels wide and high.
void SetRoundRegion(QWidget *window, int corner);
