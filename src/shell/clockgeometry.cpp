/*
 * Turns a time into the clock's angles and, through along(), into twip points out from the centre,
 * from which handsAt() and dialPoints() build their lines and dots.
 */
#include "shell/clockgeometry.h"

#include <QLocale>
#include <QtMath>

namespace clockgeometry {
namespace {
constexpr double Pi = 3.14159265358979;

QPointF along(double length, double degrees)
{
    const double rad = degrees * Pi / 180.0;
    return QPointF(CentreX + length * std::cos(rad), CentreY + length * std::sin(rad));
}
} // namespace

double secondAngle(const QTime &t)
{
    return t.second() * 6.0 - 90.0;
}

double minuteAngle(const QTime &t)
{
    return (t.minute() + t.second() / 60.0) * 6.0 - 90.0;
}

double hourAngle(const QTime &t)
{
    // The hour hand moves on with the minutes: at 3:30 it is (3 + 0.5) × 30 − 90 = 15 degrees,
    // half way to 4; at 15:30 it is 375 degrees, the same direction once round.
    return (t.hour() + t.minute() / 60.0) * 30.0 - 90.0;
}

Hands handsAt(const QTime &t)
{
    const QPointF c(CentreX, CentreY);
    return Hands{QLineF(c, along(HourLength, hourAngle(t))),
                 QLineF(c, along(MinuteLength, minuteAngle(t))),
                 QLineF(c, along(SecondLength, secondAngle(t)))};
}

QString timeLabel(const QTime &t)
{
    // The C locale's AM/PM keeps the label the same on every system.
    return QLocale::c().toString(t, QStringLiteral("hh:mm:ss AP"));
}

QVector<DialPoint> dialPoints()
{
    QVector<DialPoint> out;
    out.reserve(60);
    for (int a = 0; a < 360; a += 6)
        out.append(DialPoint{along(DialRadius, a), a % 30 == 0 ? 6 : 3});
    return out;
}

int msToNextSecond(const QTime &t)
{
    return 1000 - t.msec();
}

} // namespace clockgeometry
