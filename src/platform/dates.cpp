#include "platform/dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace platform {

QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, shortDateFormat());
}

QString longTime(const QTime &time)
{
    // The long format may name the time zone; the clock on a form never does.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(time, format.trimmed());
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
    for (const QString &f : formats) {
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
