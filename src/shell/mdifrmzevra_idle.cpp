#include "shell/mdifrmzevra.h"

#include "services/session.h"
#include "shell/frmtimeoutlogin.h"

// The idle tick: counts idle ticks up to the limit; the tick that finds the count there locks
// the session behind the time-out log-in and waits until that dialog has closed.
void mdifrmzevra::tmrtimeout_Timer()
{
    Session &s = session();
    if (s.IdleCount < s.IdleLimit) {
        ++s.IdleCount;
        return;
    }
    // The timer goes on ticking under the dialog; one dialog is enough.
    if (frmtimeoutlogin::locked())
        return;
    frmtimeoutlogin::lockAndAsk();
}
