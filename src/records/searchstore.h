#pragma once

#include "services/database.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

// Reads generalinfo for the search window, through the indexes of migration 2 alone: each query
// reads one index (the indexes hold the four columns the list shows) and lists its rows in that
// index's order.
namespace recordstables {

enum class PatientColumn { Number, FirstName, LastName, BirthDate, EntryDate };

struct PatientQuery
{
    QString sql;
    QVariantList binds;
};

// Patients whose number equals number (qint64, or a double that no number equals).
PatientQuery patientsByNumber(const QVariant &number);
// Patients whose first or last name lies in a range compared as NOCASE does: from <= name < to
// (no upper end for an empty to), or name = from when exact.
PatientQuery patientsByName(PatientColumn column, const QString &from, const QString &to,
                            bool exact);
// Patients whose date of birth or of entry falls on date (a stored time of day is allowed).
PatientQuery patientsOnDate(PatientColumn column, const QDate &date);
// Every patient, in the order of the column.
PatientQuery allPatients(PatientColumn column);

// A patient number as a row holds it. Another program may have stored something that is no
// whole number (NULL, a fraction, text): it is shown as stored, and no window can open it.
struct PatientNumber
{
    // The number the windows open: a stored whole number (also one stored as a real).
    std::optional<qint64> whole;
    // Otherwise the value as stored: a real in plain decimal, text or a blob as its bytes,
    // nothing for NULL.
    QByteArrayView stored;
};
// The number in column of a row; decimal holds the plain decimal form of a real.
PatientNumber patientNumber(const db::RowView &row, int column, QByteArray &decimal);

// Runs a query and hands each row to visit(const PatientNumber &number, QByteArrayView first,
// QByteArrayView middle, QByteArrayView last), the names straight from the statement (UTF-8,
// valid only during the call). Throws RuntimeError; the rows visited stay visited.
template <class Visit> void eachPatient(const PatientQuery &query, Visit &&visit)
{
    QByteArray decimal;
    db::live().read(query.sql, query.binds, [&](const db::RowView &r) {
        if (const std::optional<qint64> whole = r.storedInteger(0))
            visit(PatientNumber{whole, {}}, r.utf8(1), r.utf8(2), r.utf8(3));
        else
            visit(patientNumber(r, 0, decimal), r.utf8(1), r.utf8(2), r.utf8(3));
        return true;
    });
}

} // namespace recordstables
