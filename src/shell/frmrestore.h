#pragma once

#include "platform/form.h"
#include "shell/restore.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QPushButton;
class QTreeView;

// Restores a database copy chosen among the "*.zevra" files of a folder, with the images and
// telecon folders beside it.
class frmrestore : public platform::Form
{
    Q_OBJECT
public:
    explicit frmrestore(QWidget *parent = nullptr);

    QLabel *Label1;        // "Select Destination Drive And Folder"
    QComboBox *Drive1;     // the drives
    QTreeView *Dir1;       // the folders of the chosen drive
    QPushButton *Command1; // "Restore": restores the chosen backup
    QPushButton *Command2; // "Close": closes the window
    QListView *File1;      // the files of the chosen folder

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

private:
    // Closes the windows that hold data of the database being replaced; false when one refuses.
    static bool closeDataWindows();
    // Reloads what the session read from the previous database.
    static void reloadSession();
    // "Data restored successfully", and what the user should know of the pictures.
    static QString restoredText(const backup::RestoreOutcome &outcome);

    QFileSystemModel *m_folders;
    QFileSystemModel *m_files;
};
