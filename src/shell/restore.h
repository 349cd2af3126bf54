#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Restoring a backup set: the chosen database copy is checked, then swapped in with the images
// and telecon folders beside it, all from one set or nothing. No widgets here: the restore window
// calls these and shows what they report.
namespace platform {
class Progress;
}

namespace backup {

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
    DiskFull,        // no room in the program folder for the restored data
    InUse,           // another copy of the program runs on the program folder
};
// Checks a database file as restore would: header, integrity, the whole schema against this
// program's, the schema version and the one account.
Refusal checkDatabaseFile(const QString &path);
// The first page's header alone, before anything is copied: a file that is no SQLite database,
// or is shorter than its header says, goes no further.
Refusal checkHeader(const QString &path);
// The message shown for a refusal.
QString refusalText(Refusal refusal);

struct RestoreOutcome
{
    Refusal refusal = Refusal::None;
    bool cancelled = false; // the caller declined at the last moment; nothing was replaced
    bool stopped = false;   // asked to stop before the swap; nothing was replaced
    bool replaced = false;  // the database and the folders were swapped in
    bool halfway = false;   // a step failed and could not be undone: the next start finishes it
    QStringList failures;
    // Restored, with notes: the set held no list of the copy's own pictures, so those it had
    // now were restored; pictures of the copy (or named by its data) the set did not hold; and
    // the records that show no picture because of them ("patient 12, John Okafor").
    bool picturesMayBeNewer = false;
    QString picturesWhy; // why the set's list of the copy could not be used; empty: it has none
    QStringList missingPictures;
    QStringList withoutPicture;
    bool ok() const
    {
        return refusal == Refusal::None && !cancelled && !stopped && failures.isEmpty();
    }
};

// Restores the database copy `backupFile` and the pictures of the images and telecon folders it
// was made with, all from one set or nothing. A copy whose set keeps no list of them it can use
// (a set of an earlier version, a copy on its own, one copied without the set's hidden files or
// whose list does not read) is checked as any copy and restored with the pictures its folder
// holds. Afterwards images holds the copy's pictures alone (a picture the set lacks leaves its
// record without one); telecon keeps its received files beside the set's. Nothing is read from
// the set through a link, nor written outside the program's folders. Everything is staged beside
// the live files and checked first; `beforeSwap` runs then and may decline (say, when a window
// holding data would not close). The swap is a series of renames recorded so that an interrupted
// one is finished at the next start. With `progress`, it says what it copies and how far and
// stops where asked until the swap begins; `beforeSwap` and the swap run on the window thread
// (the program's database connection lives there).
RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap = {},
                          platform::Progress *progress = nullptr);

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

// The steps of the swap, where a test stops a restore as if the program had been killed there.
enum class RestoreStep {
    Staged,
    Committed,       // the commit mark written, nothing swapped yet
    ContentSetAside, // a folder that cannot be renamed: its live files set aside inside it
    FoldersSwapped,
    DatabaseRenamed, // the copy renamed over the database, the old file's journals still there
    DatabaseSwapped,
};
// A folder that refuses what the swap asks of it, as a mount point does.
enum class FolderFault {
    CannotRename,       // the folder itself cannot be renamed; its content can be moved
    CannotRenameOrFill, // nor can the restored files be moved or copied into it
};
// The bytes a restore of the copy (`copy` bytes) with these files needs; none when the sum is
// past what a number holds.
struct SetItem;
std::optional<qint64> neededBytes(qint64 copy, const QMap<QByteArray, SetItem> &files);

namespace testing {
// The next restore returns right after `step`, leaving everything as a kill would; none clears.
void stopRestoreAfter(std::optional<RestoreStep> step);
// The program's folder `name` ("images" or "telecon") behaves as `fault` says; none clears.
void failFolder(const QString &name, std::optional<FolderFault> fault);
// The staged database cannot be renamed over the live one.
void failDatabaseSwap(bool fail);
} // namespace testing

} // namespace backup
