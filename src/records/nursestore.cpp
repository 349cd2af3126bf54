/*
 * Reads and appends nurse_observation rows and turns their times into the grids' text. A time is
 * stored as text in the form yyyy-MM-dd HH:mm:ss. Reading parses it into a QDateTime and also
 * keeps the stored text, so a time that does not parse can still be shown as stored. Appending
 * writes the time back in the same form, and reading in rowid order returns rows in the order they
 * were appended.
 */
#include "records/nursestore.h"

#include "platform/program.h"
#include "services/database.h"

namespace recordstables {
namespace {
const QString ObservationTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// "yyyy-MM-dd HH:mm:ss" read by position: a chart of thousands of rows opens without the
// general parser's cost. Anything else gives an invalid time.
QDateTime parseObservationTime(const QString &t)
{
    // The length and the separators at positions 4, 7, 10, 13 and 16 are checked before any digit
    // is read.
    if (t.size() != 19 || t.at(4) != u'-' || t.at(7) != u'-' || t.at(10) != u' ' ||
        t.at(13) != u':' || t.at(16) != u':')
        return {};
    const auto num = [&t](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            const char16_t c = t.at(i).unicode();
            // A non-digit makes the field -1, which QDate or QTime then rejects below.
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    // An out-of-range field, such as month 13 or hour 24, also gives an invalid date or time.
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2));
    if (!date.isValid() || !time.isValid())
        return {};
    // A wall-clock time as written: no conversion through the local zone (slow for thousands of
    // rows, and it would move a time in a daylight-saving gap).
    return QDateTime(date, time, Qt::UTC);
}
} // namespace

QStringList nurseObservationColumns()
{
    return db::live().columns(QStringLiteral("nurse_observation"));
}

QVector<NurseObservation> nurseObservations(qint64 patientId)
{
    QVector<NurseObservation> out;
    // ORDER BY rowid keeps the order of insertion.
    db::live().each(QStringLiteral("SELECT nursename, patient_id, observationtime, observation"
                                   " FROM nurse_observation WHERE patient_id = ? ORDER BY rowid"),
                    {patientId}, [&out](const db::Row &r) {
                        NurseObservation o;
                        o.nurseName = r[0].toString();
                        o.patientId = r[1].toLongLong();
                        o.storedTime = r[2].toString();
                        o.time = parseObservationTime(o.storedTime);
                        o.observation = r[3].toString();
                        out.append(std::move(o));
                    });
    return out;
}

void appendNurseObservation(const NurseObservation &row)
{
    db::live().exec(
        QStringLiteral("INSERT INTO nurse_observation"
                       " (nursename, patient_id, observationtime, observation)"
                       " VALUES (?, ?, ?, ?)"),
        {row.nurseName, row.patientId, row.time.toString(ObservationTimeFormat), row.observation});
}

QString observationTimeText(const NurseObservation &row)
{
    // A time that did not parse is shown exactly as it was stored.
    if (!row.time.isValid())
        return row.storedTime;
    return platform::shortDate(row.time.date()) + QLatin1Char(' ') +
           platform::longTime(row.time.time());
}

QStringList observationTimeParts(const NurseObservation &row)
{
    if (!row.time.isValid())
        return {row.storedTime};
    return {platform::shortDate(row.time.date()), platform::longTime(row.time.time())};
}

} // namespace recordstables
