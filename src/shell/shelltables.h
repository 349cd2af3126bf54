#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The shell's own reads: the practice summary and the audit log as the viewer shows it.
namespace shelltables {

// What the practice summary panel shows: the patient count, the names of the most recently
// added patients (newest first, "first middle last") and the clinic's staff and bed numbers.
struct PracticeSummary
{
    int patients = 0;
    QStringList latest;
    bool haveProfile = false;
    QString nurses;
    QString otherStaff;
    QString beds;
};
PracticeSummary readPracticeSummary(int latest = 5);

// The audit log as the viewer shows it: column names and every row in stored order.
struct AuditLog
{
    QStringList columns;
    QList<QList<QVariant>> rows;
};
AuditLog readAuditLog();
// Deletes every audit row and writes the "Logfile deleted" row of user, together or not at all.
void resetAuditLog(const QString &user);

} // namespace shelltables
