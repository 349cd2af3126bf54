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

// Copies one file to `to` through a file beside it that replaces `to` only when complete and of
// the source's size. The copy is left writable, whatever the source's attributes.
bool copyFile(const QString &from, const QString &to, QString *error = nullptr);

// Copies the folder `from` with everything in it into `into` (it lands as into/<name of from>),
// replacing files of the same name and keeping the others. Every file is checked; each failure
// is added to `failures`. False when anything failed.
bool copyFolder(const QString &from, const QString &into, QStringList *failures);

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
    QStringList failures;
    bool ok() const { return refusal == Refusal::None && !cancelled && failures.isEmpty(); }
};

// Restores the database copy `backupFile` and the images and telecon folders beside it, all from
// one set or nothing. Everything is staged beside the live files and checked first; `beforeSwap`
// runs then and may decline (say, when a window holding data would not close). The swap is a
// series of renames recorded so that an interrupted one is finished at the next start.
RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap = {});

// Run at start, before the database is opened: finishes a restore whose swap had begun and
// removes what an interrupted restore staged.
void finishInterruptedRestore();

// The steps of the swap, where a test stops a restore as if the program had been killed there.
enum class RestoreStep { Staged, DatabaseSwapped, FoldersSwapped };
namespace testing {
// The next restore returns right after `step`, leaving everything as a kill would; none clears.
void stopRestoreAfter(std::optional<RestoreStep> step);
} // namespace testing

} // namespace backup
