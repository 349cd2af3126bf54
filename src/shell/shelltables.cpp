/*
 * Gathers what the shell shows from the live database: a practice summary, the audit log as rows,
 * and a reset of that log. Each function reads or writes on its own, with no shared state.
 */
#include "shell/shelltables.h"

#include "records/generalstore.h"
#include "reference/referencetables.h"
#include "services/database.h"
#include "services/mainmodule.h"

namespace shelltables {

PracticeSummary readPracticeSummary(int latest)
{
    PracticeSummary out;
    out.patients = recordstables::patientCount();
    out.latest = recordstables::latestPatientNames(latest);
    // The staff fields and haveProfile are set only when the clinic staff read returns a value;
    // otherwise haveProfile stays false and the texts stay empty.
    if (const auto staff = referencetables::readClinicStaff()) {
        out.haveProfile = true;
        out.nurses = staff->nurses;
        out.otherStaff = staff->otherStaff;
        out.beds = staff->beds;
    }
    return out;
}

AuditLog readAuditLog()
{
    AuditLog out;
    out.columns = db::live().columns(QStringLiteral("log_viewer"));
    for (const auto &r :
         db::live().select(QStringLiteral("SELECT * FROM log_viewer ORDER BY rowid")))
        out.rows.append(QList<QVariant>(r.begin(), r.end()));
    return out;
}

void resetAuditLog(const QString &user)
{
    // The delete and the new "Logfile deleted" row are committed together, so the log never ends
    // up empty without that row.
    db::Transaction t(db::live());
    db::live().exec(QStringLiteral("DELETE FROM log_viewer"));
    mainmodule::AppendAuditRow(user, QStringLiteral("Logfile deleted"));
    t.commit();
}

} // namespace shelltables
