#include "platform/textwidths.h"

#include "platform/utf8.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

TextWidths::TextWidths(const QFont &font)
    : m_fm(font), m_fmf(font), m_kerningMargin(float(m_fm.height()) / 4)
{
    m_units.assign(size_t(1) << 16, UnknownUnits);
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

qint32 TextWidths::measureUnits(unsigned previous, unsigned c)
{
    const QChar pair[] = {QChar(char16_t(previous)), QChar(char16_t(c))};
    const auto inUnits = [](qreal px) { return qint32(std::lround(px * UnitsPerPixel)); };
    return previous ? inUnits(m_fmf.horizontalAdvance(QString(pair, 2))) - units(0, previous)
                    : inUnits(m_fmf.horizontalAdvance(QString(pair + 1, 1)));
}

float TextWidths::otherStep(char16_t previous, char16_t c)
{
    if (!previous)
        return advance(c);
    const quint32 pair = quint32(previous) << 16 | c;
    auto known = m_otherSteps.constFind(pair);
    if (known == m_otherSteps.constEnd()) {
        const QChar both[] = {QChar(previous), QChar(c)};
        known = m_otherSteps.insert(pair, float(m_fmf.horizontalAdvance(QString(both, 2))) -
                                              step(0, previous));
    }
    return *known;
}

bool TextWidths::otherOneByOne(char16_t c)
{
    const auto known = m_oneByOne.constFind(c);
    if (known != m_oneByOne.constEnd())
        return *known;
    const QChar ch(c);
    bool alone = c >= 0xA0 && !ch.isSurrogate() && !ch.isMark() &&
                 ch.category() != QChar::Other_Format && ch.category() != QChar::Separator_Line &&
                 ch.category() != QChar::Separator_Paragraph && m_fm.inFont(ch);
    switch (ch.script()) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Common:
        break;
    default:
        alone = false;
    }
    m_oneByOne.insert(c, alone);
    return alone;
}

float TextWidths::overhang(char16_t c)
{
    const auto measured = [this, c] { return float(std::max(0.0, -m_fmf.rightBearing(QChar(c)))); };
    if (c - 32u < 95) {
        float &v = m_overhangs[c - 32];
        if (v < 0)
            v = measured();
        return v;
    }
    auto known = m_otherOverhangs.constFind(c);
    if (known == m_otherOverhangs.constEnd())
        known = m_otherOverhangs.insert(c, measured());
    return *known;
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

float TextWidths::steps(QStringView text)
{
    float sum = 0;
    char16_t previous = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!oneByOne(c))
            return -1;
        sum += step(previous, c);
        previous = c;
    }
    return sum;
}

TextWidths::Estimate TextWidths::estimate(const Pieces &text)
{
    constexpr float Unbounded = std::numeric_limits<float>::infinity();
    Estimate e;
    qsizetype plain = 0;
    qint64 plainUnits = 0;
    unsigned previous = 0; // printable ASCII before, else 0
    for (const QByteArrayView piece : text) {
        const auto *p = reinterpret_cast<const uchar *>(piece.data());
        const uchar *const end = p + piece.size();
        // Most pieces are printable ASCII whose pairs are known: a character costs a load of
        // it with the one before and an addition. A pair not known yet, a control character or
        // a byte beyond ASCII shows in the sum.
        if (p < end) {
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
            sum += other;
            if (sum < SumWithUnknown) {
                plainUnits += sum;
                plain += end - p;
                previous = end[-1];
                continue;
            }
        }
        while (p < end) {
            const uchar *const runStart = p;
            for (; p < end && unsigned(*p) - 32 < 95; ++p) {
                plainUnits += units(previous, *p);
                previous = *p;
            }
            plain += p - runStart;
            if (p == end)
                break;
            char32_t c = 0;
            p = utf8::decode(p, end, &c);
            // Tabs and other controls are laid out by rules of their own; bytes that are not
            // UTF-8 may become more than one replacement character.
            if (c < 32 || (c >= 127 && c < 0xA0) || c == utf8::Replacement) {
                e.width += float(plainUnits) / UnitsPerPixel;
                e.margin = Unbounded;
                return e;
            }
            // Letters of scripts that shape one character to one glyph (Latin, Greek, Cyrillic
            // without combining marks, the CJK ideographs) may only be kerned against their
            // neighbours: a quarter of the line height. Any other character may be joined to
            // them, narrowed or widened: as much again besides.
            const float a = advance(c);
            const bool simple =
                (c < 0x300 || (c >= 0x370 && c < 0x530) || (c >= 0x1E00 && c < 0x2000) ||
                 (c >= 0x3040 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4));
            e.width += a;
            e.margin += (simple ? 0 : std::fabs(a)) + m_kerningMargin;
            previous = 0;
        }
    }
    e.width += float(plainUnits) / UnitsPerPixel;
    // The pairs' advances are whole 64ths of a pixel; the shaped width may round a little
    // otherwise, more for a long text.
    e.margin += 1.5f + float(plain) / 32;
    return e;
}

int TextWidths::widest(size_t count, const std::function<Pieces(size_t, QByteArray &)> &text)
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
        const Estimate e = estimate(text(i, scratch));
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
    QByteArray whole;
    for (const Candidate &c : near) {
        if (c.high < best)
            break;
        whole.clear();
        for (const QByteArrayView piece : text(c.index, scratch))
            whole.append(piece);
        best = std::max(best, m_fmf.horizontalAdvance(QString::fromUtf8(whole)));
    }
    return qRound(best);
}

} // namespace platform
