#include "platform/dates.h"

#include <QLocale>
#include <QRegularExpression>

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
