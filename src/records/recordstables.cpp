#include "records/recordstables.h"

#include "services/database.h"

namespace recordstables {

int patientCount()
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM generalinfo")).toInt();
}

QStringList latestPatientNames(int count)
{
    // The last rows in stored order are the patients added most recently.
    const auto rows = db::select(QStringLiteral("SELECT firstname, middlename, lastname"
                                                " FROM generalinfo ORDER BY rowid DESC LIMIT ?"),
                                 {count});
    QStringList out;
    for (const auto &r : rows)
        out.append(r[0].toString() + QLatin1Char(' ') + r[1].toString() + QLatin1Char(' ') +
                   r[2].toString());
    return out;
}

} // namespace recordstables
