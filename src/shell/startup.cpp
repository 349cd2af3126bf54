#include "shell/startup.h"

#include "services/folderlock.h"

namespace backup {

StartResult prepareStart()
{
    StartResult out;
    folderlock::Lock &lock = folderlock::process();
    switch (lock.tryExclusive()) {
    case folderlock::Result::Taken:
        // Alone on the folder: whatever a restore left is this copy's to finish.
        out.outcome = finishInterruptedRestore();
        lock.tryShared();
        out.ready = true;
        break;
    case folderlock::Result::Unavailable:
        // A folder where the lock file cannot be made cannot be written either; the database
        // reports that when it is opened.
        qWarning("no lock on the program folder: %s", qPrintable(lock.error()));
        out.ready = true;
        break;
    case folderlock::Result::Busy:
        // Other copies run: their restore files are not ours. Only a restore holds it alone.
        out.ready = lock.tryShared() == folderlock::Result::Taken;
        break;
    }
    return out;
}

} // namespace backup
