/*
 * Reads list rows and search text for the patient search, and turns a typed name pattern into
 * index ranges plus a matcher. A NamePattern is built once from the typed text. ranges() gives the
 * name-column ranges a query scans, and matches() checks each name read against the whole pattern.
 * rangesAreExact() tells when that check can be skipped, and successor() gives each range its
 * upper end.
 */
#include "records/patientsearch.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace patientsearch {

namespace {
// The length of the leading number: a minus sign and ASCII digits.
int numberLength(const QString &entry)
{
    // A negative number keeps its sign: "-1-..." is patient -1, never patient 0 or 1.
    const int sign = entry.startsWith(QLatin1Char('-')) ? 1 : 0;
    int n = sign;
    while (n < entry.size() && entry.at(n).isDigit() && entry.at(n).unicode() < 128)
        ++n;
    // Example: "-12-Ann" gives 3 and "12-Ann" gives 2; a lone "-" or "-x" gives 0, because no
    // digit follows the sign.
    return n > sign ? n : 0;
}
} // namespace

qint64 patientNumberOf(const QString &entry)
{
    const int n = numberLength(entry);
    // Gives 0 when there is no leading number, and also when the digits overflow qint64, since
    // toLongLong then fails.
    return n > 0 ? entry.left(n).toLongLong() : 0;
}

QString namesOf(const QString &entry)
{
    const int n = numberLength(entry);
    // One character after the number is skipped as the separator: "12-Ann Lee" gives "Ann Lee".
    return n > 0 ? entry.mid(n + 1) : QString();
}

QVariant leadingNumber(const QString &text)
{
    // Leading spaces, an optional sign, then "12", "12.", "12.5" or ".5".
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch m = lead.match(text);
    if (!m.hasMatch())
        return qint64(0);
    const QString number = m.captured(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return qint64(0);
    // Whole values below 9e18 fit in qint64: "12.0" gives qint64 12, while "12.5" stays double.
    if (std::floor(value) == value && std::fabs(value) < 9.0e18)
        return qint64(value);
    return value;
}

namespace {
bool isWild(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('?');
}

// A letter outside ASCII that has another case: where the database's folding stops.
bool isNonAsciiCased(QChar c)
{
    return c.unicode() >= 128 && (c.toLower() != c || c.toUpper() != c || c.toTitleCase() != c);
}

QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}
} // namespace

NamePattern::NamePattern(const QString &typed) : m_folded(typed.toCaseFolded())
{
    int i = 0;
    while (i < typed.size() && !isWild(typed.at(i)))
        ++i;
    m_wild = i < typed.size();
    m_prefix = typed.left(i);
    // The database's NOCASE folds exactly the ASCII letters, so an ASCII start finds exactly
    // the names that start with it.
    const bool ascii =
        std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 128; });
    // The pattern must be ASCII, and its first wildcard, if any, must be a '*' in last place:
    // "smi*" and "smith" qualify; "sm?th" and "sm*th" do not.
    m_exact =
        ascii && (!m_wild || i == typed.size() - 1) && (!m_wild || typed.at(i) == QLatin1Char('*'));
}

bool NamePattern::matches(const QString &name) const
{
    return matchFrom(name.toCaseFolded(), 0, 0);
}

// On a '*' the positions are remembered. On a mismatch, matching restarts after that star with the
// name one character further on. Example: "a*c" against "abbc" lets the star take "b" and fails,
// then lets it take "bb" and matches.
bool NamePattern::matchFrom(const QString &name, int ni, int pi) const
{
    // Greedy with one back-track point: linear for patterns of stars and literals.
    int starP = -1, starN = 0;
    while (ni < name.size()) {
        if (pi < m_folded.size() && m_folded.at(pi) == QLatin1Char('*')) {
            starP = pi++;
            starN = ni;
        } else if (pi < m_folded.size() &&
                   (m_folded.at(pi) == QLatin1Char('?') || m_folded.at(pi) == name.at(ni))) {
            ++pi;
            ++ni;
        } else if (starP >= 0) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < m_folded.size() && m_folded.at(pi) == QLatin1Char('*'))
        ++pi;
    return pi == m_folded.size();
}

std::vector<NamePattern::Range> NamePattern::ranges() const
{
    int k = 0;
    // k stops at the first non-ASCII letter that has case forms, or at a surrogate, whose pair
    // cannot be varied one QChar at a time.
    while (k < m_prefix.size() && !isNonAsciiCased(m_prefix.at(k)) && !m_prefix.at(k).isSurrogate())
        ++k;
    // With no such letter, the ASCII-lowered literal start bounds a single range, and a pattern
    // without wildcards becomes an exact name.
    if (k == m_prefix.size() || m_prefix.at(k).isSurrogate()) {
        const QString start = asciiLower(m_prefix.left(k));
        if (k == m_prefix.size() && !m_wild)
            return {Range{start, QString(), true}};
        return {Range{start, successor(start), false}};
    }
    // Otherwise there is one range for each distinct case of that letter after the lowered head:
    // "é*" gives ranges starting "é" and "É".
    const QString head = asciiLower(m_prefix.left(k));
    const QChar c = m_prefix.at(k);
    std::vector<QChar> cases;
    for (QChar v : {c, c.toLower(), c.toUpper(), c.toTitleCase()})
        if (std::find(cases.begin(), cases.end(), v) == cases.end())
            cases.push_back(v);
    std::sort(cases.begin(), cases.end());
    std::vector<Range> out;
    for (QChar v : cases) {
        const QString start = head + v;
        out.push_back({start, successor(start), false});
    }
    return out;
}

QString successor(const QString &prefix)
{
    // The last code point goes up by one; points already at the top are dropped so the one before
    // goes up instead. "ab" gives "ac", and a point landing in the surrogate block moves to
    // U+E000.
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty()) {
        uint last = points.takeLast();
        if (last >= 0x10FFFF)
            continue;
        ++last;
        if (last >= 0xD800 && last <= 0xDFFF)
            last = 0xE000;
        points.append(last);
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()),
                                 points.size());
    }
    return QString();
}

} // namespace patientsearch
