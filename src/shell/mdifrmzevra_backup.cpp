#include "shell/mdifrmzevra.h"

#include "shell/session.h"

// The backup reminder tick: counts ticks up to the limit.
void mdifrmzevra::tmrbckup_Timer()
{
    Session &s = session();
    if (s.BackupCount < s.BackupLimit)
        ++s.BackupCount;
}
