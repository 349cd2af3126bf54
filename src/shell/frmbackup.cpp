#include "shell/frmbackup.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "platform/worker.h"
#include "services/mainmodule.h"
#include "shell/backup.h"
#include "shell/backupmessage.h"
#include "shell/frmrestore.h"
#include "shell/jobprogress.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

using platform::place;

namespace folderlists {

namespace {
// Set on a folder list once a person reaches for it (moves the pointer over it, clicks, types or
// turns the wheel); from then on folders that finish loading no longer scroll it, so the rows stay
// where the pointer is about to click. A window opening under a resting pointer is no reach.
const char *const TakenOver = "folderListTakenOver";

class TakeOverWatch : public QObject
{
public:
    explicit TakeOverWatch(QTreeView *folders) : QObject(folders), m_folders(folders) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            m_folders->setProperty(TakenOver, true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QTreeView *m_folders;
};
} // namespace

void fillDrives(QComboBox *drives)
{
    const QSignalBlocker quiet(drives);
    drives->clear();
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo &a, const QStorageInfo &b) {
        return a.rootPath() < b.rootPath();
    });
    for (const QStorageInfo &v : volumes) {
        // Pseudo file systems and single files mounted into place are no place for a backup.
        if (!v.isValid() || v.bytesTotal() <= 0 || !QFileInfo(v.rootPath()).isDir())
            continue;
        QString text = QDir::toNativeSeparators(v.rootPath());
        if (!v.name().isEmpty())
            text += QStringLiteral(" [%1]").arg(v.name());
        drives->addItem(text, v.rootPath());
        drives->setItemData(drives->count() - 1, v.device(), DeviceRole);
    }
}

backup::Volume listedDrive(const QComboBox *drives)
{
    return {drives->currentData().toString(), drives->currentData(DeviceRole).toByteArray()};
}

QFileSystemModel *setUpFolders(QTreeView *folders)
{
    auto *model = new QFileSystemModel(folders);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model->setReadOnly(true);
    folders->setModel(model);
    for (int column = 1; column < model->columnCount(); ++column)
        folders->hideColumn(column);
    folders->setHeaderHidden(true);
    folders->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model reads folders in the background: once the chosen folder's line exists, bring it
    // into view (only for the folders on its way, so browsing elsewhere does not jump back), but
    // only until the person reaches for the list: a jump then would move a row under the click.
    auto *watch = new TakeOverWatch(folders);
    for (QWidget *part : std::initializer_list<QWidget *>{folders, folders->viewport(),
                                                          folders->verticalScrollBar(),
                                                          folders->horizontalScrollBar()})
        part->installEventFilter(watch);
    folders->viewport()->setMouseTracking(true);
    // Rows arrive and are sorted after a folder is read, each time moving the chosen one again.
    const auto follow = [folders, model](const QString &loaded) {
        const QModelIndex current = folders->currentIndex();
        if (folders->property(TakenOver).toBool() || !current.isValid())
            return;
        if (loaded.isNull() || model->filePath(current).startsWith(loaded))
            folders->scrollTo(current, QAbstractItemView::PositionAtCenter);
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, folders, follow);
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted, folders,
        [model, follow](const QModelIndex &parent) { follow(model->filePath(parent)); });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, folders,
                     [follow] { follow(QString()); });
    return model;
}

QString folderPath(const QTreeView *folders, const QFileSystemModel *model)
{
    const QModelIndex current = folders->currentIndex();
    if (current.isValid())
        return model->filePath(current);
    return model->rootPath();
}

namespace {
void showRoot(QTreeView *folders, QFileSystemModel *model, const QString &root)
{
    model->setRootPath(root);
    folders->setRootIndex(model->index(root));
}

void selectDrive(QComboBox *drives, const backup::Volume &volume)
{
    const QSignalBlocker quiet(drives);
    int at = drives->findData(volume.root);
    if (at < 0) {
        drives->addItem(QDir::toNativeSeparators(volume.root), volume.root);
        at = drives->count() - 1;
    }
    // As it is now: the folder shown lies on this device.
    drives->setItemData(at, volume.device, DeviceRole);
    drives->setCurrentIndex(at);
}
} // namespace

void showFolder(QComboBox *drives, QTreeView *folders, QFileSystemModel *model, const QString &path)
{
    const QString folder = QFileInfo(path).absoluteFilePath();
    folders->setProperty(TakenOver, false);
    backup::Volume volume = backup::volumeOf(folder);
    if (volume.root.isEmpty())
        volume = backup::volumeOf(QDir::rootPath());
    const QString root = volume.root.isEmpty() ? QDir::rootPath() : volume.root;
    selectDrive(drives, {root, volume.device});
    showRoot(folders, model, root);
    const QModelIndex index = model->index(folder);
    if (folder == root || !index.isValid()) {
        folders->setCurrentIndex(QModelIndex());
        return;
    }
    folders->setCurrentIndex(index);
    folders->expand(index);
    folders->scrollTo(index);
}

bool changeDrive(QComboBox *drives, QTreeView *folders, QFileSystemModel *model)
{
    const backup::Volume listed = listedDrive(drives);
    // Taken out after it was listed: its root is now a folder of the disk below.
    if (listed.root.isEmpty() || backup::volumeOf(listed.root) != listed) {
        mainmodule::ReportError(RuntimeError(
            err::DeviceUnavailable, QStringLiteral("the drive at %1 is gone").arg(listed.root)));
        const int shown = drives->findData(model->rootPath());
        const QSignalBlocker quiet(drives);
        drives->setCurrentIndex(shown);
        return false;
    }
    const QString root = listed.root;
    showRoot(folders, model, root);
    folders->setCurrentIndex(QModelIndex());
    return true;
}

} // namespace folderlists

