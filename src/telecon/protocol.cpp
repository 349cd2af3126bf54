/*
 * Writes and reads the room's line fields: numbers go out as fixed 10-character fields, and
 * readers take a field by its 1-based position, checking width, digits and range, and return
 * nothing on any failure. Peer text is also cleaned here for showing, for keeping and for
 * comparing names.
 */
#include "telecon/protocol.h"

#include <QtMath>
#include <cmath>

namespace telecon {

QString sFormatSend(double value)
{
    // Nearest whole number, halves away from zero as the format function rounds them.
    const qint64 v = qint64(std::llround(value));
    // 7 gives "0000000007" and -7 gives "-000000007"; rightJustified does not cut a wider number.
    QString s = QString::number(qAbs(v)).rightJustified(10, QLatin1Char('0'));
    if (v < 0) {
        s = QString::number(-v).rightJustified(9, QLatin1Char('0'));
        s.prepend(QLatin1Char('-'));
    }
    return s;
}

QString sParam(const QString &body, int n)
{
    // n = 2 takes characters 10 to 19; a body that ends early gives fewer than ten.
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
    // "[Line]0000000001" splits into "[Line]" and "0000000001".
    return {line.left(close + 1), line.mid(close + 1)};
}

namespace {
QStringView field(const QString &body, int n)
{
    const qsizetype from = qsizetype(n - 1) * 10;
    // An empty view here fails every caller's ten-character check.
    if (n < 1 || from + 10 > body.size())
        return {};
    return QStringView(body).sliced(from, 10);
}

// What sFormatSend writes: ten digits, or a minus and nine. Read without the general number
// parser, as every segment of a stroke carries five of them.
bool plainDigits(QStringView f, qint64 &value, bool &negative)
{
    qsizetype i = 0;
    // Callers pass exactly ten characters.
    negative = f.front() == QLatin1Char('-');
    if (negative)
        i = 1;
    qint64 v = 0;
    for (; i < f.size(); ++i) {
        const char16_t c = f[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    value = negative ? -v : v;
    return true;
}

std::optional<qint64> wholeField(const QString &body, int n)
{
    const QStringView f = field(body, n);
    if (f.size() != 10)
        return std::nullopt;
    qint64 v = 0;
    bool negative = false;
    if (plainDigits(f, v, negative))
        return v;
    // Padded or signed forms such as " 7" or "+000000007" fall through to the general parser.
    bool ok = false;
    v = f.trimmed().toLongLong(&ok, 10);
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
    // The c fields after field n must fit: n = 1 and c = 3 need a body of at least 40 characters.
    if (!v || *v < 0 || (qsizetype(n) + *v) * 10 > body.size())
        return std::nullopt;
    return v;
}

std::optional<double> coordinateField(const QString &body, int n)
{
    const QStringView f = field(body, n);
    if (f.size() != 10)
        return std::nullopt;
    qint64 whole = 0;
    bool negative = false;
    if (plainDigits(f, whole, negative))
        return negative && whole == 0 ? -0.0 : double(whole);
    bool ok = false;
    // Decimal forms such as "0000012.50" are read here; infinities and NaN give nothing.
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
        // Replaced, not removed: the text keeps its length.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return s;
}

QString keptText(const QString &peerText)
{
    QString s = peerText;
    // Removed rather than blanked, so the text can get shorter; the room compares lengths to tell
    // whether anything was taken out.
    s.removeIf([](QChar c) {
        const auto kind = c.category();
        return kind == QChar::Other_Control || kind == QChar::Other_Format ||
               c.unicode() == 0x2028 || c.unicode() == 0x2029;
    });
    return s;
}

bool sameName(const QString &a, const QString &b)
{
    // " Ann  Lee " and "ann lee" count as one name.
    return QString::compare(a.simplified(), b.simplified(), Qt::CaseInsensitive) == 0;
}

} // namespace telecon
