#include "reference/referencetables.h"

#include "services/database.h"
#include "services/runtimeerror.h"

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

bool hasClinicProfile()
{
    return db::scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM clinical_profile)")).toBool();
}

bool hasPhysicianProfile()
{
    return db::scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM physician_profile)")).toBool();
}

QStringList chartTitles()
{
    const auto rows = db::select(
        QStringLiteral("SELECT section1, section2, section3, section4, section5, section6"
                       " FROM Clinical_chart_configuration ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        throw RuntimeError(err::NoCurrentRecord, QStringLiteral("no chart titles"));
    QStringList out;
    for (const QVariant &v : rows.first())
        out.append(v.toString());
    return out;
}

QStringList insuranceNames()
{
    QStringList out;
    for (const auto &r :
         db::select(QStringLiteral("SELECT name FROM listinsurance ORDER BY rowid")))
        out.append(r[0].toString());
    return out;
}

} // namespace referencetables
