#pragma once

#include "services/database.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// Owns generalinfo: the patient number, the row by its 29 positions, the patient window's row and
// the patients as other windows and subsystems read them.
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

struct StoredPatient
{
    qint64 rowId = 0;
    GeneralInfo row;
};

// The first generalinfo row in stored order that holds the number; nothing when none does.
// Throws RuntimeError.
std::optional<StoredPatient> readPatient(qint64 patientId);

// Whose a patient number is. A database another program wrote may give one number to several
// patients; nothing kept under such a number (chart, tests, images, observations, the photo of
// that number) can be told to be one patient's.
struct Holders
{
    int count = 0;     // the general rows that hold the number
    QStringList names; // the first few of them in stored order, "first middle last"
};
// Throws RuntimeError.
Holders holdersOf(qint64 patientId, int named = 5);
// The one general row holding the number under the names a list row shows them by ("first
// middle last", blanks as the list puts them); 0 when none or more than one does. Throws
// RuntimeError.
qint64 rowListedAs(qint64 patientId, const QString &names);

} // namespace patientstore

namespace recordstables {

int patientCount();
// The names of the most recently added patients, newest first, as "first middle last".
QStringList latestPatientNames(int count);
// "first middle last" of the patient's general row; empty without one. Throws RuntimeError.
QString patientName(qint64 patientId);

} // namespace recordstables
