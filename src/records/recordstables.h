#pragma once

#include <QStringList>

// The patient tables, as other subsystems read them.
namespace recordstables {

int patientCount();
// The names of the most recently added patients, newest first, as "first middle last".
QStringList latestPatientNames(int count);

} // namespace recordstables

// ---- Nurse observations and the nurse's view of the chart ----

#include <QDateTime>
#include <QVector>

namespace recordstables {

// One row of nurse_observation.
struct NurseObservation
{
    QString nurseName;
    qint64 patientId = 0;
    QDateTime time;
    // The time as stored, shown as it is when it is not in the program's form.
    QString storedTime;
    QString observation;
};

// The column names of nurse_observation, in order (the nurse chart's header row).
QStringList nurseObservationColumns();
// A patient's observations in the order they were saved. Throws RuntimeError.
QVector<NurseObservation> nurseObservations(qint64 patientId);
// Appends one observation. Throws RuntimeError; nothing is stored then.
void appendNurseObservation(const NurseObservation &row);
// The medication and prescription section of the patient's first chart row; empty without one.
// Throws RuntimeError.
QString firstMedicationSection(qint64 patientId);
// "first middle last" of the patient's general row; empty without one. Throws RuntimeError.
QString patientName(qint64 patientId);
// An observation's time as the grids show it: the short date, a blank, the long time.
QString observationTimeText(const QDateTime &time);
QString observationTimeText(const NurseObservation &row);

} // namespace recordstables
