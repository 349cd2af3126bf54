#pragma once

#include "records/nursestore.h"

namespace platform {
class FlexGrid;
}

// The grid of observations the two nurse windows show: four columns under one header row.
namespace nursegrid {

// How a row's time reads: on one line, or its date above its time (for a narrow grid).
enum class Time { OneLine, DateAboveTime };

// An empty grid of four columns with its header row only, read-only, named "Nurse Chart", its
// columns fitted to the rows as they come with the time read as given.
void setUp(platform::FlexGrid *grid, Time time);
// Writes one observation into row r.
void setRow(platform::FlexGrid *grid, int r, const recordstables::NurseObservation &o, Time time);
// The rows below the header: a patient's observations in the order they were saved. Throws
// RuntimeError before the grid changes.
void fill(platform::FlexGrid *grid, qint64 patientId, Time time);

} // namespace nursegrid
