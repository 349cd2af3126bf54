#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Dates and times as the user's regional settings show them, and the one reader of typed dates.
namespace platform {

// The locale's short date, always with a four-digit year: a two-digit year cannot be read back
// ("1/5/20" would come back as 1920).
QString shortDate(const QDate &date);
// The locale's long time (hours, minutes, seconds) without a time zone.
QString longTime(const QTime &time);
// The format shortDate writes.
QString shortDateFormat();

// Reads a typed date: the locale's short date with a four-digit year, M/d/yyyy or yyyy-MM-dd.
// Anything else, a two-digit year included, gives an invalid date.
QDate parseDate(const QString &text);

} // namespace platform
