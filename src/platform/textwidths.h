#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QStringView>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Saves: shaping a text takes microseconds; a row's width summed here from its bytes takes about
// 100 instructions (bench_search: Show All's widest row; bench_charts: the nurse chart's fit).
// Text widths in one font without shaping every text. Shaping takes microseconds a text, far too
// long for a grid of thousands of cells or a list of a million rows, so characters that shape one
// by one are measured from the advance of each after the one before it (kerning included), asked
// of the font once per pair: that is the shaped width but for rounding. Estimates count any other
// character with its own advance and a margin as wide, since shaping may join, narrow or widen it.
class TextWidths
{
public:
    explicit TextWidths(const QFont &font);
    Q_DISABLE_COPY(TextWidths)

    // One font's widths, shared by every user of that font and kept.
    static std::shared_ptr<TextWidths> of(const QFont &font);
    bool sameFont(const QFont &font) const { return QFontMetrics(font) == m_fm; }

    // The advance of c after previous (0 at a text's start), kerning included, for characters
    // that shape one by one (oneByOne): printable ASCII from a table, the rest by pair.
    float step(char16_t previous, char16_t c)
    {
        if (c - 32u < 95 && (previous == 0 || previous - 32u < 95))
            return float(units(previous, c)) / UnitsPerPixel;
        return otherStep(previous, c);
    }
    // Whether c shapes on its own in the font itself (a fallback font's lines are of another
    // height), so that its step is its width: printable ASCII, and letters and signs of the
    // Latin, Greek and Cyrillic scripts without combining marks.
    bool oneByOne(char16_t c) { return c - 32u < 95 || otherOneByOne(c); }
    // Whether the font itself holds c, and no fallback font: a line of such characters is the
    // font's own height.
    bool held(char16_t c);
    // How far c's glyph reaches past its advance.
    float overhang(char16_t c);
    // The sum of the steps of text, or -1 for text whose characters do not all shape one by one.
    float steps(QStringView text);
    // The shaped width of text but for rounding.
    float width(QStringView text)
    {
        const float sum = steps(text);
        return sum < 0 ? float(m_fmf.horizontalAdvance(text.toString())) : sum;
    }
    // At least the shaped width of text, and at most a few pixels more.
    float atMost(QStringView text)
    {
        const float sum = steps(text);
        if (sum < 0)
            return float(m_fm.horizontalAdvance(text.toString()));
        return sum > 0 ? sum + slack(sum) : 0;
    }
    // How far a sum of steps may be below the width a text needs: rounding to whole pixels, the
    // last glyph's overhang.
    static float slack(float width) { return 3.0f + width / 256; }

    // A text in pieces read one after the other as one text, each piece whole characters in
    // UTF-8 (bytes that are not UTF-8 count as replacement characters): a list's row read where
    // its parts are kept, without copying them together.
    using Pieces = std::array<QByteArrayView, 4>;

    // The width of the widest of count texts, in whole pixels as QFontMetrics::horizontalAdvance
    // gives it; 0 for none. text(i, scratch) gives text i, its pieces in scratch or elsewhere.
    // Every text is estimated from its bytes with bounds on either side; only texts whose upper
    // bound reaches the widest lower bound are shaped, the likeliest first, until none left can be
    // wider: the result is what shaping all would give.
    int widest(size_t count, const std::function<Pieces(size_t, QByteArray &)> &text);

    // A text's estimated width and how far its shaped width may lie from it, either way.
    struct Estimate
    {
        float width = 0;
        float margin = 0;
    };
    Estimate estimate(const Pieces &text) { return estimate(text, 0, 0, 0); }
    // The estimate of a text that starts with leadBytes bytes of printable ASCII, ending in
    // previous, whose steps sum to leadUnits (64ths), followed by text.
    Estimate estimate(const Pieces &text, unsigned previous, qint64 leadUnits, qsizetype leadBytes);
    Estimate estimate(QByteArrayView utf8) { return estimate(Pieces{utf8}); }

    // Texts that may be the widest, by the upper bound of their width.
    class Candidates
    {
    public:
        void offer(size_t index, const Estimate &e)
        {
            const float high = e.width + e.margin;
            if (high < m_floor)
                return;
            m_floor = std::max(m_floor, e.width - e.margin);
            m_near.push_back({high, index});
            if (m_near.size() >= m_pruneAt)
                prune();
        }
        struct Candidate
        {
            float high;
            size_t index;
        };
        // The candidates left, the likeliest first.
        std::vector<Candidate> &sorted();

