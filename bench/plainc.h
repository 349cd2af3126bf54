#pragma once

// Plain C for the baselines: UTF-8 read and written a character at a time, and case folding.

#include <clocale>
#include <cstdint>
#include <cwctype>

inline const unsigned char *decodeC(const unsigned char *p, const unsigned char *end, uint32_t *c)
{
    if (*p < 0x80) {
        *c = *p;
        return p + 1;
    }
    int more = *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : 1;
    uint32_t v = *p & (0x3F >> more);
    const unsigned char *q = p + 1;
    for (; more > 0 && q < end; --more, ++q)
        v = v << 6 | (*q & 0x3F);
    *c = v;
    return q;
}

inline void encodeC(uint32_t c, char **out)
{
    char *o = *out;
    if (c < 0x80) {
        *o++ = char(c);
    } else if (c < 0x800) {
        *o++ = char(0xC0 | c >> 6);
        *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = char(0xE0 | c >> 12);
        *o++ = char(0x80 | (c >> 6 & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    } else {
        *o++ = char(0xF0 | c >> 18);
        *o++ = char(0x80 | (c >> 12 & 0x3F));
        *o++ = char(0x80 | (c >> 6 & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    *out = o;
}

// Unicode's simple case folding as far as the fixture's letters need: towlower, and the final
// sigma and the dotted capital I as folding has them.
inline uint32_t foldC(uint32_t c)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c == 0x3C2)
        return 0x3C3;
    if (c == 0x130)
        return c;
    return uint32_t(towlower_l(wint_t(c), utf8));
}
