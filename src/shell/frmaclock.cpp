#include "shell/frmaclock.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "shell/frmquicktool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using platform::px;

namespace {
const QColor Navy(0, 0, 128);
const QColor LightRed(255, 128, 128);
const QColor Red(255, 0, 0);

QPointF toPixels(const QPointF &twips)
{
    return twips / platform::twipsPerPixel();
}
} // namespace

void SetRoundRegion(QWidget *window, int corner)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, window->width(), window->height()), corner / 2.0,
                        corner / 2.0);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

frmaclock::frmaclock(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmaclock"));
    setWindowTitle(QStringLiteral("Analog Clock"));
    setKind(Kind::Child);
    setFamilies(ResetIdleTimer);
    setClientSizeTwips(2550, 3375);
    setFocusPolicy(Qt::StrongFocus);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Navy);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setFont(QFont(QStringLiteral("Arial"), 18, QFont::Bold));
    lblTime->setAlignment(Qt::AlignCenter);
    // A press on the digits drags the clock like a press on its face.
    lblTime->setAttribute(Qt::WA_TransparentForMouseEvents);

    const clockgeometry::Hands start = clockgeometry::handsAt(QTime(0, 0, 0));
    lineHour = start.hour;
    lineMinute = start.minute;
    lineSecond = start.second;

    // Fires just past each whole second: the hands stay right without spinning the processor.
    tmrClock.setSingleShot(true);
    tmrClock.setTimerType(Qt::PreciseTimer);
    connect(&tmrClock, &QTimer::timeout, this, &frmaclock::tmrClock_Timer);
}

void frmaclock::Form_Load()
{
    if (QMdiSubWindow *sub = subWindow()) {
        sub->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
        sub->adjustSize();
        // The sub-window drops any mask of its own at each resize, so the shape is the clock's
        // own and the frame around it stays unpainted.
        sub->setAutoFillBackground(false);
    }
    const QRect main = mainTwips();
    int panelHeight = 0;
    if (frmquicktool *panel = platform::Forms::loaded<frmquicktool>())
        panelHeight = panel->geometryTwips().height();
    moveTwips(main.left() + 3060 + 13665, main.top() + panelHeight + 50);
    SetRoundRegion(this, 20);
    tmrClock_Timer();
}

void frmaclock::tmrClock_Timer()
{
    const QTime t = platform::now().time();
    const clockgeometry::Hands hands = clockgeometry::handsAt(t);
    lineHour = hands.hour;
    lineMinute = hands.minute;
    lineSecond = hands.second;
    lblTime->setText(clockgeometry::timeLabel(t));
    // Sized to its text, under the dial and across the middle so the whole time shows.
    lblTime->adjustSize();
    lblTime->move((width() - lblTime->width()) / 2, px(2540));
    update();
    tmrClock.start(clockgeometry::msToNextSecond(QTime::currentTime()) + 1);
}

void frmaclock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const clockgeometry::DialPoint &d : clockgeometry::dialPoints()) {
        p.setPen(QPen(Qt::white, d.width, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(toPixels(d.at));
    }
    const auto hand = [&p](const QLineF &line, const QColor &colour, int width) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QLineF(toPixels(line.p1()), toPixels(line.p2())));
    };
    hand(lineHour, Qt::white, 5);
    hand(lineMinute, LightRed, 3);
    hand(lineSecond, Red, 1);
}

void frmaclock::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // At once: no question, no audit row, whatever other windows hold.
        unloadForm();
        platform::endProgram();
        return;
    }
    Form::keyPressEvent(e);
}

void frmaclock::mousePressEvent(QMouseEvent *e)
{
    // Any button drags the window, as a title bar would.
    m_dragging = true;
    m_grab = e->globalPosition().toPoint() - frame()->pos();
    Form::mousePressEvent(e);
}

void frmaclock::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragging && e->buttons() != Qt::NoButton)
        frame()->move(e->globalPosition().toPoint() - m_grab);
    Form::mouseMoveEvent(e);
}

void frmaclock::mouseReleaseEvent(QMouseEvent *e)
{
    m_dragging = false;
    Form::mouseReleaseEvent(e);
}