    private:
        void prune();
        std::vector<Candidate> m_near;
        float m_floor = 0; // the greatest lower bound so far: no text below it can be the widest
        size_t m_pruneAt = 1024;
    };
    // The widest of the candidates, in whole pixels; text(i, scratch) gives text i.
    int shapedWidest(Candidates &near, const std::function<Pieces(size_t, QByteArray &)> &text);

    // As widest(count, text), with text i's estimate given by estimateOf(i) as estimate() gives
    // it: for a caller that knows a faster way to it for texts of its own shape.
    template <class EstimateOf>
    int widest(size_t count, EstimateOf &&estimateOf,
               const std::function<Pieces(size_t, QByteArray &)> &text)
    {
        Candidates near;
        for (size_t i = 0; i < count; ++i)
            near.offer(i, estimateOf(i));
        return shapedWidest(near, text);
    }

    // The sum in 64ths of a pixel of the steps of the bytes from p to end after previous (0 at
    // a text's start, else printable ASCII); not known() when a byte is not printable ASCII or
    // its pair has not been measured yet.
    qint64 plainUnits(unsigned previous, const uchar *p, const uchar *end) const
    {
        if (p == end)
            return 0;
        // A character costs a load of it with the one before and an addition.
        const auto at = [this](const uchar *q) {
            quint16 pair;
            std::memcpy(&pair, q - 1, 2);
            return qint64(m_units[qFromLittleEndian(pair)]);
        };
        qint64 sum = m_units[unsigned(*p) << 8 | previous], other = 0;
        const uchar *q = p + 1;
        for (; end - q >= 4; q += 4) {
            sum += at(q) + at(q + 2);
            other += at(q + 1) + at(q + 3);
        }
        for (; q < end; ++q)
            sum += at(q);
        return sum + other;
    }
    static bool known(qint64 units) { return units < SumWithUnknown; }
    // The estimate of a text of printable ASCII whose steps sum to units: what estimate() gives.
    static Estimate plainEstimate(qint64 units, qsizetype bytes)
    {
        return {float(units) / UnitsPerPixel, 1.5f + float(bytes) / 32};
    }

    // The steps of a whole number's digits and of the separator after it, in 64ths, when every
    // digit steps alike at a text's start and after any digit, and the separator alike after
    // any digit (most fonts' figures are of one width and not kerned): a number of n digits and
    // the separator then step first + (n - 1) * next + separator. Nothing for a separator that
    // is not printable ASCII.
    struct DigitSteps
    {
        qint32 first;
        qint32 next;
        qint32 separator;
        // A number of count digits and the separator.
        qint64 numberUnits(int count) const { return first + qint64(count - 1) * next + separator; }
    };
    std::optional<DigitSteps> digitSteps(char separator);

private:
    // Advances are whole 64ths of a pixel: summed as integers, a text's width is exact and
    // each character adds one cycle, not a floating-point addition's four.
    static constexpr int UnitsPerPixel = 64;
    // A pair not measured yet, or one whose second character is not printable ASCII: so large
    // that a sum holding it is seen at once.
    static constexpr qint32 UnknownUnits = qint32(1) << 24;
    static constexpr qint64 SumWithUnknown = qint64(1) << 23;
    // The step in 64ths of printable ASCII c after previous (0 at a text's start).
    qint32 units(unsigned previous, unsigned c)
    {
        qint32 &v = m_units[c << 8 | previous];
        if (v == UnknownUnits)
            v = measureUnits(previous, c);
        return v;
    }
    qint32 measureUnits(unsigned previous, unsigned c);
    float otherStep(char16_t previous, char16_t c);
    bool otherOneByOne(char16_t c);
    float advance(char32_t c);

    static constexpr float Unknown = -1e9f;
    QFontMetrics m_fm;
    QFontMetricsF m_fmf;
    float m_kerningMargin; // how far kerning may move a character other than printable ASCII
    // By character << 8 | previous: two bytes of a text read as one little-endian number.
    std::vector<qint32> m_units;
    float m_overhangs[95];
    QHash<quint32, float> m_otherSteps; // by previous << 16 | character
    QHash<char16_t, float> m_otherOverhangs;
    QHash<char16_t, bool> m_oneByOne;
    QRawFont m_raw; // the font itself, without fallback
    QHash<char16_t, bool> m_held;
    std::array<qint8, 95> m_asciiHeld; // by printable ASCII character: -1 not asked yet
    std::vector<float> m_low;          // advances of characters below Low, by character
    QHash<char32_t, float> m_high;
    static constexpr char32_t Low = 0x3000;
    // By separator: whether its digit steps are known yet, and what they are.
    std::array<bool, 128> m_digitStepsKnown{};
    std::array<std::optional<DigitSteps>, 128> m_digitSteps;
};

} // namespace platform
