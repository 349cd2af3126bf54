#pragma once

#include "services/database.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Owns clinicalinfo, test_performed and test_suggested: the chart and tests tabs of the patient
// windows, and the chart as the nurse windows read it.
// Texts come in and go out with "\n" line breaks; the rows hold CR LF, as the files always have.
namespace patientstore {

// One clinicalinfo row. The sections in their column order: chief complaint, family history,
// medication and prescription, past medical history, physical examination, progress notes.
struct ChartRow
{
    QString patientname;
    qint64 chartid = 0;
    QDateTime opened; // chartdate and charttime
    QStringList sections;
};

// Adds the chart row (rowId 0) or rewrites the row rowId; returns the row's id. Throws
// RuntimeError.
qint64 saveChart(const ChartRow &chart, qint64 rowId);

// Adds one test_performed row: Test_Report_ID, testdate, testname, testdescription, testresult,
// testcenter. Throws RuntimeError.
void addTestPerformed(qint64 testId, const QDate &date, const QString &name,
                      const QString &description, const QString &result, const QString &centre);
// Adds one test_suggested row. Throws RuntimeError.
void addTestSuggested(qint64 testId, const QDate &date, const QString &name,
                      const QString &description);

// The patient's chart row as the chart tab shows it; sections in column order.
struct StoredChart
{
    qint64 rowId = 0;
    QString patientname;
    qint64 chartid = 0;
    QStringList sections;
};

// The first clinicalinfo row of the patient; none without one. Throws RuntimeError.
std::optional<StoredChart> readChart(qint64 chartId);

// Stores the chart as the patient's one row: rewrites the first row of its chartid, or adds
// one when there is none. Returns the row's id. Throws RuntimeError.
qint64 saveChartOf(const ChartRow &chart);

// A patient's rows of a test table as its grid shows them: the table's column names, then each
// row's values with its rowid (dates in the table's form).
struct TestRows
{
    QStringList columns;
    QVector<db::Row> rows;
    QVector<qint64> rowIds;
};
TestRows testsPerformed(qint64 patientId);
TestRows testsSuggested(qint64 patientId);

// Adds one test_suggested row and returns its rowid. Throws RuntimeError.
qint64 suggestTest(qint64 testId, const QDate &date, const QString &name,
                   const QString &description);

// Records the result of the suggestion stored under suggestionRowId: the test_performed row is
// added and the suggestion deleted in one transaction. False, with nothing changed, when that
// suggestion is no longer stored. Throws RuntimeError.
bool recordSuggestedResult(qint64 suggestionRowId, qint64 testId, const QDate &date,
                           const QString &name, const QString &description, const QString &result,
                           const QString &centre);

} // namespace patientstore

namespace recordstables {

// The medication and prescription section of the patient's first chart row; empty without one.
// Throws RuntimeError.
QString firstMedicationSection(qint64 patientId);

} // namespace recordstables
