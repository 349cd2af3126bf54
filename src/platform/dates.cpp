#include "platform/dates.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace platform {

QString shortDateFormat()
{
    // Built once per locale: headers and grids format dates many times over.
    thread_local QLocale builtFor(QLocale::c());
    thread_local QString format;
    const QLocale locale;
    if (format.isEmpty() || locale != builtFor) {
        static const QRegularExpression years(QStringLiteral("y+"));
        format = locale.dateFormat(QLocale::ShortFormat);
        format.replace(years, QStringLiteral("yyyy"));
        builtFor = locale;
    }
    return format;
}

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, shortDateFormat());
}

QString longTime(const QTime &time)
{
    // The long format may name the time zone; the clock on a form never does.
    thread_local QLocale builtFor(QLocale::c());
    thread_local QString format;
    const QLocale locale;
    if (format.isEmpty() || locale != builtFor) {
        format = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
        builtFor = locale;
    }
    return locale.toString(time, format);
}

QDate parseDate(const QString &text)
{
    const QString t = text.trimmed();
    // The year must be written out: a two-digit year is refused rather than guessed.
    static const QRegularExpression fourDigitYear(QStringLiteral("(^|\\D)\\d{4}($|\\D)"));
    if (!fourDigitYear.match(t).hasMatch())
        return {};
    const QString formats[] = {shortDateFormat(), QStringLiteral("M/d/yyyy"),
                               QStringLiteral("yyyy-MM-dd")};
    // A format reads a text only when the text holds its separators, and letters when it names
    // the month or the day; trying one costs more than looking.
    const bool letters = std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLetter(); });
    const auto mayRead = [&](const QString &format) {
        for (QChar c : format)
            if ((c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) &&
                !t.contains(c))
                return false;
        return letters ||
               (!format.contains(QLatin1String("MMM")) && !format.contains(QLatin1String("ddd")));
    };
    // Written year-month-day in full, which only the last format reads: read at once.
    const auto digits = [&t](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (!t.at(i).isDigit() || t.at(i).unicode() > '9')
                return -1;
            v = v * 10 + (t.at(i).unicode() - '0');
        }
        return v;
    };
    const bool iso = t.size() == 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-') &&
                     digits(0, 4) >= 0 && digits(5, 2) >= 0 && digits(8, 2) >= 0;
    // Saves: about 25,000 instructions of Qt's format parser, a tenth of a Go by date of birth,
    // whose goal (1.5x plus 40 us in bench_search) it needs.
    // Month, day and year in digits as "M/d/yyyy" reads them: read at once when that format's
    // turn comes. A date that does not exist is left to the format itself.
    QDate monthDayYear;
    const qsizetype slash1 = t.indexOf(QLatin1Char('/'));
    const qsizetype slash2 = t.indexOf(QLatin1Char('/'), slash1 + 1);
    const int monthDigits = int(slash1), dayDigits = int(slash2 - slash1 - 1);
    if (monthDigits >= 1 && monthDigits <= 2 && dayDigits >= 1 && dayDigits <= 2 &&
        t.size() - slash2 == 5) {
        const int month = digits(0, monthDigits), day = digits(monthDigits + 1, dayDigits),
                  year = digits(int(slash2) + 1, 4);
        if (month >= 0 && day >= 0 && year >= 0)
            monthDayYear = QDate(year, month, day);
    }
    for (const QString &f : formats) {
        if (!mayRead(f))
            continue;
        if (iso && &f == &formats[2])
            return QDate(digits(0, 4), digits(5, 2), digits(8, 2));
        if (monthDayYear.isValid() && f == QLatin1String("M/d/yyyy"))
            return monthDayYear;
        const QDate d = QLocale().toDate(t, f);
        if (d.isValid())
            return d;
        const QDate c = QDate::fromString(t, f);
        if (c.isValid())
            return c;
    }
    return {};
}

} // namespace platform
