#include "shell/startup.h"

#include "platform/program.h"
#include "platform/safefile.h"
#include "services/database.h"
#include "services/databasecheck.h"
#include "services/folderlock.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace backup {
namespace {

namespace sf = platform::safefile;

// A first start makes the database beside its name and renames it in, alone on the folder, so a
// copy started at the same moment never finds a file half made. A failure leaves no file: the
// log-in opens the database again and reports why.
void makeDatabase()
{
    const QString live = db::databasePath();
    if (sf::exists(live))
        return;
    const QString part = live + QStringLiteral(".new") + sf::PartSuffix;
    const auto discard = [&part] {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    };
    discard();
    try {
        {
            QFile created(part);
            if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, sf::PrivateFile))
                return;
        }
        {
            db::Connection file(part, db::Connection::Mode::ReadWrite);
            db::ensureSchema(file);
        }
        QFile written(part);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0) {
            discard();
            return;
        }
        written.close();
        if (!sf::replace(part, live)) {
            discard();
            return;
        }
        sf::syncFolder(platform::programFolder());
        // Made here: its first open needs no whole check (it holds no account yet).
        db::adoptLiveFile();
    } catch (const RuntimeError &) {
        discard();
    }
}

} // namespace

StartResult prepareStart()
{
    StartResult out;
    folderlock::Lock &lock = folderlock::process();
    switch (lock.tryExclusive()) {
    case folderlock::Result::Taken:
        // Alone on the folder: whatever a restore left is this copy's to finish.
        out.outcome = finishInterruptedRestore();
        makeDatabase();
        picturestore::removeLeftovers();
        lock.tryShared();
        out.ready = true;
        return out;
    case folderlock::Result::Busy:
        // Other copies run: their restore files are not ours. Only a restore holds it alone.
        switch (lock.tryShared()) {
        case folderlock::Result::Taken:
            // Their running saves hold their staged pictures: only what a killed one left goes.
            picturestore::removeLeftovers();
            out.ready = true;
            return out;
        case folderlock::Result::Busy:
            return out;
        case folderlock::Result::Unavailable:
            break;
        }
        break;
    case folderlock::Result::Unavailable:
        break;
    }
    // Without the lock a restore in another copy could replace the data under this one, and what
    // a cut-off restore left could be neither finished nor undone: the program does not run.
    out.lockError = lock.errorNumber() != 0 ? lock.errorNumber() : EIO;
    qWarning("no lock on the program folder: %s", qPrintable(lock.error()));
    return out;
}

} // namespace backup
