#include "records/recordstables.h"

#include "services/database.h"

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
    for (const auto &r : rows)
        out.append(r[0].toString() + QLatin1Char(' ') + r[1].toString() + QLatin1Char(' ') +
                   r[2].toString());
    return out;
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
    return QStringLiteral("patientId");
}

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
    return {ListColumns + QStringLiteral(" WHERE ") + name + QStringLiteral(" >= ? AND ") + name +
                QStringLiteral(" < ?") + orderBy(column),
            {date.toString(iso), date.addDays(1).toString(iso)}};
}

PatientQuery allPatients(PatientColumn column)
{
    return {ListColumns + orderBy(column), {}};
}

void eachPatient(const PatientQuery &query, const PatientVisit &visit)
{
    db::each(query.sql, query.binds, [&visit](const db::Row &r) {
        visit(r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString());
    });
}

} // namespace recordstables
