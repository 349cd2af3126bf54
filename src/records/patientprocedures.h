#pragma once

#include "records/generalstore.h"
#include "services/shellservices.h"

#include <QString>
#include <optional>

class QWidget;

// The procedures the patient windows share.
namespace patientprocedures {

// A patient chosen in the search list: the number, and the general row the chosen list row is
// where more than one patient holds the number (0 otherwise: the number's one row).
struct ChosenPatient
{
    qint64 patientId = 0;
    qint64 rowId = 0;
};

// What a window does with a number more than one patient holds. The patient window opens the
// chosen row's own general information, read only, and nothing kept under the number; the
// windows that keep a patient's records under the number alone open none.
enum class SharedNumber { OwnRowOnly, Refused };

// The patient a list row names, for a window to open. Nothing, once the user is told why, when
// the row's number is none the windows open ("No data available"), or when more than one patient
// holds it and the window keeps its records under the number alone or the row cannot be told
// from another of the same number and names. Patient 0 (no row) is passed on, for OpenPatient.
std::optional<ChosenPatient> choose(const services::ListedPatient &row, SharedNumber shared);
// The same for the search list's selected row; "No Patient Selected" when none is selected.
std::optional<ChosenPatient> SelectedPatient(SharedNumber shared);

// What a window leaves closed when a number belongs to more than one patient.
enum class Withheld { Everything, AllButGeneral, Changes };
// True when more than one patient holds the number, once the user is told: who holds it (five
// names at most, then how many more), what is withheld, and that the records must be told apart
// before they are used. A failing read is reported and counts as true.
bool refusedAsShared(qint64 patientId, Withheld withheld);

// Empties the record book's general tab for a new entry; the proposed number, the age, the
// combos and the photo stay.
void ClearRecordBook();

// Loads the patient's stored general information into the existing-patient window and shows it,
// with the photo, the status and the name in status-bar panel 2. The row is read first: without
// one (or when it cannot be read) the failure is reported and the window is closed. A missing
// photo is reported and the empty photo shown; the rest is still filled.
// rowId names the general row where more than one patient holds the number: that row is shown,
// without the photo, and the message says what else stays closed. A number more than one
// patient holds opens nothing without it.
void OpenPatient(qint64 patientId, qint64 rowId = 0);

// The existing-patient window's general tab editable (after a granted Edit) or read-only again
// (after Save).
void UnlockPatientInfo();
void LockPatientInfo();

// A report request from a Print button or print icon: closes an open preview, refuses while
// the clinic or the physician profile is missing, names the report kind (when given) and the
// requesting window in the session, and shows the preview for that window.
void RequestReport(QWidget *from, const QString &source, const QString &kind = QString());

} // namespace patientprocedures
