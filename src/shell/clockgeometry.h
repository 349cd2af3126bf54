#pragma once

#include <QLineF>
#include <QPointF>
#include <QString>
#include <QTime>
#include <QVector>

// The analog clock's drawing, in twips of its client area, kept apart from the window so a
// table of times can check it.
namespace clockgeometry {

// Where the three hands start; the dial is drawn around it.
constexpr double CentreX = 1300;
constexpr double CentreY = 1300;
constexpr double DialRadius = 1100;
constexpr double HourLength = 700;
constexpr double MinuteLength = 900;
constexpr double SecondLength = 1000;

struct Hands
{
    QLineF hour;
    QLineF minute;
    QLineF second;
};

// Angles in degrees; 0 points right, -90 up, y grows downwards.
double hourAngle(const QTime &t);
double minuteAngle(const QTime &t);
double secondAngle(const QTime &t);

Hands handsAt(const QTime &t);

// "hh:mm:ss AM/PM" on a 12-hour clock.
QString timeLabel(const QTime &t);

struct DialPoint
{
    QPointF at;
    int width; // drawing width in pixels: 6 at the hours, 3 between them
};
// The 60 points of the dial, from 3 o'clock clockwise.
QVector<DialPoint> dialPoints();

// Milliseconds until the next whole second, so the tick lands just past it.
int msToNextSecond(const QTime &t);

} // namespace clockgeometry
