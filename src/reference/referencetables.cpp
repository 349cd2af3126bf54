#include "reference/referencetables.h"

#include "services/database.h"

namespace referencetables {

std::optional<ClinicStaff> readClinicStaff()
{
    const auto rows = db::select(QStringLiteral(
        "SELECT nurses, otherstaff, beds FROM clinical_profile ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const auto &r = rows.first();
    return ClinicStaff{r[0].toString(), r[1].toString(), r[2].toString()};
}

} // namespace referencetables
