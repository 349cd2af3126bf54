#pragma once

#include "shell/restore.h"

// The start-up step before the database is opened. With no other copy running it takes the
// folder's lock exclusively, finishes an interrupted restore, makes the database on a first start,
// then holds the lock shared. With other copies running it only holds it shared and touches
// nothing they may own. Either way it removes the staged pictures of saves cut off by a kill.
// While another copy restores (or makes the database), `ready` is false:
// the caller asks again a little later. A folder whose lock cannot be taken at all gives
// `lockError`: the program must not run there.
namespace backup {

struct StartResult
{
    bool ready = false;
    int lockError = 0; // the system's error number when the lock file cannot be opened or locked
    StartOutcome outcome;
};
StartResult prepareStart();

} // namespace backup
