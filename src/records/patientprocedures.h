#pragma once

#include <QString>

class QWidget;

// The procedures the patient windows share.
namespace patientprocedures {

// Empties the record book's general tab for a new entry; the proposed number, the age, the
// combos and the photo stay.
void ClearRecordBook();

// A report request from a Print button or print icon: closes an open preview, refuses while
// the clinic or the physician profile is missing, names the report kind (when given) and the
// requesting window in the session, and shows the preview for that window.
void RequestReport(QWidget *from, const QString &source, const QString &kind = QString());

} // namespace patientprocedures
