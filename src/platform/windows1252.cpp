/*
 * Converts between Windows-1252 bytes and QString one unit at a time. Bytes 0x80 to 0x9F go
 * through the High table, and every other byte maps to the code point of the same value. The
 * reverse direction looks those 32 characters up in a hash built from the same table, so both
 * directions agree.
 */
#include "platform/windows1252.h"

#include <QHash>

namespace platform {
namespace {
// 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const QHash<char16_t, char> &reverseHigh()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(High[i], char(0x80 + i));
        return t;
    }();
    return table;
}
} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(High[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A lone surrogate is not taken as a pair: it falls through to the lookup below, finds
        // nothing and becomes "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the code page, one "?"
            out.append('?');
        } else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
        } else {
            // U+0080 to U+009F and everything above U+00FF reach here; the five undefined
            // positions map back to themselves because High holds them as themselves.
            const auto it = reverseHigh().constFind(u);
            out.append(it == reverseHigh().constEnd() ? '?' : it.value());
        }
    }
    return out;
}

} // namespace platform
