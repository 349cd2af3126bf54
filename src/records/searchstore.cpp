/*
 * Builds the patient search queries as SQL text plus the values to bind, always starting from the
 * same four list columns and appending a filter and an ordering. User input only ever travels as
 * bound values, never in the text. patientNumber turns a fetched number cell into an integer or
 * text for comparison.
 */
#include "records/searchstore.h"

#include <QLocale>
#include <cmath>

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
    // Fallback for an enum value no case names.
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
    // exact compares from for case-insensitive equality.
    if (exact)
        return {ListColumns + QStringLiteral(" WHERE ") + name +
                    QStringLiteral(" = ? COLLATE NOCASE") + orderBy(column),
                {from}};
    // An empty to leaves the range open: every name at or after from.
    if (to.isEmpty())
        return {ListColumns + QStringLiteral(" WHERE ") + name +
                    QStringLiteral(" >= ? COLLATE NOCASE") + orderBy(column),
                {from}};
    // Both bounds given: from is included, to is excluded.
    return {ListColumns + QStringLiteral(" WHERE ") + name +
                QStringLiteral(" >= ? COLLATE NOCASE AND ") + name +
                QStringLiteral(" < ? COLLATE NOCASE") + orderBy(column),
            {from, to}};
}

PatientQuery patientsOnDate(PatientColumn column, const QDate &date)
{
    const QString name = columnName(column);
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // The next day's date closes the range, so stored text that begins with the chosen date, with
    // or without a time after it, matches.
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
    case db::RowView::Type::Real: {
        // A real with a fraction, or one too large for qint64, cannot be an integer key and is
        // kept as decimal text instead.
        const double v = row.real(column);
        // A whole number stored as a real is the same number to the database's comparisons.
        if (std::floor(v) == v && std::fabs(v) < 9.2e18)
            return {qint64(v), {}};
        decimal = QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
        return {std::nullopt, decimal};
    }
    case db::RowView::Type::Text:
    case db::RowView::Type::Blob:
        // Text and blob cells go out as their UTF-8 bytes with no integer.
        return {std::nullopt, row.utf8(column)};
    case db::RowView::Type::Null:
        break;
    }
    // A Null cell yields an empty result.
    return {};
}

} // namespace recordstables
