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
    : m_fm(font), m_fmf(font), m_kerningMargin(float(m_fm.height()) / 4),
      m_raw(QRawFont::fromFont(font))
{
    m_units.assign(size_t(1) << 16, UnknownUnits);
    std::fill(std::begin(m_overhangs), std::end(m_overhangs), -1.0f);
    m_asciiHeld.fill(-1);
}

std::shared_ptr<TextWidths> TextWidths::of(const QFont &font)
{
    // Kept for the program's life, as Qt keeps its own font caches: a window opened again finds
    // its font's pairs measured, and its first list does not write the table anew.
    static QHash<QString, std::shared_ptr<TextWidths>> known;
    std::shared_ptr<TextWidths> &w = known[font.key()];
    if (!w)
        w = std::make_shared<TextWidths>(font);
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

bool TextWidths::held(char16_t c)
{
    if (c - 32u < 95) {
        qint8 &v = m_asciiHeld[c - 32];
        if (v < 0)
            v = m_raw.supportsCharacter(QChar(c)) ? 1 : 0;
        return v;
    }
    auto known = m_held.constFind(c);
    if (known == m_held.constEnd())
        known = m_held.insert(c, !QChar(c).isSurrogate() && m_raw.supportsCharacter(QChar(c)));
    return *known;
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

TextWidths::Estimate TextWidths::estimate(const Pieces &text, unsigned previous, qint64 leadUnits,
                                          qsizetype leadBytes)
{
    constexpr float Unbounded = std::numeric_limits<float>::infinity();
    Estimate e;
    qsizetype plain = leadBytes;
    qint64 asciiUnits = leadUnits; // previous: printable ASCII before, else 0
    for (const QByteArrayView piece : text) {
        const auto *p = reinterpret_cast<const uchar *>(piece.data());
        const uchar *const end = p + piece.size();
        // Most pieces are printable ASCII whose pairs are known. A pair not known yet, a
        // control character or a byte beyond ASCII shows in the sum.
        if (p < end) {
            const qint64 sum = plainUnits(previous, p, end);
            if (known(sum)) {
                asciiUnits += sum;
                plain += end - p;
                previous = end[-1];
                continue;
            }
        }
        while (p < end) {
            const uchar *const runStart = p;
            for (; p < end && unsigned(*p) - 32 < 95; ++p) {
                asciiUnits += units(previous, *p);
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
                e.width += float(asciiUnits) / UnitsPerPixel;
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
    e.width += float(asciiUnits) / UnitsPerPixel;
    // The pairs' advances are whole 64ths of a pixel; the shaped width may round a little
    // otherwise, more for a long text.
    e.margin += 1.5f + float(plain) / 32;
    return e;
}

int TextWidths::widest(size_t count, const std::function<Pieces(size_t, QByteArray &)> &text)
{
    QByteArray scratch;
    return widest(
        count, [&](size_t i) { return estimate(text(i, scratch)); }, text);
}

void TextWidths::Candidates::prune()
{
    m_near.erase(std::remove_if(m_near.begin(), m_near.end(),
                                [this](const Candidate &c) { return c.high < m_floor; }),
                 m_near.end());
    m_pruneAt = std::max<size_t>(1024, 2 * m_near.size());
}

std::vector<TextWidths::Candidates::Candidate> &TextWidths::Candidates::sorted()
{
    std::sort(m_near.begin(), m_near.end(),
              [](const Candidate &a, const Candidate &b) { return a.high > b.high; });
    return m_near;
}

int TextWidths::shapedWidest(Candidates &near,
                             const std::function<Pieces(size_t, QByteArray &)> &text)
{
    // QFontMetrics rounds the same shaped width to whole pixels.
    qreal best = 0;
    QByteArray scratch, whole;
    for (const Candidates::Candidate &c : near.sorted()) {
        if (c.high < best)
            break;
        whole.clear();
        for (const QByteArrayView piece : text(c.index, scratch))
            whole.append(piece);
        best = std::max(best, m_fmf.horizontalAdvance(QString::fromUtf8(whole)));
    }
    return qRound(best);
}

std::optional<TextWidths::DigitSteps> TextWidths::digitSteps(char separator)
{
    const auto s = uchar(separator);
    if (s - 32u >= 95)
        return std::nullopt;
    if (!m_digitStepsKnown[s]) {
        m_digitStepsKnown[s] = true;
        const DigitSteps d{units(0, '0'), units('0', '0'), units('0', s)};
        bool alike = true;
        for (unsigned c = '0'; c <= '9'; ++c) {
            alike = alike && units(0, c) == d.first && units(c, s) == d.separator;
            for (unsigned p = '0'; p <= '9'; ++p)
                alike = alike && units(p, c) == d.next;
        }
        if (alike)
            m_digitSteps[s] = d;
    }
    return m_digitSteps[s];
}

} // namespace platform
