/*
 * Reads and writes a patient's chart in clinicalinfo and the patient's rows in test_performed and
 * test_suggested, all through db::live(). Texts pass through stored() on the way in and shown() on
 * the way out. A patient's chart is the lowest-rowid clinicalinfo row with that chartid, which
 * readChart, saveChartOf and firstMedicationSection all pick with the same ORDER BY rowid LIMIT 1.
 * Steps that must hold together (finding and rewriting the chart row, adding a suggestion and
 * reading its rowid, deleting a suggestion and adding its result) run in one db::Transaction that
 * is committed only at its end.
 */
#include "records/chartstore.h"

#include "records/storeforms.h"
#include "services/runtimeerror.h"

namespace patientstore {

using namespace forms;

qint64 saveChart(const ChartRow &chart, qint64 rowId)
{
    // The binds follow the column lists of both statements below: name, chartid, then the date and
    // the time taken from opened, then the six sections. The UPDATE appends rowId last, for its
    // WHERE.
    QVariantList binds = {stored(chart.patientname), chart.chartid, isoDate(chart.opened),
                          isoTime(chart.opened)};
    // value(i) gives an empty string past the list's end, so a chart with fewer than six sections
    // still binds all ten columns.
    for (int i = 0; i < 6; ++i)
        binds.append(stored(chart.sections.value(i)));
    if (rowId == 0) {
        db::live().exec(
            QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chartdate, "
                           "charttime, chiefcomplaint, familyhistory, medicationprescription, "
                           "pastmedicalhistory, physicalexamination, progressnotes)"
                           " VALUES (?,?,?,?,?,?,?,?,?,?)"),
            binds);
        // This is read straight after the insert, so it gives the new row's id.
        return db::live().scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }
    binds.append(rowId);
    const int changed = db::live().exec(
        QStringLiteral("UPDATE clinicalinfo SET patientname = ?, chartid = ?, chartdate = ?,"
                       " charttime = ?, chiefcomplaint = ?, familyhistory = ?,"
                       " medicationprescription = ?, pastmedicalhistory = ?,"
                       " physicalexamination = ?, progressnotes = ? WHERE rowid = ?"),
        binds);
    // Zero changed rows means no row has rowId. The caller then gets NoCurrentRecord instead of a
    // save that went nowhere.
    if (changed != 1)
        throw RuntimeError(err::NoCurrentRecord, QStringLiteral("the chart's row is gone"));
    return rowId;
}

void addTestPerformed(qint64 testId, const QDate &date, const QString &name,
                      const QString &description, const QString &result, const QString &centre)
{
    db::live().exec(
        QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                       " testdescription, testresult, testcenter) VALUES (?,?,?,?,?,?)"),
        {testId, storedDate(date), stored(name), stored(description), stored(result),
         stored(centre)});
}

void addTestSuggested(qint64 testId, const QDate &date, const QString &name,
                      const QString &description)
{
    db::live().exec(QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testdate, testname,"
                                   " testdescription) VALUES (?,?,?,?)"),
                    {testId, storedDate(date), stored(name), stored(description)});
}

std::optional<StoredChart> readChart(qint64 chartId)
{
    const auto rows = db::live().select(
        QStringLiteral("SELECT rowid, patientname, chartid, chiefcomplaint, familyhistory,"
                       " medicationprescription, pastmedicalhistory, physicalexamination,"
                       " progressnotes FROM clinicalinfo WHERE chartid = ? ORDER BY rowid LIMIT 1"),
        {chartId});
    // A chart id with no row gives nullopt, not an empty chart.
    if (rows.isEmpty())
        return std::nullopt;
    const db::Row &r = rows.first();
    StoredChart c;
    // Column 0 is the rowid, which the caller can pass back to saveChart to rewrite this row.
    c.rowId = r[0].toLongLong();
    c.patientname = shown(r[1]);
    c.chartid = r[2].toLongLong();
    // A section stored without a value shows empty.
    for (int i = 3; i < 9; ++i)
        c.sections.append(shown(r[i]));
    return c;
}

qint64 saveChartOf(const ChartRow &chart)
{
    // Under the write lock: two windows saving the same patient's first chart add one row.
    db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
    // This is the same pick as readChart's. With no row the QVariant is invalid and becomes rowId
    // 0, so saveChart inserts.
    const QVariant first = db::live().scalar(
        QStringLiteral("SELECT rowid FROM clinicalinfo WHERE chartid = ? ORDER BY rowid LIMIT 1"),
        {chart.chartid});
    const qint64 row = saveChart(chart, first.isValid() ? first.toLongLong() : 0);
    // This is reached only when saveChart returns; if it throws, the transaction is left
    // uncommitted.
    t.commit();
    return row;
}

namespace {
TestRows testRows(const QString &table, const QString &columns, qint64 patientId)
{
    TestRows out;
    // The column names come from the table itself, read apart from the query below.
    out.columns = db::live().columns(table);
    db::live().each(
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE Test_Report_ID = ? ORDER BY rowid")
            .arg(columns, table),
        {patientId}, [&out](const db::Row &r) {
            // The rowid goes to rowIds, not into the values, so rows[i] and rowIds[i] describe the
            // same row.
            out.rowIds.append(r[0].toLongLong());
            db::Row values;
            for (int c = 1; c < r.size(); ++c)
                values.append(r[c].typeId() == QMetaType::QString ? QVariant(shown(r[c])) : r[c]);
            out.rows.append(values);
        });
    return out;
}
} // namespace

TestRows testsPerformed(qint64 patientId)
{
    return testRows(QStringLiteral("test_performed"),
                    QStringLiteral("Test_Report_ID, testdate, testname, testdescription,"
                                   " testresult, testcenter"),
                    patientId);
}

TestRows testsSuggested(qint64 patientId)
{
    return testRows(QStringLiteral("test_suggested"),
                    QStringLiteral("Test_Report_ID, testdate, testname, testdescription"),
                    patientId);
}

qint64 suggestTest(qint64 testId, const QDate &date, const QString &name,
                   const QString &description)
{
    db::Transaction t(db::live());
    addTestSuggested(testId, date, name, description);
    // This is read inside the transaction, right after the insert and before the commit.
    const qint64 row = db::live().scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    t.commit();
    return row;
}

bool recordSuggestedResult(qint64 suggestionRowId, qint64 testId, const QDate &date,
                           const QString &name, const QString &description, const QString &result,
                           const QString &centre)
{
    db::Transaction t(db::live());
    // The patient number guards against a rowid that another patient's row took over.
    const int gone = db::live().exec(
        QStringLiteral("DELETE FROM test_suggested WHERE rowid = ? AND Test_Report_ID = ?"),
        {suggestionRowId, testId});
    // If no suggestion matched (already recorded, deleted, or another patient's), nothing was
    // deleted and the transaction is left uncommitted, so no performed row is added.
    if (gone != 1)
        return false;
    // The result is added only after the suggestion is really removed, so recording the same
    // suggestion twice adds one performed row.
    addTestPerformed(testId, date, name, description, result, centre);
    t.commit();
    return true;
}

} // namespace patientstore

namespace recordstables {

QString firstMedicationSection(qint64 patientId)
{
    // This is the same row readChart picks. With no row the scalar is invalid, and toString gives
    // an empty string.
    return db::live()
        .scalar(QStringLiteral("SELECT medicationprescription FROM clinicalinfo"
                               " WHERE chartid = ? ORDER BY rowid LIMIT 1"),
                {patientId})
        .toString();
}

} // namespace recordstables
