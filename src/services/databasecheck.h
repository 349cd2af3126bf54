#pragma once

#include "services/database.h"

#include <QString>

// One check for a database file, whoever brings it: the restore for the copy it is about to swap
// in, the start for a patientinfo.mdb the program did not itself leave (copied in by hand, put
// back from elsewhere, changed while no copy of the program ran). A file the program left as it
// was keeps the cheap schema check of every open, so an ordinary start stays quick.
namespace db {

// Why a database file may not be used.
enum class FileFault {
    None,
    Unreadable,      // could not be opened
    NotDatabase,     // not an SQLite file at all
    Damaged,         // shorter or longer than its header says, or failing its integrity check
    Foreign,         // an SQLite file, but not one of this program's numbered versions
    Newer,           // made by a later version of the program
    TriggersOrViews, // this program's files never hold triggers or views
    Altered,         // tables, columns, constraints or indexes this program does not make
    NoAccount,       // not exactly one account with a user name and a password
    Unfinished,      // a rollback journal or a write-ahead log lies beside it
};

// The first page's header alone: a file that is no SQLite database, or whose size is not the
// one its header gives, goes no further.
FileFault checkHeader(const QString &path);

// The whole check: nothing beside the file that opening it would apply, the header, the schema
// against this program's, every page and index entry (PRAGMA integrity_check) and the one
// account. The file is looked at as it lies, read-only and immutable: no lock is taken, no
// journal rolled back, no log read and nothing made beside it, whatever the outcome.
FileFault checkFile(const QString &path, Unnumbered unnumbered);

// The Fault a refusal at open is reported with.
Fault faultOf(FileFault fault);

// Records the live file, as it lies now, as one the program left: for a file the program has
// just made or swapped in after checking it whole, so its next open takes the cheap check.
void adoptLiveFile();

namespace testing {
// How many whole checks have run in this process.
int wholeChecks();
} // namespace testing

} // namespace db
