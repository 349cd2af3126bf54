#pragma once

#include <QString>

class QWidget;

// The procedures the patient windows share.
namespace patientprocedures {

// Empties the record book's general tab for a new entry; the proposed number, the age, the
// combos and the photo stay.
void ClearRecordBook();

// Loads the patient's stored general information into the existing-patient window and shows it,
// with the photo, the status and the name in status-bar panel 2. The row is read first: without
// one (or when it cannot be read) the failure is reported and the window is closed. A missing
// photo is reported and the empty photo shown; the rest is still filled.
void OpenPatient(qint64 patientId);

// The existing-patient window's general tab editable (after a granted Edit) or read-only again
// (after Save).
void UnlockPatientInfo();
void LockPatientInfo();

// A report request from a Print button or print icon: closes an open preview, refuses while
// the clinic or the physician profile is missing, names the report kind (when given) and the
// requesting window in the session, and shows the preview for that window.
void RequestReport(QWidget *from, const QString &source, const QString &kind = QString());

} // namespace patientprocedures
