#include "shell/mdifrmzevra.h"

#include "shell/session.h"

// The idle tick: counts idle ticks up to the limit.
void mdifrmzevra::tmrtimeout_Timer()
{
    Session &s = session();
    if (s.IdleCount < s.IdleLimit)
        ++s.IdleCount;
}
