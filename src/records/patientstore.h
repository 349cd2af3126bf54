#pragma once

#include "services/database.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// All SQL of the patient tables: the patient number, the generalinfo row by its 29 positions.
// Texts come in and go out with "\n" line breaks; the rows hold CR LF, as the files always have.
namespace patientstore {

// One generalinfo row, position by position.
struct GeneralInfo
{
    qint64 patientId = 0;      // 0
    QString firstname;         // 1
    QString middlename;        // 2
    QString lastname;          // 3
    QString city;              // 4
    QString state;             // 5
    QString zipcode;           // 6
    QString country;           // 7
    QString address;           // 8
    QString education;         // 9
    QString occupation;        // 10
    QString workphone;         // 11
    QString homephone;         // 12
    QString mobileno;          // 13
    QString fax;               // 14
    QString email;             // 15
    QString gender;            // 16
    QDate dateofbirth;         // 17
    std::optional<int> age;    // 18, no age when unknown
    QString maritalstatus;     // 19
    QString nationality;       // 20
    QString reffredto;         // 21
    QString reffredby;         // 22
    QDate dateandtime;         // 23
    QString notes;             // 24
    QString diagnosis;         // 25
    QString photofile;         // 26
    QString insurance;         // 27
    bool patientstatus = true; // 28
};

db::Row toRow(const GeneralInfo &g);
GeneralInfo fromRow(const db::Row &row);

// 1 + the largest patient number held in any patient table (generalinfo, clinicalinfo, both test
// tables, images, nurse_observation); 1 when all are empty. A deleted patient's leftover rows
// keep its number from being handed out again.
qint64 nextPatientNumber();

struct Saved
{
    qint64 patientId = 0; // the number the row was stored under
    qint64 rowId = 0;     // the row to rewrite at the next save
    QString photoFile;    // where the photo was put
};

// Stores the patient and the photo together: images/<number>.bmp and the row commit together
// or not at all.
// rowId 0 adds the patient: the number in g is claimed in one immediate transaction that checks
// it again; when another program took it meanwhile the next free number is used (see
// Saved::patientId). A rowId rewrites that row, keeping its number. Throws RuntimeError.
Saved saveGeneral(GeneralInfo g, qint64 rowId, const QImage &photo);

// The row stored under rowid, for checks and for the windows that read a patient back.
std::optional<GeneralInfo> readGeneralRow(qint64 rowId);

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

// One images row.
struct ImageRow
{
    QString patientname;
    qint64 imageId = 0;
    QDateTime taken; // imagedate and imagetime
    QString annotation;
    QString description;
    QString comment;
    QString imagefile;
    qint64 imageno = 0;
};

// The file a clinical image is saved to: images/<patient><counter><annotation>.bmp with the
// annotation made safe. A name that exists, that an images row holds or that a patient photo
// would have (digits only) gets "_2", "_3", ... so no Save replaces a file. The row ownRow (a
// rewritten image) may keep the file it names while no other row names it. Throws RuntimeError.
QString imageFileFor(qint64 patientId, qint64 counter, const QString &annotation,
                     qint64 ownRow = 0);

// Writes the picture to a free file (imageFileFor) and adds the row naming it; a row that cannot
// be stored takes its new file with it. Returns the path written. Throws RuntimeError.
QString saveImage(ImageRow row, const QImage &picture);

} // namespace patientstore

// ---- Existing-patient window: the chart and tests tabs ----

#include <QVector>

namespace patientstore {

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

// ---- Images tab of the existing-patient window ----

namespace patientstore {

// The column names of images, in order (the image list's header row).
QStringList imageColumns();
// A patient's images rows in stored order, all nine columns; the date and time as stored
// (yyyy-MM-dd, HH:mm:ss). Throws RuntimeError.
QVector<db::Row> patientImages(qint64 patientId);

// Rewrites the patient's image numbered row.imageno (the first such row), keeping that number:
// the picture goes to imageFileFor's name (its own file may be replaced), then the row. When the
// new name differs, the earlier file is removed unless another row names it. On any failure the
// row and the files stay as they were. Returns the path written, or nothing (and writes nothing)
// when the patient has no image of that number. Throws RuntimeError.
std::optional<QString> rewriteImage(ImageRow row, const QImage &picture);

} // namespace patientstore

// ---- Deleting a patient ----

namespace patientstore {

// Removes the patient's rows of generalinfo, clinicalinfo, test_performed, test_suggested, images
// and nurse_observation in one transaction. After the commit the picture files those rows named
// (the photo, the clinical images) go, through the picture store: only files inside images/ and
// only those no remaining row of any table names; a file already gone is passed over. Returns the
// files that could not be removed, for one message naming them. Throws RuntimeError
// (NoCurrentRecord when the patient has no general row); nothing is deleted then, no file either.
QStringList deletePatient(qint64 patientId);

} // namespace patientstore

// ---- Existing patients: the patient window's row ----

namespace patientstore {

struct StoredPatient
{
    qint64 rowId = 0;
    GeneralInfo row;
};

// The first generalinfo row in stored order that holds the number; nothing when none does.
// Throws RuntimeError.
std::optional<StoredPatient> readPatient(qint64 patientId);

} // namespace patientstore
