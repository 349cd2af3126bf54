#pragma once

#include <QString>
#include <optional>

// The two profile rows that make every report's letterhead. Reports read nothing else from the
// database.
namespace reportstables {

struct ClinicProfile
{
    QString clinicname, address, phone1, phone2, email, fax;
};

struct PhysicianProfile
{
    QString physicianname, address, phoneoffice, mob, email, fax, qualification, specialization;
};

// The first row of each table; nothing when the table is empty. Throws RuntimeError when the
// database cannot be read. A null column gives empty text.
std::optional<ClinicProfile> readClinicProfile();
std::optional<PhysicianProfile> readPhysicianProfile();

} // namespace reportstables
