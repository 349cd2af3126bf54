#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Text widths in one font without shaping every text. Shaping takes microseconds a text, far too
// long for a grid of thousands of cells or a list of a million rows, so printable ASCII is
// measured from the advance of each character after the one before it (kerning included), asked
// of the font once per pair: that is the shaped width but for rounding. Any other character
// counts with its own advance and a margin as wide, since shaping may join, narrow or widen it.
class TextWidths
{
public:
    explicit TextWidths(const QFont &font);
    Q_DISABLE_COPY(TextWidths)

    // One font's widths, shared by every user of that font.
    static std::shared_ptr<TextWidths> of(const QFont &font);
    bool sameFont(const QFont &font) const { return QFontMetrics(font) == m_fm; }

    // The advance of printable ASCII c after previous (0 at a text's start), kerning included.
    float step(char16_t previous, char16_t c)
    {
        float &v = m_steps[previous ? previous - 31 : 0][c - 32];
        if (v == Unknown)
            v = measureStep(previous, c);
        return v;
    }
    // How far printable ASCII c's glyph reaches past its advance.
    float overhang(char16_t c);
    // At least the shaped width of text, and at most a few pixels more.
    float atMost(QStringView text);

    // The width of the widest of count texts, in whole pixels as QFontMetrics::horizontalAdvance
    // gives it; 0 for none. utf8(i, scratch) gives text i in UTF-8, in scratch or elsewhere
    // (bytes that are not UTF-8 count as replacement characters). Every text is estimated from its
    // bytes with bounds on either side; only texts whose upper bound reaches the widest lower bound
    // are shaped, the likeliest first, until none left can be wider: the result is what shaping all
    // would give.
    int widest(size_t count, const std::function<QByteArrayView(size_t, QByteArray &)> &utf8);

    // A text's estimated width and how far its shaped width may lie from it, either way.
    struct Estimate
    {
        float width = 0;
        float margin = 0;
    };
    Estimate estimate(QByteArrayView utf8);

private:
    float measureStep(char16_t previous, char16_t c);
    float advance(char32_t c);

    static constexpr float Unknown = -1e9f;
    QFontMetrics m_fm;
    QFontMetricsF m_fmf;
    float m_steps[96][95]; // [0 at a text's start, else previous - 31][character - 32]
    float m_overhangs[95];
    std::vector<float> m_low; // advances of characters below Low, by character
    QHash<char32_t, float> m_high;
    static constexpr char32_t Low = 0x3000;
};

} // namespace platform
