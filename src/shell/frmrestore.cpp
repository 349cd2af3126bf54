/*
 * Lets the user pick a .zevra backup file through a drive list, a folder tree and a file list,
 * then restores the database from it on a background job. Command1_Click checks the request, asks
 * for confirmation and starts a WorkerJob running backup::restoreSet, which may call
 * closeDataWindows. The job writes its result to a shared outcome that restoreDone receives when
 * the job finishes. While the job runs, the progress view replaces the tree, and closing the
 * window asks the job to stop. An outcome that arrives while the window is hidden waits in
 * m_untold until the next show.
 */
#include "shell/frmrestore.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "platform/worker.h"
#include "services/mainmodule.h"
#include "shell/backup.h"
#include "shell/frmbackup.h"
#include "shell/frmquicktool.h"
#include "shell/jobprogress.h"
#include "shell/restore.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

using platform::place;

frmrestore::frmrestore(QWidget *parent)
    : Form(parent ? parent : static_cast<QWidget *>(platform::Forms::mainWindow()))
{
    setObjectName(QStringLiteral("frmrestore"));
    setWindowTitle(QStringLiteral("Restore"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFamilies(ResetIdleTimer);
    setClientSizeTwips(8880, 3705);

    Label1 = new QLabel(QStringLiteral("Select Destination Drive And Folder"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 120, 120, 4095, 255);

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    place(Drive1, 120, 600, 4215, 315);
    folderlists::fillDrives(Drive1);

    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    place(Dir1, 120, 1080, 4215, 2115);
    m_folders = folderlists::setUpFolders(Dir1);

    Command1 = new QPushButton(QStringLiteral("Restore"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 6480, 3240, 1095, 375);
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 7680, 3240, 1095, 375);

    File1 = new QListView(this);
    File1->setObjectName(QStringLiteral("File1"));
    place(File1, 4440, 120, 4335, 3015);
    m_files = new QFileSystemModel(this);
    m_files->setFilter(QDir::Files | QDir::Hidden);
    m_files->setReadOnly(true);
    File1->setModel(m_files);
    File1->setSelectionMode(QAbstractItemView::SingleSelection);

    Progress1 = new JobProgress(this);
    // The progress view sits exactly where the tree is. showRunning hides the tree while a job
    // runs, so only one of the two is seen.
    place(Progress1, 120, 1080, 4215, 2115);

    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, File1);

    connect(Command1, &QPushButton::clicked, this, &frmrestore::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmrestore::Command2_Click);
    connect(Drive1, &QComboBox::currentIndexChanged, this, &frmrestore::Drive1_Change);
    connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmrestore::Dir1_Change);

    // Runs last, once the signals are connected, so the drive list, tree and file list all start
    // at the home folder.
    setDir1Path(QDir::homePath());
}

void frmrestore::Form_Load()
{
    m_files->setNameFilters({QStringLiteral("*.zevra")});
    // Files that do not match the filter are hidden rather than shown greyed out.
    m_files->setNameFilterDisables(false);
}

QString frmrestore::Dir1Path() const
{
    return folderlists::folderPath(Dir1, m_folders);
}

void frmrestore::setDir1Path(const QString &path)
{
    folderlists::showFolder(Drive1, Dir1, m_folders, path);
    Dir1_Change();
}

QString frmrestore::File1FileName() const
{
    const QModelIndex current = File1->currentIndex();
    // A current index can remain after Dir1_Change clears the selection. So a name is returned
    // only for a selected file, and never for a folder or when nothing is selected.
    if (!current.isValid() || m_files->isDir(current) ||
        !File1->selectionModel()->isSelected(current))
        return QString();
    return m_files->fileName(current);
}

void frmrestore::Drive1_Change()
{
    // The file list follows only when changeDrive reports a change.
    if (folderlists::changeDrive(Drive1, Dir1, m_folders))
        Dir1_Change();
}

void frmrestore::Dir1_Change()
{
    const QString folder = Dir1Path();
    m_files->setRootPath(folder);
    File1->setRootIndex(m_files->index(folder));
    // Clearing the selection stops a file chosen in the previous folder from being restored.
    File1->selectionModel()->clear();
}

// Passed to restoreSet and called from there. Every subwindow except the desktop panels is asked
// to close. The first one that refuses stops the loop and gives false, and the windows closed
// before it stay closed. With no MDI area, the result is true.
bool frmrestore::closeDataWindows()
{
    QMdiArea *area = platform::Forms::mdiArea();
    if (!area)
        return true;
    // The desktop windows stay; the summary panel is filled again afterwards.
    static const QStringList desktop = {QStringLiteral("frmquicktool"),
                                        QStringLiteral("frmquicklaunch"),
                                        QStringLiteral("frmaclock")};
    for (QMdiSubWindow *sub : area->subWindowList()) {
        QWidget *inner = sub->widget();
        if (inner && desktop.contains(inner->objectName()))
            continue;
        if (!sub->close())
            return false;
    }
    return true;
}

void frmrestore::reloadSession()
{
    try {
        // A failure to refill the lists is reported but does not stop the summary refresh that
        // follows.
        mainmodule::FillWordLists();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    if (platform::Forms::loaded<frmquicktool>())
        frmquicktool::refresh();
}

void frmrestore::Command1_Click()
{
    // While a job exists, a second click does nothing.
    if (m_job)
        return;
    if (const frmbackup *backingUp = platform::Forms::loaded<frmbackup>();
        backingUp && backingUp->isRunning()) {
        platform::msgBox(QStringLiteral("A backup is being made. Start the restore once it is "
                                        "done."),
                         QMessageBox::Ok, platform::Icon::Information);
        return;
    }
    const QString name = File1FileName();
    if (name.isEmpty()) {
        platform::msgBox(QStringLiteral("please select backup file"), QMessageBox::Ok,
                         platform::Icon::Information);
        return;
    }
    const auto answer = platform::msgBox(
        QStringLiteral("Restore operation will erase all data in currently used database, Do you "
                       "still want to proceed?"),
        QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes closes the window without restoring.
    if (answer != QMessageBox::Yes) {
        unloadForm();
        return;
    }
    const QString file = m_files->filePath(File1->currentIndex());
    // The outcome is shared by the job's function and the finished handler, so it lives until both
    // are done with it. An exception from the restore becomes one failure line instead of escaping
    // the job.
    auto outcome = std::make_shared<backup::RestoreOutcome>();
    m_job = new platform::WorkerJob(
        [outcome, file](platform::Progress &progress) {
            try {
                *outcome = backup::restoreSet(file, &frmrestore::closeDataWindows, &progress);
            } catch (const std::exception &e) {
                outcome->failures.append(QString::fromUtf8(e.what()));
            }
        },
        this);
    connect(m_job, &platform::WorkerJob::finished, this,
            [this, outcome] { restoreDone(*outcome); });
    // The controls are switched before the job starts, so they cannot be used while it begins.
    showRunning(true);
    m_job->start();
}

void frmrestore::showRunning(bool running)
{
    // A second click cannot start a second restore; Close stays, to stop this one.
    Command1->setEnabled(!running);
    Drive1->setEnabled(!running);
    File1->setEnabled(!running);
    Dir1->setVisible(!running);
    Progress1->follow(running ? m_job : nullptr, QStringLiteral("Copying"));
}

void frmrestore::restoreDone(const backup::RestoreOutcome &outcome)
{
    // deleteLater is used because this runs from the job's own finished signal.
    m_job->deleteLater();
    m_job = nullptr;
    if (outcome.replaced)
        reloadSession();
    // If the program has ended meanwhile, nothing more is shown.
    if (platform::programEnded())
        return;
    showRunning(false);
    // A finished restore the user did not stop, arriving while the window is hidden, is kept for
    // the next show. A stopped job, or one whose window was asked to close, is told at once.
    if (isHidden() && !m_closeAsked && !outcome.stopped)
        m_untold = outcome;
    else
        tell(outcome);
}

void frmrestore::showEvent(QShowEvent *e)
{
    Form::showEvent(e);
    if (m_untold)
        QTimer::singleShot(0, this, [this] {
            if (auto untold = std::exchange(m_untold, std::nullopt))
                tell(*untold);
        });
}

void frmrestore::tell(const backup::RestoreOutcome &outcome)
{
    // The checks run in order: a stop, a refusal, a cancel, full success, then failures. Only the
    // first that matches is told.
    if (outcome.stopped) {
        // Stopped because the window was closed: the data are unchanged.
    } else if (outcome.refusal != backup::Refusal::None) {
        platform::msgBox(backup::refusalText(outcome.refusal), QMessageBox::Ok,
                         platform::Icon::Critical);
    } else if (outcome.cancelled) {
        platform::msgBox(QStringLiteral("A window with unsaved data stayed open. Nothing was "
                                        "restored; the current data are unchanged."),
                         QMessageBox::Ok, platform::Icon::Warning);
    } else if (outcome.ok()) {
        platform::msgBox(restoredText(outcome));
    } else {
        QString heading =
            outcome.replaced ? QStringLiteral("The database was restored, but these steps failed:")
                             : QStringLiteral("The restore was not completed; the current data are "
                                              "unchanged. This step failed:");
        // Half restored: the program must not go on working on such a folder.
        if (outcome.halfway)
            heading = QStringLiteral("The restore could be neither completed nor undone. The "
                                     "program ends now; its next start finishes the restore "
                                     "or undoes it. These steps failed:");
        platform::msgBox(backup::failureText(heading, outcome.failures), QMessageBox::Ok,
                         platform::Icon::Critical);
        // A half-done restore ends the program without unloading the window; every other path ends
        // in unloadForm.
        if (outcome.halfway) {
            platform::endProgram();
            return;
        }
    }
    unloadForm();
}

bool frmrestore::Form_QueryUnload()
{
    // With no job running, returning false lets the window close.
    if (!m_job)
        return false;
    // The window goes once the restore has stopped with the data unchanged, or is done.
    m_closeAsked = true;
    m_job->requestStop();
    Progress1->stopping(QStringLiteral("Stopping the restore; the current data stay unchanged."));
    // Returning true keeps the window open. It closes through tell, once restoreDone receives the
    // stopped outcome; m_closeAsked makes that happen even if the window is hidden.
    return true;
}

QString frmrestore::restoredText(const backup::RestoreOutcome &outcome)
{
    QString text = QStringLiteral("Data restored successfully");
    // A reason is named when one was recorded; otherwise the general note is used.
    if (outcome.picturesMayBeNewer && !outcome.picturesWhy.isEmpty())
        text += QStringLiteral("\n\nThe backup folder's record of the pictures this copy was made "
                               "with could not be used: %1. The pictures restored are the backup "
                               "folder's, which may be newer than the copy.")
                    .arg(outcome.picturesWhy);
    else if (outcome.picturesMayBeNewer)
        text += QStringLiteral("\n\nThe backup folder has no record of the pictures this copy was "
                               "made with that the program can use (the copy was made by an "
                               "earlier version of the program, the folder was copied without its "
                               "hidden files, or the record was changed). The pictures restored "
                               "are the backup folder's, which may be newer than the copy.");
    if (!outcome.missingPictures.isEmpty()) {
        QStringList missing;
        // Paths are shown with the platform's own separators.
        for (const QString &path : outcome.missingPictures)
            missing.append(QDir::toNativeSeparators(path));
        text += QStringLiteral("\n\n") +
                backup::failureText(QStringLiteral("These pictures of the restored data are not in "
                                                   "the backup, so they were not restored:"),
                                    missing);
    }
    if (!outcome.withoutPicture.isEmpty())
        text += QStringLiteral("\n\n") +
                backup::failureText(QStringLiteral("So these records now show no picture where "
                                                   "they name one:"),
                                    outcome.withoutPicture, 20);
    return text;
}

void frmrestore::Command2_Click()
{
    // Close stays enabled during a restore, so this is also how a running restore is stopped.
    unloadForm();
}
