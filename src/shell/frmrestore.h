#pragma once

#include "platform/form.h"
#include "shell/restore.h"

#include <optional>

class JobProgress;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QPushButton;
class QTreeView;

namespace platform {
class WorkerJob;
}

// Restores a database copy chosen among the "*.zevra" files of a folder, with the images and
// telecon folders beside it. What is copied and checked is done off the window's thread, the
// window answering and showing how far it is; closing it meanwhile stops the restore with the
// data unchanged.
class frmrestore : public platform::Form
{
    Q_OBJECT
public:
    explicit frmrestore(QWidget *parent = nullptr);

    QLabel *Label1;         // "Select Destination Drive And Folder"
    QComboBox *Drive1;      // the drives
    QTreeView *Dir1;        // the folders of the chosen drive
    QPushButton *Command1;  // "Restore": restores the chosen backup
    QPushButton *Command2;  // "Close": closes the window
    QListView *File1;       // the files of the chosen folder
    JobProgress *Progress1; // what the restore copies, in place of the folder list while it runs

    // A restore is being made.
    bool isRunning() const { return m_job != nullptr; }
    platform::WorkerJob *job() const { return m_job; }

    QString Dir1Path() const;
    void setDir1Path(const QString &path);
    // The chosen file's name, empty when none is chosen.
    QString File1FileName() const;
    QFileSystemModel *fileModel() const { return m_files; }

public slots:
    void Command1_Click();
    void Command2_Click();
    void Drive1_Change();
    void Dir1_Change();

protected:
    void Form_Load() override;
    bool Form_QueryUnload() override;
    void showEvent(QShowEvent *e) override;

private:
    void showRunning(bool running);
    void restoreDone(const backup::RestoreOutcome &outcome);
    void tell(const backup::RestoreOutcome &outcome);

    // Closes the windows that hold data of the database being replaced; false when one refuses.
    static bool closeDataWindows();
    // Reloads what the session read from the previous database.
    static void reloadSession();
    // "Data restored successfully", and what the user should know of the pictures.
    static QString restoredText(const backup::RestoreOutcome &outcome);

    QFileSystemModel *m_folders;
    QFileSystemModel *m_files;
    platform::WorkerJob *m_job = nullptr;
    bool m_closeAsked = false;
    // Done while the window was hidden (the session locked): told when it shows again.
    std::optional<backup::RestoreOutcome> m_untold;
};
