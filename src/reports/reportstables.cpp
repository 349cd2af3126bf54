/*
 * Reads the first row of each profile table for the letterhead. The aggregate initializers take
 * the columns in SELECT order, which matches the struct fields' declared order.
 */
#include "reports/reportstables.h"

#include "services/database.h"

namespace reportstables {

std::optional<ClinicProfile> readClinicProfile()
{
    // ORDER BY rowid with LIMIT 1 picks the earliest-stored row, even when the table has several.
    const auto rows = db::live().select(
        QStringLiteral("SELECT clinicname, address, phone1, phone2, email, fax FROM "
                       "clinical_profile ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const db::Row &r = rows.first();
    // Column positions follow the SELECT list: clinicname, address, phone1, phone2, email, fax.
    // Reordering either list breaks the mapping.
    return ClinicProfile{r[0].toString(), r[1].toString(), r[2].toString(),
                         r[3].toString(), r[4].toString(), r[5].toString()};
}

std::optional<PhysicianProfile> readPhysicianProfile()
{
    const auto rows = db::live().select(QStringLiteral(
        "SELECT physicianname, address, phoneoffice, mob, email, fax, qualification, "
        "specialization FROM physician_profile ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const db::Row &r = rows.first();
    return PhysicianProfile{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                            r[4].toString(), r[5].toString(), r[6].toString(), r[7].toString()};
}

} // namespace reportstables
