#pragma once

#include <QString>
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

} // namespace referencetables
