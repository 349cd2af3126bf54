#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

// UTF-8 read and written a character at a time, for code that works on the bytes a database
// hands over without making a string of them.
namespace platform::utf8 {

constexpr char32_t Replacement = 0xFFFD;

// One character at p (p < end). A byte that starts no valid sequence gives Replacement, is
// skipped alone, and sets *invalid when given.
inline const uchar *decode(const uchar *p, const uchar *end, char32_t *c, bool *invalid = nullptr)
{
    const auto more = [](uchar b) { return (b & 0xC0) == 0x80; };
    const uchar b = *p;
    const qsizetype left = end - p;
    if (b < 0x80) {
        *c = b;
        return p + 1;
    }
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && more(p[1])) {
        *c = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
        return p + 2;
    }
    if (b >= 0xE0 && b <= 0xEF && left >= 3 && more(p[1]) && more(p[2]) &&
        (b != 0xE0 || p[1] >= 0xA0) && (b != 0xED || p[1] < 0xA0)) {
        *c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return p + 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && left >= 4 && more(p[1]) && more(p[2]) && more(p[3]) &&
        (b != 0xF0 || p[1] >= 0x90) && (b != 0xF4 || p[1] < 0x90)) {
        *c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
             (p[3] & 0x3F);
        return p + 4;
    }
    *c = Replacement;
    if (invalid)
        *invalid = true;
    return p + 1;
}

// Writes c at out; returns the end of what it wrote (at most 4 bytes).
inline char *encode(char32_t c, char *out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | c >> 6);
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | c >> 12);
        *out++ = char(0x80 | (c >> 6 & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | c >> 18);
        *out++ = char(0x80 | (c >> 12 & 0x3F));
        *out++ = char(0x80 | (c >> 6 & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

inline void append(QByteArray &out, char32_t c)
{
    char bytes[4];
    out.append(bytes, encode(c, bytes) - bytes);
}

// Two texts compared by their UTF-16 code units, as QString compares, without decoding: byte
// order is code-point order but for the characters from U+E000 up to U+FFFF (lead bytes EE and
// EF), which UTF-16 puts after those beyond U+FFFF (lead bytes F0 to F4, surrogates in UTF-16).
inline int compareAsUtf16(const char *a, qsizetype na, const char *b, qsizetype nb)
{
    const qsizetype n = qMin(na, nb);
    qsizetype i = 0;
    // Eight bytes at a time up to the first that differ.
    for (quint64 x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    for (; i < n; ++i) {
        const auto x = uchar(a[i]), y = uchar(b[i]);
        if (x == y)
            continue;
        if (x >= 0xF0 && (y == 0xEE || y == 0xEF))
            return -1;
        if (y >= 0xF0 && (x == 0xEE || x == 0xEF))
            return 1;
        return x < y ? -1 : 1;
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}

} // namespace platform::utf8
