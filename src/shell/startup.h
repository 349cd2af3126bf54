#pragma once

#include "shell/restore.h"

// The start-up step before the database is opened. With no other copy running it takes the
// folder's lock exclusively, finishes an interrupted restore, then holds the lock shared. With
// other copies running it only holds it shared and touches nothing they may own. While another
// copy restores, `ready` is false: the caller asks again a little later.
namespace backup {

struct StartResult
{
    bool ready = false;
    StartOutcome outcome;
};
StartResult prepareStart();

} // namespace backup
