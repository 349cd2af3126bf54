#pragma once

// Plain C for the baselines: UTF-8 read and written a character at a time, case folding, and a
// word list: each word's first 100 characters and its folded key in one buffer, entries sorted by
// the key's first eight bytes and then memcmp (std::sort on plain structs).

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

struct Entry
{
    uint64_t head;
    uint32_t at; // the text in the buffer, then its key
    uint16_t length, keyLength;
};

struct WordList
{
    char *bytes = nullptr;
    size_t size = 0, capacity = 0;
    Entry *entries = nullptr;
    size_t n = 0, entriesCapacity = 0;
    WordList() = default;
    WordList(const WordList &) = delete;
    WordList &operator=(const WordList &) = delete;
    ~WordList()
    {
        std::free(bytes);
        std::free(entries);
    }
    // Empty, its buffers kept for the next list.
    void clear() { size = n = 0; }
    const char *text(size_t i) const { return bytes + entries[i].at; }
    const char *key(size_t i) const { return bytes + entries[i].at + entries[i].length; }
};

inline void *grow(void *p, size_t bytes)
{
    void *q = std::realloc(p, bytes);
    if (!q)
        std::abort();
    return q;
}

// Compared as if filled out with blanks.
inline int padded(const char *a, size_t na, const char *b, size_t nb)
{
    const size_t n = std::min(na, nb);
    if (int c = std::memcmp(a, b, n))
        return c < 0 ? -1 : 1;
    const char *rest = na > n ? a + n : b + n;
    const size_t left = (na > n ? na : nb) - n;
    const int sign = na > n ? 1 : -1;
    for (size_t i = 0; i < left; ++i)
        if (uint8_t(rest[i]) != ' ')
            return uint8_t(rest[i]) < ' ' ? -sign : sign;
    return 0;
}

inline void addWord(WordList &l, const unsigned char *w, int nw)
{
    if (nw <= 0)
        return;
    // The first 100 characters (UTF-16 code units, as the list counts them), and the key.
    size_t units = 0, length = 0;
    while (length < size_t(nw) && units < 100) {
        uint32_t c = 0;
        const unsigned char *next = decodeC(w + length, w + nw, &c);
        units += c >= 0x10000 ? 2 : 1;
        length = size_t(next - w);
    }
    if (l.size + 5 * length + 8 > l.capacity) {
        l.capacity = std::max(2 * l.capacity, l.size + 5 * length + (1 << 16));
        l.bytes = static_cast<char *>(grow(l.bytes, l.capacity));
    }
    char *text = l.bytes + l.size;
    std::memcpy(text, w, length);
    char *key = text + length, *o = key;
    for (const unsigned char *p = w, *end = w + length; p < end;) {
        if (*p < 0x80) {
            *o++ = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
            ++p;
            continue;
        }
        uint32_t c = 0;
        p = decodeC(p, end, &c);
        encodeC(foldC(c), &o);
    }
    const size_t keyLength = size_t(o - key);
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < keyLength ? uint8_t(key[i]) : uint8_t(' '));
    if (l.n == l.entriesCapacity) {
        l.entriesCapacity = l.entriesCapacity ? 2 * l.entriesCapacity : 4096;
        l.entries = static_cast<Entry *>(grow(l.entries, l.entriesCapacity * sizeof(Entry)));
    }
    l.entries[l.n++] = {head, uint32_t(l.size), uint16_t(length), uint16_t(keyLength)};
    l.size += length + keyLength;
}

inline void sortWords(WordList &l)
{
    std::sort(l.entries, l.entries + l.n, [&l](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const char *pa = l.bytes + a.at, *pb = l.bytes + b.at;
        if (int c = padded(pa + a.length, a.keyLength, pb + b.length, b.keyLength))
            return c < 0;
        if (int c = padded(pa, a.length, pb, b.length))
            return c < 0;
        return a.at < b.at;
    });
}

// The list-order comparison: UTF-16 code units, filled out with blanks.
inline int listOrder(const char *a, size_t na, const char *b, size_t nb)
{
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x == y)
            continue;
        if (x >= 0xF0 && (y == 0xEE || y == 0xEF))
            return -1;
        if (y >= 0xF0 && (x == 0xEE || x == 0xEF))
            return 1;
        return x < y ? -1 : 1;
    }
    return padded(a + n, na - n, b + n, nb - n);
}

// The first keystroke: the entries whose key starts with the (folded, ASCII) prefix, and the
// first of them in list order; -1 for none.
inline long firstFor(const WordList &l, const char *typed)
{
    char prefix[64];
    size_t np = 0;
    for (; typed[np] && np < sizeof prefix; ++np)
        prefix[np] = char(foldC(uint8_t(typed[np])));
    const auto cmp = [&](size_t i) {
        const size_t nk = l.entries[i].keyLength;
        const int c = std::memcmp(l.key(i), prefix, std::min(nk, np));
        return c ? c : nk >= np ? 0 : ' ' < uint8_t(prefix[nk]) ? -1 : 1;
    };
    size_t lo = 0, hi = l.n;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (cmp(mid) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    long best = -1;
    for (size_t i = lo; i < l.n && cmp(i) == 0; ++i)
        if (best < 0 || listOrder(l.text(i), l.entries[i].length, l.text(size_t(best)),
                                  l.entries[size_t(best)].length) < 0)
            best = long(i);
    return best;
}
