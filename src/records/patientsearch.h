#pragma once

#include <QString>
#include <QVariant>
#include <vector>

// The rules of the patient search, without widgets: how a list row names its patient, how the
// search text is read as a number, a date or a name pattern.
namespace patientsearch {

// The patient number of a list row: its leading digits, after a minus sign for a negative one;
// 0 when it starts with none.
qint64 patientNumberOf(const QString &entry);
// The names a list row shows: what follows its leading number and the separator after it.
QString namesOf(const QString &entry);

// The search text read as a number: its leading numeric part (sign, digits, one decimal point),
// 0 when it starts with none. A whole number comes back as qint64, anything else as double (which
// matches no patient number).
QVariant leadingNumber(const QString &text);

// A name pattern: '*' any run of characters, '?' one character, everything else itself; letters
// compare without regard to case, all of them, not only A to Z.
class NamePattern
{
public:
    explicit NamePattern(const QString &typed);

    bool matches(const QString &name) const;

    // One index range of the name column, compared as the database's NOCASE does (ASCII letters
    // folded, everything else by code point): names n with from <= n < to; an empty to means no
    // upper end; exact means only names equal to from.
    struct Range
    {
        QString from;
        QString to;
        bool exact = false;
    };
    // The ranges that hold every name the pattern can match: the literal start of the pattern up
    // to its first non-ASCII letter, once for each case of that letter.
    std::vector<Range> ranges() const;
    // True when every name in ranges() matches: an ASCII pattern that is a whole name or a
    // start followed by one '*'. The names read need no check of their own then.
    bool rangesAreExact() const { return m_exact; }

private:
    bool matchFrom(const QString &name, int ni, int pi) const;

    QString m_folded; // the pattern, case-folded
    QString m_prefix; // the literal start, as typed
    bool m_wild = false;
    bool m_exact = false;
};

// The smallest text above every text that starts with prefix, in code-point order; empty when
// there is none.
QString successor(const QString &prefix);

} // namespace patientsearch
