#pragma once

#include "platform/form.h"
#include "shell/backup.h"

#include <optional>

class JobProgress;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// The drive and folder lists of the backup and restore windows: the drives are the mounted
// volumes, the folders those of the chosen volume.
namespace folderlists {
// Fills the drive list with the volumes that can be browsed; each entry's data is its root path,
// and its device under DeviceRole.
void fillDrives(QComboBox *drives);
constexpr int DeviceRole = Qt::UserRole + 1;
// The volume the drive list shows as chosen, as it was listed.
backup::Volume listedDrive(const QComboBox *drives);
// Sets a folder list up on its own model (folders only, names only).
QFileSystemModel *setUpFolders(QTreeView *folders);
// The folder shown as chosen: the current folder, else the root shown.
QString folderPath(const QTreeView *folders, const QFileSystemModel *model);
// Shows `path` as the chosen folder, with its volume as the list's root and in the drive list.
void showFolder(QComboBox *drives, QTreeView *folders, QFileSystemModel *model,
                const QString &path);
// The drive list's change: the folder list moves to the chosen volume. A volume that is not
// ready, or no longer the one listed (a drive taken out), is reported and both lists stay where
// they were. False in that case.
bool changeDrive(QComboBox *drives, QTreeView *folders, QFileSystemModel *model);
} // namespace folderlists

namespace platform {
class WorkerJob;
}

// Backs the database and the images and telecon folders up into "backup zevra" in the chosen
// folder. The backup runs off the window's thread: the window answers and shows how far it is;
// closing it stops the backup where the set stays as it was, or once the backup is done.
class frmbackup : public platform::Form
{
    Q_OBJECT
public:
    explicit frmbackup(QWidget *parent = nullptr);

    QLabel *Label1;         // "Select Destination Drive And Folder : "
    QTreeView *Dir1;        // the folders of the chosen drive
    QComboBox *Drive1;      // the drives
    QPushButton *Command1;  // "Backup": backs up into the chosen folder
    QPushButton *Command2;  // "Close": closes the window
    JobProgress *Progress1; // what the backup copies, in place of the folder list while it runs

    // A backup is being made.
    bool isRunning() const { return m_job != nullptr; }
    platform::WorkerJob *job() const { return m_job; }

    // The folder list's path.
    QString Dir1Path() const;
    void setDir1Path(const QString &path);

public slots:
    void Command1_Click();
    void Command2_Click();
    void Drive1_Change();

protected:
    bool Form_QueryUnload() override;
    void showEvent(QShowEvent *e) override;

private:
    // The volume the chosen folder lay on when it was chosen, for the check before writing.
    void noteChosenVolume();
    // The folder list, or the progress in its place.
    void showRunning(bool running);
    // What the backup did, told once the window can be seen.
    void backupDone(const backup::Outcome &outcome, const QString &chosen);
    void tell(const backup::Outcome &outcome, const QString &chosen);

    QFileSystemModel *m_folders;
    QString m_chosenFolder;
    backup::Volume m_chosenVolume;
    platform::WorkerJob *m_job = nullptr;
    bool m_closeAsked = false;
    // Done while the window was hidden (the session locked): told when it shows again.
    std::optional<std::pair<backup::Outcome, QString>> m_untold;
};
