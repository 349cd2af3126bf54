#include "platform/textwidths.h"

#include "platform/utf8.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

TextWidths::TextWidths(const QFont &font) : m_fm(font), m_fmf(font)
{
    for (auto &row : m_steps)
        std::fill(std::begin(row), std::end(row), Unknown);
    std::fill(std::begin(m_overhangs), std::end(m_overhangs), -1.0f);
}

std::shared_ptr<TextWidths> TextWidths::of(const QFont &font)
{
    static QHash<QString, std::weak_ptr<TextWidths>> known;
    std::shared_ptr<TextWidths> w = known.value(font.key()).lock();
    if (!w) {
        w = std::make_shared<TextWidths>(font);
        known.insert(font.key(), w);
    }
    return w;
}

float TextWidths::measureStep(char16_t previous, char16_t c)
{
    const QChar pair[] = {QChar(previous), QChar(c)};
    return previous ? float(m_fmf.horizontalAdvance(QString(pair, 2))) - step(0, previous)
                    : float(m_fmf.horizontalAdvance(QString(pair + 1, 1)));
}

float TextWidths::overhang(char16_t c)
{
    float &v = m_overhangs[c - 32];
    if (v < 0)
        v = float(std::max(0.0, -m_fmf.rightBearing(QChar(c))));
    return v;
}

float TextWidths::advance(char32_t c)
{
    if (c < Low) {
        if (m_low.empty())
            m_low.assign(Low, Unknown);
        float &v = m_low[c];
        if (v == Unknown)
            v = float(m_fmf.horizontalAdvance(QString::fromUcs4(&c, 1)));
        return v;
    }
    auto it = m_high.constFind(c);
    if (it == m_high.constEnd())
        it = m_high.insert(c, float(m_fmf.horizontalAdvance(QString::fromUcs4(&c, 1))));
    return *it;
}

float TextWidths::atMost(QStringView text)
{
    float sum = 0;
    char16_t previous = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 32 || c > 126)
            return float(m_fm.horizontalAdvance(text.toString()));
        sum += step(previous, c);
        previous = c;
    }
    // Rounding to whole pixels and the last glyph's overhang.
    return previous ? sum + 3.0f + sum / 256 : 0;
}

TextWidths::Estimate TextWidths::estimate(QByteArrayView utf8)
{
    constexpr float Unbounded = std::numeric_limits<float>::infinity();
    Estimate e;
    int plain = 0;
    char16_t previous = 0;
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const uchar *end = p + utf8.size();
    while (p < end) {
        const uchar b = *p;
        if (b >= 32 && b < 127) {
            e.width += step(previous, b);
            previous = b;
            ++plain;
            ++p;
            continue;
        }
        char32_t c = 0;
        p = utf8::decode(p, end, &c);
        // Tabs and other controls are laid out by rules of their own; bytes that are not UTF-8
        // may become more than one replacement character.
        if (c < 32 || (c >= 127 && c < 0xA0) || c == utf8::Replacement) {
            e.margin = Unbounded;
            return e;
        }
        // Letters of scripts that shape one character to one glyph (Latin, Greek, Cyrillic
        // without combining marks, the CJK ideographs) may only be kerned against their
        // neighbours: a quarter of the line height. Any other character may be joined to them,
        // narrowed or widened: as much again besides.
        const float a = advance(c);
        const bool simple =
            (c < 0x300 || (c >= 0x370 && c < 0x530) || (c >= 0x1E00 && c < 0x2000) ||
             (c >= 0x3040 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4));
        e.width += a;
        e.margin += (simple ? 0 : std::fabs(a)) + float(m_fm.height()) / 4;
        previous = 0;
    }
    // The pairs' advances are whole 64ths of a pixel; the shaped width may round a little
    // otherwise, more for a long text.
    e.margin += 1.5f + float(plain) / 32;
    return e;
}

int TextWidths::widest(size_t count,
                       const std::function<QByteArrayView(size_t, QByteArray &)> &utf8)
{
    struct Candidate
    {
        float high;
        size_t index;
    };
    std::vector<Candidate> near;
    float floor = 0; // the greatest lower bound so far: no text below it can be the widest
    size_t pruneAt = 1024;
    QByteArray scratch;
    for (size_t i = 0; i < count; ++i) {
        const Estimate e = estimate(utf8(i, scratch));
        const float high = e.width + e.margin;
        if (high < floor)
            continue;
        floor = std::max(floor, e.width - e.margin);
        near.push_back({high, i});
        if (near.size() >= pruneAt) {
            near.erase(std::remove_if(near.begin(), near.end(),
                                      [floor](const Candidate &c) { return c.high < floor; }),
                       near.end());
            pruneAt = std::max<size_t>(1024, 2 * near.size());
        }
    }
    std::sort(near.begin(), near.end(),
              [](const Candidate &a, const Candidate &b) { return a.high > b.high; });
    // QFontMetrics rounds the same shaped width to whole pixels.
    qreal best = 0;
    for (const Candidate &c : near) {
        if (c.high < best)
            break;
        best = std::max(best, m_fmf.horizontalAdvance(QString::fromUtf8(utf8(c.index, scratch))));
    }
    return qRound(best);
}

} // namespace platform