frmbackup::frmbackup(QWidget *parent)
    : Form(parent ? parent : static_cast<QWidget *>(platform::Forms::mainWindow()))
{
    setObjectName(QStringLiteral("frmbackup"));
    setWindowTitle(QStringLiteral("Backup"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFamilies(ResetIdleTimer);
    setClientSizeTwips(4560, 5160);

    Label1 = new QLabel(QStringLiteral("Select Destination Drive And Folder : "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // As wide as the lists, so the caption shows whole in any font.
    place(Label1, 120, 240, 4335, 255);

    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    place(Dir1, 120, 1080, 4335, 3465);
    m_folders = folderlists::setUpFolders(Dir1);

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    place(Drive1, 120, 600, 4335, 315);
    folderlists::fillDrives(Drive1);

    Command1 = new QPushButton(QStringLiteral("Backup"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 2160, 4680, 1095, 375);
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 3360, 4680, 1095, 375);

    Progress1 = new JobProgress(this);
    place(Progress1, 120, 1080, 4335, 3465);

    setTabOrder(Dir1, Drive1);
    setTabOrder(Drive1, Command1);
    setTabOrder(Command1, Command2);

    connect(Command1, &QPushButton::clicked, this, &frmbackup::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmbackup::Command2_Click);
    connect(Drive1, &QComboBox::currentIndexChanged, this, &frmbackup::Drive1_Change);
    connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmbackup::noteChosenVolume);

    setDir1Path(QDir::homePath());
}

void frmbackup::noteChosenVolume()
{
    // A folder deeper down may lie on a volume of its own (a disk mounted there).
    m_chosenFolder = Dir1Path();
    m_chosenVolume = Dir1->currentIndex().isValid() ? backup::volumeOf(m_chosenFolder)
                                                    : folderlists::listedDrive(Drive1);
}

QString frmbackup::Dir1Path() const
{
    return folderlists::folderPath(Dir1, m_folders);
}

void frmbackup::setDir1Path(const QString &path)
{
    folderlists::showFolder(Drive1, Dir1, m_folders, path);
    noteChosenVolume();
}

void frmbackup::Drive1_Change()
{
    folderlists::changeDrive(Drive1, Dir1, m_folders);
    noteChosenVolume();
}

void frmbackup::Command1_Click()
{
    if (m_job)
        return;
    // A restore replaces the very folders a backup reads.
    if (const frmrestore *restoring = platform::Forms::loaded<frmrestore>();
        restoring && restoring->isRunning()) {
        platform::msgBox(QStringLiteral("A restore is being made. Start the backup once it is "
                                        "done."),
                         QMessageBox::Ok, platform::Icon::Information);
        return;
    }
    const QString chosen = Dir1Path();
    if (chosen != m_chosenFolder)
        noteChosenVolume();
    auto outcome = std::make_shared<backup::Outcome>();
    m_job = new platform::WorkerJob(
        [outcome, chosen, day = platform::now().date(),
         listed = m_chosenVolume](platform::Progress &progress) {
            try {
                *outcome = backup::makeBackup(chosen, day, listed, &progress);
            } catch (const std::exception &e) {
                outcome->failures.append(QString::fromUtf8(e.what()));
            }
        },
        this);
    connect(m_job, &platform::WorkerJob::finished, this,
            [this, outcome, chosen] { backupDone(*outcome, chosen); });
    showRunning(true);
    m_job->start();
}

void frmbackup::showRunning(bool running)
{
    // A second click cannot start a second backup; Close stays, to stop this one.
    Command1->setEnabled(!running);
    Drive1->setEnabled(!running);
    Dir1->setVisible(!running);
    Progress1->follow(running ? m_job : nullptr, QStringLiteral("Copying"));
}

void frmbackup::backupDone(const backup::Outcome &outcome, const QString &chosen)
{
    m_job->deleteLater();
    m_job = nullptr;
    if (platform::programEnded())
        return;
    showRunning(false);
    if (isHidden() && !m_closeAsked && !outcome.stopped)
        m_untold.emplace(outcome, chosen);
    else
        tell(outcome, chosen);
}

void frmbackup::showEvent(QShowEvent *e)
{
    Form::showEvent(e);
    if (m_untold)
        QTimer::singleShot(0, this, [this] {
            if (auto untold = std::exchange(m_untold, std::nullopt))
                tell(untold->first, untold->second);
        });
}

void frmbackup::tell(const backup::Outcome &outcome, const QString &chosen)
{
    // Stopped because the window was closed: nothing to tell, the set is as it was.
    if (outcome.stopped) {
        unloadForm();
        return;
    }
    if (outcome.deviceNotReady) {
        // Nothing was written; another drive can be chosen.
        mainmodule::ReportError(RuntimeError(err::DeviceUnavailable,
                                             QStringLiteral("no drive ready at %1").arg(chosen)));
        if (m_closeAsked)
            unloadForm();
        return;
    }
    if (outcome.ok()) {
        platform::msgBox(QStringLiteral("Backup was successful and saved"));
        // Only a backup that is really there starts the reminder count again.
        backupmessage::restartCount();
    } else {
        platform::msgBox(
            backup::failureText(QStringLiteral("The backup was not completed. These steps failed:"),
                                outcome.failures),
            QMessageBox::Ok, platform::Icon::Critical);
    }
    unloadForm();
}

bool frmbackup::Form_QueryUnload()
{
    if (!m_job)
        return false;
    // The window goes once the backup has stopped where the set is whole, or is done.
    m_closeAsked = true;
    m_job->requestStop();
    Progress1->stopping(QStringLiteral("Stopping the backup at a point where the backup folder "
                                       "is whole; the window then closes."));
    return true;
}

void frmbackup::Command2_Click()
{
    unloadForm();
}
