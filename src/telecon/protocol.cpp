#include "telecon/protocol.h"

#include <QtMath>
#include <cmath>

namespace telecon {

QString sFormatSend(double value)
{
    // Nearest whole number, halves away from zero as the format function rounds them.
    const qint64 v = qint64(std::llround(value));
    QString s = QString::number(qAbs(v)).rightJustified(10, QLatin1Char('0'));
    if (v < 0) {
        s = QString::number(-v).rightJustified(9, QLatin1Char('0'));
        s.prepend(QLatin1Char('-'));
    }
    return s;
}

QString sParam(const QString &body, int n)
{
    return body.mid((n - 1) * 10, 10);
}

QString sLongParam(const QString &body, int n)
{
    return body.mid((n - 1) * 10);
}

TaggedLine splitTag(const QString &line)
{
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {QString(), line};
    return {line.left(close + 1), line.mid(close + 1)};
}

namespace {
std::optional<qint64> wholeField(const QString &body, int n)
{
    const QString f = sParam(body, n);
    if (f.size() != 10)
        return std::nullopt;
    bool ok = false;
    const qint64 v = f.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}
} // namespace

std::optional<qint16> indexField(const QString &body, int n)
{
    const auto v = wholeField(body, n);
    if (!v || *v < -32768 || *v > 32767)
        return std::nullopt;
    return qint16(*v);
}

std::optional<qint16> countField(const QString &body, int n)
{
    const auto v = indexField(body, n);
    if (!v || *v < 0 || (qsizetype(n) + *v) * 10 > body.size())
        return std::nullopt;
    return v;
}

std::optional<double> coordinateField(const QString &body, int n)
{
    const QString f = sParam(body, n);
    if (f.size() != 10)
        return std::nullopt;
    bool ok = false;
    const double v = f.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint32> colourField(const QString &body, int n)
{
    const auto v = wholeField(body, n);
    if (!v || *v < 0 || *v > 16777215)
        return std::nullopt;
    return qint32(*v);
}

QString shownText(const QString &peerText)
{
    QString s = peerText;
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return s;
}

} // namespace telecon
