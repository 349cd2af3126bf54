#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// How the patient stores write values and read them back, for the stores' own use: texts come in
// and go out with "\n" line breaks while the rows hold CR LF, as the files always have; dates are
// yyyy-MM-dd, times HH:mm:ss.
namespace patientstore::forms {

inline QVariant stored(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

inline QString shown(const QVariant &v)
{
    QString t = v.toString();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

inline QVariant storedDate(const QDate &d)
{
    return d.isValid() ? QVariant(d.toString(Qt::ISODate))
                       : QVariant(QMetaType(QMetaType::QString));
}

inline QVariant isoDate(const QDateTime &when)
{
    return when.date().toString(Qt::ISODate);
}
inline QVariant isoTime(const QDateTime &when)
{
    return when.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace patientstore::forms
