#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Making a backup of the database file and the images and telecon folders. No widgets here: the
// backup window calls these and shows what they report. Restoring is in restore.h, the start-up
// step in startup.h.
namespace platform {
class Progress;
}

namespace backup {

// The program folder's folders a backup set holds beside its database copies.
inline constexpr const char *DataFolders[] = {"images", "telecon"};

// The backup folder inside the folder the user chose: <chosen>/backup zevra.
QString backupFolder(const QString &chosenFolder);
// The day's database copy: "backup" + MM-dd-yyyy + " .zevra", whatever the regional settings.
QString databaseCopyName(const QDate &day);

// Writes a consistent copy of the database file to `target`, replacing a file of that name,
// even while the program or another connection writes to the database.
bool copyDatabase(const QString &target, QString *error = nullptr);

// A mounted volume, as the drive list shows it: its root and the device mounted there. A drive
// taken out leaves its root as an empty folder of the disk below: the device tells them apart.
struct Volume
{
    QString root;
    QByteArray device;
    bool operator==(const Volume &o) const { return root == o.root && device == o.device; }
    bool operator!=(const Volume &o) const { return !(*this == o); }
};
// The volume `path` lies on, ready to be written; empty when there is none (the path is gone).
Volume volumeOf(const QString &path);

// What a multi-step action could not do, one line per failed step, in the user's words.
struct Outcome
{
    QStringList failures;
    bool deviceNotReady = false; // the chosen folder is no longer on the volume listed
    bool stopped = false;        // asked to stop: the set is as it was before
    bool ok() const { return failures.isEmpty() && !deviceNotReady && !stopped; }
};
// A message naming the failed steps under `heading` (the first `shown`, then how many more).
QString failureText(const QString &heading, const QStringList &failures, int shown = 8);

// The backup set for the chosen folder: the backup folder, the day's database copy and the
// images and telecon folders. Every step runs even when an earlier one failed. With `listed`,
// nothing is written unless the chosen folder still lies on that volume. With `progress`, it says
// what it copies and how far, and stops where asked before anything is put in place.
Outcome makeBackup(const QString &chosenFolder, const QDate &day,
                   const std::optional<Volume> &listed = std::nullopt,
                   platform::Progress *progress = nullptr);

// True when the backup that wrote `databaseCopy` into its set finished every step.
bool isCompleteSet(const QString &databaseCopy);

namespace testing {
// Runs once the backup has reached its set and made the database copy's file there, before a
// byte of the copy is written (on the thread that writes it); none clears.
void onSetReached(std::function<void()> reached);
// Volumes as the test plays them (a drive taken out); none gives the system's again.
void probeVolumes(std::function<Volume(const QString &)> probe);
} // namespace testing

} // namespace backup
