/*
 * Reads and writes the patient tables for other subsystems: counts and names from generalinfo,
 * nurse observations stored as fixed-form time text and parsed back, and the first chart row's
 * medication section. It also builds the patient search SQL with its bound values, putting only
 * fixed column names into the text, and reads a patient number from a fetched row.
 */
#include "records/recordstables.h"

#include "services/database.h"

#include <QLocale>
#include <cmath>

namespace recordstables {

int patientCount()
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM generalinfo")).toInt();
}

QStringList latestPatientNames(int count)
{
    // The last rows in stored order are the patients added most recently.
    const auto rows = db::select(QStringLiteral("SELECT firstname, middlename, lastname"
                                                " FROM generalinfo ORDER BY rowid DESC LIMIT ?"),
                                 {count});
    QStringList out;
    // Parts are joined with single blanks even when empty, so a missing middle name leaves two
    // blanks.
    for (const auto &r : rows)
        out.append(r[0].toString() + QLatin1Char(' ') + r[1].toString() + QLatin1Char(' ') +
                   r[2].toString());
    return out;
}

} // namespace recordstables

// ---- Nurse observations and the nurse's view of the chart ----

#include "platform/program.h"

namespace recordstables {
namespace {
// appendNurseObservation writes this form and parseObservationTime reads it by position; the two
// must stay in step.
const QString ObservationTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// "yyyy-MM-dd HH:mm:ss" read by position: a chart of thousands of rows opens without the
// general parser's cost. Anything else gives an invalid time.
QDateTime parseObservationTime(const QString &t)
{
    if (t.size() != 19 || t.at(4) != u'-' || t.at(7) != u'-' || t.at(10) != u' ' ||
        t.at(13) != u':' || t.at(16) != u':')
        return {};
    // Reads len digits starting at position at; a non-digit gives -1, which makes the QDate or
    // QTime invalid instead of failing, so the row falls back to its stored text.
    const auto num = [&t](int at, int len) {
        int v = 0;
        for (int i = at; i < at + len; ++i) {
            const char16_t c = t.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2));
    // Out-of-range parts, such as a thirteenth month or hour 25, also end here.
    if (!date.isValid() || !time.isValid())
        return {};
    // A wall-clock time as written: no conversion through the local zone (slow for thousands of
    // rows, and it would move a time in a daylight-saving gap).
    return QDateTime(date, time, Qt::UTC);
}
} // namespace

QStringList nurseObservationColumns()
{
    return db::columns(QStringLiteral("nurse_observation"));
}

QVector<NurseObservation> nurseObservations(qint64 patientId)
{
    QVector<NurseObservation> out;
    // Rows come in rowid order; each keeps its stored text beside the parsed time, which is
    // invalid when the text is not in ObservationTimeFormat.
    db::each(QStringLiteral("SELECT nursename, patient_id, observationtime, observation"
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
    // Only the parsed time is written; storedTime is not used, and an invalid time formats as an
    // empty string.
    db::exec(
        QStringLiteral("INSERT INTO nurse_observation"
                       " (nursename, patient_id, observationtime, observation)"
                       " VALUES (?, ?, ?, ?)"),
        {row.nurseName, row.patientId, row.time.toString(ObservationTimeFormat), row.observation});
}

QString firstMedicationSection(qint64 patientId)
{
    // chartid is matched against the patient number; with several chart rows the earliest stored
    // one wins.
    return db::scalar(QStringLiteral("SELECT medicationprescription FROM clinicalinfo"
                                     " WHERE chartid = ? ORDER BY rowid LIMIT 1"),
                      {patientId})
        .toString();
}

QString patientName(qint64 patientId)
{
    const auto rows = db::select(QStringLiteral("SELECT firstname, middlename, lastname"
                                                " FROM generalinfo WHERE patientId = ?"
                                                " ORDER BY rowid LIMIT 1"),
                                 {patientId});
    // With several rows under one number the earliest by rowid gives the name.
    if (rows.isEmpty())
        return QString();
    const auto &r = rows.first();
    return r[0].toString() + QLatin1Char(' ') + r[1].toString() + QLatin1Char(' ') +
           r[2].toString();
}

QString observationTimeText(const NurseObservation &row)
{
    if (!row.time.isValid())
        return row.storedTime;
    return platform::shortDate(row.time.date()) + QLatin1Char(' ') +
           platform::longTime(row.time.time());
}

QStringList observationTimeParts(const NurseObservation &row)
{
    // Same choice as observationTimeText, split into date and time cells, or one cell holding the
    // stored text.
    if (!row.time.isValid())
        return {row.storedTime};
    return {platform::shortDate(row.time.date()), platform::longTime(row.time.time())};
}

} // namespace recordstables

// ---- Patient search ----

namespace recordstables {

namespace {
const QString ListColumns = QStringLiteral("SELECT patientId, firstname, middlename, lastname"
                                           " FROM generalinfo");

// Only the program's own column names reach the SQL text.
QString columnName(PatientColumn column)
{
    switch (column) {
    case PatientColumn::Number:
        return QStringLiteral("patientId");
    case PatientColumn::FirstName:
        return QStringLiteral("firstname");
    case PatientColumn::LastName:
        return QStringLiteral("lastname");
    case PatientColumn::BirthDate:
        return QStringLiteral("dateofbirth");
    case PatientColumn::EntryDate:
        return QStringLiteral("dateandtime");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("patientId");
}

// Every order ends on patientId so equal names or dates keep a fixed order; names sort
// case-insensitively to match their NOCASE filters.
QString orderBy(PatientColumn column)
{
    switch (column) {
    case PatientColumn::Number:
        return QStringLiteral(" ORDER BY patientId");
    case PatientColumn::FirstName:
    case PatientColumn::LastName:
        return QStringLiteral(" ORDER BY ") + columnName(column) +
               QStringLiteral(" COLLATE NOCASE, patientId");
    case PatientColumn::BirthDate:
    case PatientColumn::EntryDate:
        return QStringLiteral(" ORDER BY ") + columnName(column) + QStringLiteral(", patientId");
    }
    return QString();
}
} // namespace

PatientQuery patientsByNumber(const QVariant &number)
{
    return {ListColumns + QStringLiteral(" WHERE patientId = ?") + orderBy(PatientColumn::Number),
            {number}};
}

PatientQuery patientsByName(PatientColumn column, const QString &from, const QString &to,
                            bool exact)
{
    const QString name = columnName(column);
    // Otherwise from opens the range and a non-empty to closes it exclusively: from "a" to "b"
    // takes "Adams" and "alder" but not "B".
    if (exact)
        return {ListColumns + QStringLiteral(" WHERE ") + name +
                    QStringLiteral(" = ? COLLATE NOCASE") + orderBy(column),
                {from}};
    if (to.isEmpty())
        return {ListColumns + QStringLiteral(" WHERE ") + name +
                    QStringLiteral(" >= ? COLLATE NOCASE") + orderBy(column),
                {from}};
    return {ListColumns + QStringLiteral(" WHERE ") + name +
                QStringLiteral(" >= ? COLLATE NOCASE AND ") + name +
                QStringLiteral(" < ? COLLATE NOCASE") + orderBy(column),
            {from, to}};
}

PatientQuery patientsOnDate(PatientColumn column, const QDate &date)
{
    const QString name = columnName(column);
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // A half-open text range over one day: a value holding that day followed by a time sorts after
    // the bare date and before the next day's date, so it matches.
    return {ListColumns + QStringLiteral(" WHERE ") + name + QStringLiteral(" >= ? AND ") + name +
                QStringLiteral(" < ?") + orderBy(column),
            {date.toString(iso), date.addDays(1).toString(iso)}};
}

PatientQuery allPatients(PatientColumn column)
{
    return {ListColumns + orderBy(column), {}};
}

PatientNumber patientNumber(const db::RowView &row, int column, QByteArray &decimal)
{
    switch (row.type(column)) {
    case db::RowView::Type::Integer:
        return {row.integer(column), {}};
    // 42.0 becomes 42; the bound stays under the qint64 limit so the cast cannot overflow. 42.5 or
    // a larger value becomes its shortest round-trip decimal text in the caller's buffer.
    case db::RowView::Type::Real: {
        const double v = row.real(column);
        // A whole number stored as a real is the same number to the database's comparisons.
        if (std::floor(v) == v && std::fabs(v) < 9.2e18)
            return {qint64(v), {}};
        decimal = QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
        return {std::nullopt, decimal};
    }
    case db::RowView::Type::Text:
    case db::RowView::Type::Blob:
        return {std::nullopt, row.utf8(column)};
    case db::RowView::Type::Null:
        // Null gives neither an integer nor text.
        break;
    }
    return {};
}

} // namespace recordstables
