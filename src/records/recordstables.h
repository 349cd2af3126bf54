#pragma once

#include <QStringList>

// The patient tables, as other subsystems read them.
namespace recordstables {

int patientCount();
// The names of the most recently added patients, newest first, as "first middle last".
QStringList latestPatientNames(int count);

} // namespace recordstables
