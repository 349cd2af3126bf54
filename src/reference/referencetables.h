#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The practice's reference tables, as other subsystems read them.
namespace referencetables {

// The clinic's staff and bed numbers from the first clinic-profile row.
struct ClinicStaff
{
    QString nurses;
    QString otherStaff;
    QString beds;
};
std::optional<ClinicStaff> readClinicStaff();

// Whether the clinic and the physician profile have their row (every report's letterhead).
bool hasClinicProfile();
bool hasPhysicianProfile();

// The six chart section titles of the first configuration row, in column order; throws
// RuntimeError (NoCurrentRecord) when the table has no row.
QStringList chartTitles();

// The insurance companies in stored order.
QStringList insuranceNames();

} // namespace referencetables
