/*
 * Reads and writes the practice's single-row reference tables (the physician and clinic profiles
 * and the chart configuration) and the insurance list, all through the live database connection.
 * Each profile is moved as a list of column texts in the table's own column order: reads take the
 * lowest-rowid row and writes update that same row, falling back to an insert when no row is
 * there. Texts are read with null kept apart from empty and written with null turned into the
 * empty text, so stored columns never become NULL. Times are stored as "HH:mm:ss" texts and read
 * back from several forms.
 */
#include "reference/referencetables.h"

#include "services/database.h"
#include "services/runtimeerror.h"

#include <QDateTime>

namespace referencetables {
namespace {

const char *const PhysicianTable = "physician_profile";
const char *const ClinicTable = "clinical_profile";

// A null column gives a null QString rather than an empty one, so callers can tell a missing value
// from an empty text.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// A text column gets the empty text, never null, for an empty box.
QVariant stored(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

// Pads or cuts the row to exactly columns entries: with columns 5 and a 3-column row, entries 4
// and 5 are null strings; extra table columns are dropped.
std::optional<QStringList> readFirstRow(const char *table, int columns)
{
    const auto rows = db::live().select(
        QStringLiteral("SELECT * FROM %1 ORDER BY rowid LIMIT 1").arg(QLatin1String(table)));
    if (rows.isEmpty())
        return std::nullopt;
    QStringList out;
    for (int i = 0; i < columns; ++i)
        out.append(i < rows.first().size() ? text(rows.first().at(i)) : QString());
    return out;
}

// One value is bound per table column, by position, so values must follow the table's column
// order; missing trailing values are written as empty text.
void writeFirstRow(const char *table, const QStringList &values, bool append)
{
    const QStringList names = db::live().columns(QString::fromLatin1(table));
    QVariantList binds;
    for (int i = 0; i < names.size(); ++i)
        binds.append(stored(i < values.size() ? values.at(i) : QString()));
    const QString t = QString::fromLatin1(table);
    if (!append) {
        QStringList sets;
        for (const QString &n : names)
            sets.append(QStringLiteral("\"%1\" = ?").arg(n));
        // Targets the lowest rowid, the same row readFirstRow reads through ORDER BY rowid.
        const int changed = db::live().exec(
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = (SELECT MIN(rowid) FROM %1)")
                .arg(t, sets.join(QStringLiteral(", "))),
            binds);
        if (changed > 0)
            return;
        // The row went away since the window read it: the profile is written anew.
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks.append(QStringLiteral("?"));
    // The insert lists no column names, so it relies on binds covering every column in table
    // order.
    db::live().exec(
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t, marks.join(QStringLiteral(", "))),
        binds);
}

// True as soon as the query yields any value, that is when the table has at least one row.
bool hasRow(const char *table)
{
    return db::live()
        .scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table)))
        .isValid();
}

} // namespace

std::optional<ClinicStaff> readClinicStaff()
{
    // Columns are named here rather than taken by position, so this read does not depend on the
    // table's layout.
    const auto rows = db::live().select(QStringLiteral(
        "SELECT nurses, otherstaff, beds FROM clinical_profile ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const auto &r = rows.first();
    // toString on a null value gives an empty string, so a missing count reads as empty.
    return ClinicStaff{r[0].toString(), r[1].toString(), r[2].toString()};
}

std::optional<QStringList> readPhysicianProfile()
{
    return readFirstRow(PhysicianTable, PhysicianColumns);
}

std::optional<QStringList> readClinicProfile()
{
    return readFirstRow(ClinicTable, ClinicColumns);
}

void writePhysicianProfile(const QStringList &values, bool append)
{
    writeFirstRow(PhysicianTable, values, append);
}

void writeClinicProfile(const QStringList &values, bool append)
{
    writeFirstRow(ClinicTable, values, append);
}

bool physicianProfileExists()
{
    return hasRow(PhysicianTable);
}

bool clinicProfileExists()
{
    return hasRow(ClinicTable);
}

QString timeToStored(const QTime &time)
{
    // An invalid time is stored as midnight, "00:00:00"; 9:05 becomes "09:05:00".
    return (time.isValid() ? time : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
}

QTime timeFromStored(const QString &stored)
{
    const QString s = stored.trimmed();
    // Formats are tried in turn and the first valid parse wins: "09:05" fails both forms with
    // seconds and matches "HH:mm".
    for (const char *format : {"HH:mm:ss", "H:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(format));
        if (t.isValid())
            return t;
    }
    // Texts that carry a date as well keep only their time part.
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(format));
        if (dt.isValid())
            return dt.time();
    }
    // Text that fits no form reads as midnight, the same value an invalid time is stored as.
    return QTime(0, 0);
}

std::vector<InsuranceRow> readInsuranceRows()
{
    std::vector<InsuranceRow> out;
    db::live().read(QStringLiteral("SELECT rowid, name FROM listinsurance ORDER BY rowid"), {},
                    [&out](const db::RowView &r) {
                        out.push_back({r.integer(0), r.text(1)});
                        return true;
                    });
    return out;
}

QStringList readInsuranceNames()
{
    QStringList out;
    db::live().read(QStringLiteral("SELECT name FROM listinsurance ORDER BY rowid"), {},
                    [&out](const db::RowView &r) {
                        out.append(r.text(0));
                        return true;
                    });
    return out;
}

void addInsurance(const QString &name)
{
    db::live().exec(QStringLiteral("INSERT INTO listinsurance (name) VALUES (?)"), {stored(name)});
}

bool removeInsurance(qint64 rowid)
{
    // True only when a row with that rowid was actually deleted.
    return db::live().exec(QStringLiteral("DELETE FROM listinsurance WHERE rowid = ?"), {rowid}) >
           0;
}

QStringList defaultChartTitles()
{
    return {QStringLiteral("Chief Complaint*"),
            QStringLiteral("Past Medical History"),
            QStringLiteral("Family History"),
            QStringLiteral("Physical Examination"),
            QStringLiteral("Medication And Prescription"),
            QStringLiteral("Progress Notes And Further Visits")};
}

QStringList readChartTitles()
{
    // Only the first row counts, picked by lowest rowid as writeChartTitles updates it.
    const auto rows = db::live().select(
        QStringLiteral("SELECT section1, section2, section3, section4, section5, section6"
                       " FROM Clinical_chart_configuration ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        throw RuntimeError(err::NoCurrentRecord,
                           QStringLiteral("Clinical_chart_configuration has no row"));
    QStringList out;
    for (const QVariant &v : rows.first())
        out.append(text(v));
    return out;
}

void writeChartTitles(const QStringList &titles)
{
    QVariantList binds;
    // Pads to ChartSections titles with empty texts; titles beyond that count are ignored.
    for (int i = 0; i < ChartSections; ++i)
        binds.append(stored(i < titles.size() ? titles.at(i) : QString()));
    const int changed = db::live().exec(
        QStringLiteral("UPDATE Clinical_chart_configuration SET section1 = ?, section2 = ?,"
                       " section3 = ?, section4 = ?, section5 = ?, section6 = ?"
                       " WHERE rowid = (SELECT MIN(rowid) FROM Clinical_chart_configuration)"),
        binds);
    // No row was updated because the table is empty, so the titles go into a new row.
    if (changed == 0)
        db::live().exec(
            QStringLiteral("INSERT INTO Clinical_chart_configuration (section1, section2,"
                           " section3, section4, section5, section6)"
                           " VALUES (?, ?, ?, ?, ?, ?)"),
            binds);
}

} // namespace referencetables
