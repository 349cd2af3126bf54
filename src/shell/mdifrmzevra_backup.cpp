#include "shell/mdifrmzevra.h"

#include "platform/forms.h"
#include "services/session.h"
#include "shell/backupmessage.h"
#include "shell/frmbackup.h"

// The backup reminder tick: counts ticks up to the limit, then shows the reminder at every tick
// (bringing an open one forward) until a backup or the reminder's closing starts the count again.
void mdifrmzevra::tmrbckup_Timer()
{
    Session &s = session();
    if (s.BackupCount < s.BackupLimit)
        ++s.BackupCount;
    // No reminder while a backup is being made.
    else if (const frmbackup *running = platform::Forms::loaded<frmbackup>();
             !running || !running->isRunning())
        platform::Forms::show<backupmessage>();
}
