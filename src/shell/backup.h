#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Backup and restore of the database file and the images and telecon folders. No widgets here:
// the backup and restore windows call these and show what they report.
namespace backup {

// The backup folder inside the folder the user chose: <chosen>/backup zevra.
QString backupFolder(const QString &chosenFolder);
// The day's database copy: "backup" + MM-dd-yyyy + " .zevra", whatever the regional settings.
QString databaseCopyName(const QDate &day);

// Writes a consistent copy of the database file to `target`, replacing a file of that name,
// even while the program or another connection writes to the database.
bool copyDatabase(const QString &target, QString *error = nullptr);

// What a multi-step action could not do, one line per failed step, in the user's words.
struct Outcome
{
    QStringList failures;
    bool ok() const { return failures.isEmpty(); }
};
// A message naming the failed steps under `heading` (the first few, then how many more).
QString failureText(const QString &heading, const QStringList &failures);

// The backup set for the chosen folder: the backup folder, the day's database copy and the
// images and telecon folders. Every step runs even when an earlier one failed.
Outcome makeBackup(const QString &chosenFolder, const QDate &day);

// Why a file cannot be restored.
enum class Refusal {
    None,
    Unreadable,      // could not be opened or copied
    NotDatabase,     // not an SQLite file at all
    Damaged,         // truncated or failing its integrity check
    Foreign,         // an SQLite file, but none of this program's tables
    Newer,           // made by a later version of the program
    TriggersOrViews, // this program's files never hold triggers or views
    Altered,         // tables, columns, constraints or indexes this program does not make
    NoAccount,       // not exactly one account with a user name and a password
    Incomplete,      // the backup that wrote the set did not finish
    DiskFull,        // no room in the program folder for the restored data
    InUse,           // another copy of the program runs on the program folder
};
// Checks a database file as restore would: header, integrity, the whole schema against this
// program's, the schema version and the one account.
Refusal checkDatabaseFile(const QString &path);
// The message shown for a refusal.
QString refusalText(Refusal refusal);
// True when the backup that wrote `databaseCopy` into its set finished every step.
bool isCompleteSet(const QString &databaseCopy);

struct RestoreOutcome
{
    Refusal refusal = Refusal::None;
    bool cancelled = false; // the caller declined at the last moment; nothing was replaced
    bool replaced = false;  // the database and the folders were swapped in
    bool halfway = false;   // a step failed and could not be undone: the next start finishes it
    QStringList failures;
    bool ok() const { return refusal == Refusal::None && !cancelled && failures.isEmpty(); }
};

// Restores the database copy `backupFile` and the images and telecon folders beside it, all from
// one set or nothing. Everything is staged beside the live files and checked first; `beforeSwap`
// runs then and may decline (say, when a window holding data would not close). The swap is a
// series of renames recorded so that an interrupted one is finished at the next start.
RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap = {});

// How the start found the program folder after a restore that was cut off.
struct StartOutcome
{
    enum class Kind {
        Nothing,    // no restore to finish
        Finished,   // the cut-off restore was finished
        RolledBack, // it could not be finished and was undone: the data are as before it
        Stuck,      // it could be neither finished nor undone
    };
    Kind kind = Kind::Nothing;
    QStringList failures;
};
// Finishes a restore whose swap had begun (or undoes it when it cannot be finished) and removes
// what an interrupted restore staged. The caller holds the folder's lock exclusively.
StartOutcome finishInterruptedRestore();

// The start-up step before the database is opened. With no other copy running it takes the
// folder's lock exclusively, finishes an interrupted restore, then holds the lock shared. With
// other copies running it only holds it shared and touches nothing they may own. While another
// copy restores, `ready` is false: the caller asks again a little later.
struct StartResult
{
    bool ready = false;
    StartOutcome outcome;
};
StartResult prepareStart();

// The steps of the swap, where a test stops a restore as if the program had been killed there.
enum class RestoreStep {
    Staged,
    Committed,       // the commit mark written, nothing swapped yet
    ContentSetAside, // a folder that cannot be renamed: its live files set aside inside it
    FoldersSwapped,
    DatabaseSwapped,
};
// A folder that refuses what the swap asks of it, as a mount point does.
enum class FolderFault {
    CannotRename,       // the folder itself cannot be renamed; its content can be moved
    CannotRenameOrFill, // nor can the restored files be moved or copied into it
};
namespace testing {
// The next restore returns right after `step`, leaving everything as a kill would; none clears.
void stopRestoreAfter(std::optional<RestoreStep> step);
// The program's folder `name` ("images" or "telecon") behaves as `fault` says; none clears.
void failFolder(const QString &name, std::optional<FolderFault> fault);
} // namespace testing

} // namespace backup
