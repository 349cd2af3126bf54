#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

// The practice's reference tables: the clinic and physician profiles, the insurance companies and
// the chart section titles. All their SQL lives here; every function throws RuntimeError on a
// database failure. A profile is the table's first row (lowest rowid); a column without a value
// reads as the empty text.
namespace referencetables {

// The clinic's staff and bed numbers from the first clinic-profile row.
struct ClinicStaff
{
    QString nurses;
    QString otherStaff;
    QString beds;
};
std::optional<ClinicStaff> readClinicStaff();

// ---- Profiles, read and written by position ----

constexpr int PhysicianColumns = 12; // physician_profile: name ... notes, photofile (11)
constexpr int ClinicColumns = 19;    // clinical_profile: clinicname ... notes, logofile (18)

// Positions the windows and the letterhead use.
namespace physician {
constexpr int Name = 0, Mid = 1, Address = 2, PhoneHome = 3, PhoneOffice = 4, Mob = 5, Email = 6,
              Fax = 7, Qualification = 8, Specialization = 9, Notes = 10, PhotoFile = 11;
}
namespace clinic {
constexpr int Name = 0, Address = 1, Phone1 = 2, Phone2 = 3, Email = 4, Fax = 5, Doctors = 6,
              Facilities = 7, Beds = 8, EmergencyOpening = 9, EmergencyClosing = 10,
              NormalOpening = 11, NormalClosing = 12, Nurses = 13, NursesInfo = 14, OtherStaff = 15,
              OtherStaffInfo = 16, Notes = 17, LogoFile = 18;
}

// The first row as texts, one per column; nothing when the table has no row. The letterhead
// reads these too.
std::optional<QStringList> readPhysicianProfile();
std::optional<QStringList> readClinicProfile();

// Edits the first row, or appends one when append is set or the table has none. values holds
// one text per column (missing ones are written as empty text, never as null). Joins the
// caller's transaction when there is one.
void writePhysicianProfile(const QStringList &values, bool append);
void writeClinicProfile(const QStringList &values, bool append);

// The report request's checks.
bool physicianProfileExists();
bool clinicProfileExists();

// Clinic hours: stored as HH:mm:ss; a date-time written elsewhere is read too; no value or an
// unreadable one is midnight.
QString timeToStored(const QTime &time);
QTime timeFromStored(const QString &stored);

// ---- Insurance companies ----

struct InsuranceRow
{
    qint64 rowid = 0;
    QString name;
};
// Every row in stored order.
std::vector<InsuranceRow> readInsuranceRows();
// The names in stored order; an empty table gives an empty list.
QStringList readInsuranceNames();
// Appends name exactly as given (blanks and repeats included).
void addInsurance(const QString &name);
// Deletes that one row; true when it went.
bool removeInsurance(qint64 rowid);

// ---- Chart section titles ----

constexpr int ChartSections = 6;
// "Chief Complaint*" ... "Progress Notes And Further Visits", in section order.
QStringList defaultChartTitles();
// The six titles of the first row in section order. No row: RuntimeError err::NoCurrentRecord.
QStringList readChartTitles();
// Writes the six titles into the first row, adding the row when the table has none.
void writeChartTitles(const QStringList &titles);

} // namespace referencetables
