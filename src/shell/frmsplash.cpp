/*
 * Shows the frameless start-up window and, when its timer fires, decides whether the program may
 * start and which window comes next. Timer1_Timer runs the checks in a fixed order: the folder
 * lock and any restore by another copy through backup::prepareStart, then what lies at
 * patientinfo.mdb on disk, then loading the account, which may throw a database fault. A failing
 * check unloads the splash, shows a message built by lockProblemAtStart, fileProblemAtStart or
 * refusalAtStart, and ends the program. While another copy is busy, the splash swaps its legal
 * text for a waiting note and retries every quarter second; on success it opens the log-in or
 * new-account window.
 */
#include "shell/frmsplash.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/twips.h"
#include "services/database.h"
#include "services/folderlock.h"
#include "services/mainmodule.h"
#include "shell/backup.h"
#include "shell/frmlogin.h"
#include "shell/frmnewaccount.h"
#include "shell/startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QScreen>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using platform::place;

namespace {
// "rw-r-----" for 0640, as a file manager shows it.
QString modeText(const QFileInfo &fi)
{
    const QFile::Permissions p = fi.permissions();
    const auto bit = [&p](QFile::Permission flag, char c) {
        return p.testFlag(flag) ? QLatin1Char(c) : QLatin1Char('-');
    };
    // The owner, group and other triples come in that order, each as read, write and execute, so
    // the result always has nine characters.
    return QString() + bit(QFile::ReadOwner, 'r') + bit(QFile::WriteOwner, 'w') +
           bit(QFile::ExeOwner, 'x') + bit(QFile::ReadGroup, 'r') + bit(QFile::WriteGroup, 'w') +
           bit(QFile::ExeGroup, 'x') + bit(QFile::ReadOther, 'r') + bit(QFile::WriteOther, 'w') +
           bit(QFile::ExeOther, 'x');
}

// Uses the effective user, the one whose rights the open calls are checked against. When the
// password database has no entry for it, the numeric uid is shown instead, such as "1001".
QString currentUserName()
{
    const struct passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// Whose a file or folder is and who may do what with it, and who the program runs as.
QString accessText(const QString &what, const QFileInfo &fi)
{
    // The last line lets the reader compare the owner and group shown with the user the program
    // actually runs as, which is usually the cause of a refusal.
    return QStringLiteral("%1: %2\nOwner: %3, group: %4, permissions: %5\nThe program runs as: %6")
        .arg(what, QDir::toNativeSeparators(fi.filePath()), fi.owner(), fi.group(), modeText(fi),
             currentUserName());
}

// The program writes its database and lock file in its folder: on a read-only disk it cannot run.
QString readOnlyDiskText()
{
    return QStringLiteral("The program folder is on a read-only disk or medium, so the program "
                          "cannot start: it keeps its database and lock file there. Nothing has "
                          "been changed.\n\nProgram folder: %1\n\nCopy the whole program folder "
                          "to a writable disk and start the program from there (or make this disk "
                          "writable again, for example with a memory card's lock switch).")
        .arg(QDir::toNativeSeparators(platform::programFolder()));
}

// The text depends on whether the database file exists yet. With no file, the other copy can only
// be creating it; with one, the other copy is restoring over it.
QString waitingText()
{
    // The database is made alone on the folder too, on a first start.
    if (!QFileInfo::exists(db::databasePath()))
        return QStringLiteral("Another copy of the program is making the database in this "
                              "program folder. The program starts when it is ready.");
    return QStringLiteral("Another copy of the program is restoring data into this program "
                          "folder. The program starts when the restore has finished.");
}
} // namespace

// Positions below are in the same units as the client size, so the border placed at 0, 0, 7380,
// 4245 frames the whole window.
frmSplash::frmSplash(QWidget *parent) : Form(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setClientSizeTwips(7380, 4245);
    setObjectName(QStringLiteral("frmSplash"));

    auto *border = new QFrame(this);
    border->setFrameShape(QFrame::Box);
    border->setLineWidth(2);
    place(border, 0, 0, 7380, 4245);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogo"));
    // A missing or unreadable loading.jpg leaves the picture label empty instead of failing the
    // start. A loaded picture is scaled to fit the 2400 square box, keeping its aspect ratio.
    const QPixmap pm(platform::programPath(QStringLiteral("loading.jpg")));
    if (!pm.isNull())
        picture->setPixmap(pm.scaled(platform::px(2400), platform::px(2400), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation));
    place(picture, 240, 360, 2400, 2400);

    lblProductName = new QLabel(this);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big(QStringLiteral("Arial"), 28, QFont::Bold);
    lblProductName->setFont(big);
    place(lblProductName, 2880, 480, 4200, 735);

    auto *subtitle = new QLabel(QStringLiteral("Medical records for the clinic"), this);
    subtitle->setObjectName(QStringLiteral("lblSubtitle"));
    subtitle->setFont(QFont(QStringLiteral("Arial"), 11));
    place(subtitle, 2880, 1320, 4200, 375);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(QFont(QStringLiteral("Arial"), 10));
    place(lblVersion, 2880, 1800, 4200, 300);

    auto *maker = new QLabel(QStringLiteral("Written by the zevra developers"), this);
    maker->setObjectName(QStringLiteral("lblCompany"));
    place(maker, 2880, 2640, 4200, 300);

    auto *legal = new QLabel(
        QStringLiteral("This program keeps confidential patient data. Use it only as the "
                       "clinic's staff, after log-in, and under the licence agreement."),
        this);
    legal->setObjectName(QStringLiteral("lblWarning"));
    legal->setWordWrap(true);
    legal->setFont(QFont(QStringLiteral("Arial"), 8));
    place(legal, 240, 3120, 6900, 855);

    // The waiting note takes exactly the legal text's box and starts hidden; Timer1_Timer hides
    // the legal text before showing it, so the two never overlap.
    lblWaiting = new QLabel(this);
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting->setWordWrap(true);
    lblWaiting->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    lblWaiting->hide();
    place(lblWaiting, 240, 3120, 6900, 855);
    m_legal = legal;

    // Single-shot and connected to the same handler as Timer1, so each retry starts only after the
    // previous check has returned "not ready", and checks never run on top of each other.
    tmrWait.setInterval(250);
    tmrWait.setSingleShot(true);
    connect(&tmrWait, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    // Repeating, but the handler stops it first thing, so it starts the checks once, three seconds
    // after Form_Load starts it.
    Timer1.setInterval(3000);
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
}

// Centres the window in the primary screen's available area, leaving its position as it is when
// there is no primary screen. The version numbers come from build-time macros.
void frmSplash::Form_Load()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(ZEVRA_VERSION_MAJOR)
                            .arg(ZEVRA_VERSION_MINOR)
                            .arg(ZEVRA_VERSION_PATCH));
    lblProductName->setText(platform::appTitle());
    Timer1.start();
}

// Takes the fault as an int and casts it to db::Fault. The faults are grouped by what the user can
// do about them. Any fault not listed gives an empty string, which the caller treats as "let the
// log-in window report it".
QString frmSplash::refusalAtStart(int fault)
{
    const QString folder = QDir::toNativeSeparators(platform::programFolder());
    // The file is only looked at until it passes: nothing in the folder has been written.
    const QString untouched = QStringLiteral(
        "Nothing has been changed: patientinfo.mdb and the files beside it are as they were.");
    // For a file copied in by hand, without the restore's checks.
    const QString putBack =
        QStringLiteral("\n\nTo go on with your data, put back the backup this file came from. "
                       "Either copy that backup's .zevra file over patientinfo.mdb in the "
                       "program folder:\n%1\nand start the program again; or move patientinfo.mdb "
                       "out of that folder, start the program (it makes a new, empty database) "
                       "and choose the backup in File > Restore, which checks a file before it "
                       "uses it.")
            .arg(folder);
    switch (db::Fault(fault)) {
    // For a damaged or foreign file, the only way back is a backup, so the text points straight at
    // copying a .zevra file over the database.
    case db::Fault::Damaged:
    case db::Fault::NotDatabase:
        return QStringLiteral("The database file patientinfo.mdb is damaged or is not this "
                              "program's database, so the program cannot start. ") +
               untouched +
               QStringLiteral("\n\nTo go on with your data, copy a backup's .zevra file over "
                              "patientinfo.mdb in the program folder:\n%1\nthen start the "
                              "program again.")
                   .arg(folder);
    // A newer file is not damaged, so running the newer version is offered first, before a backup
    // made by this version.
    case db::Fault::Newer:
        return QStringLiteral("The database file patientinfo.mdb was written by a newer version "
                              "of this program, so this version cannot use it. ") +
               untouched +
               QStringLiteral("\n\nStart the newer version, or copy a backup's .zevra file "
                              "made by this version over patientinfo.mdb in the program "
                              "folder:\n%1\nthen start the program again.")
                   .arg(folder);
    // These faults get the shared opening line, the detail from db::faultText, and putBack, which
    // also offers the restore route because that route checks a file before using it.
    case db::Fault::TriggersOrViews:
    case db::Fault::Altered:
    case db::Fault::NoAccount:
        return QStringLiteral("The database file patientinfo.mdb is not one this program may "
                              "use, so the program cannot start. ") +
               untouched + QLatin1Char('\n') + db::faultText(db::Fault(fault)) + putBack;
    case db::Fault::Unfinished: {
        QStringList beside;
        // Both log suffixes are tried. The isSymLink test is needed because exists() follows
        // links, so a link whose target is missing would otherwise go unlisted.
        for (const char *suffix : {"-journal", "-wal"})
            if (QFileInfo(db::databasePath() + QLatin1String(suffix)).exists() ||
                QFileInfo(db::databasePath() + QLatin1String(suffix)).isSymLink())
                beside.append(QStringLiteral("patientinfo.mdb") + QLatin1String(suffix));
        // Opening the file would apply that change to it (or make an index file for the log):
        // it was neither opened nor rolled back.
        return QStringLiteral("Beside the database file patientinfo.mdb lies an unfinished "
                              "change (%1) that this program did not leave, so the program "
                              "cannot start: opening the file would apply that change to it. ")
                   .arg(beside.join(QStringLiteral(", "))) +
               untouched +
               QStringLiteral("\n\nIf the file comes from another computer where the program "
                              "was cut off, start the program there so it finishes the change, "
                              "close it, and copy patientinfo.mdb again, alone.") +
               putBack;
    }
    default:
        return QString();
    }
}

// The checks run from the coarsest to the finest: missing, folder, not a regular file, empty, then
// whether the file can be opened for reading and writing. The first one that applies decides the
// message.
QString frmSplash::fileProblemAtStart()
{
    const QString path = db::databasePath();
    const QString folder = QDir::toNativeSeparators(platform::programFolder());
    const QFileInfo fi(path);
    // Only a missing file is a first start: anything else in its place is somebody's data.
    if (!fi.exists() && !fi.isSymLink())
        return QString();
    const QString replace =
        QStringLiteral("\n\nTo go on with your data, copy a backup's .zevra file over "
                       "patientinfo.mdb in the program folder:\n%1\nthen start the program "
                       "again.")
            .arg(folder);
    if (fi.isDir())
        return QStringLiteral("patientinfo.mdb in the program folder is a folder, not the "
                              "database file, so the program cannot start. Nothing has been "
                              "changed.\n\nMove that folder out of the program folder:\n%1\n"
                              "then copy a backup's .zevra file there as patientinfo.mdb and "
                              "start the program again. (With no patientinfo.mdb at all, the "
                              "program starts with a new, empty database.)")
            .arg(folder);
    if (!fi.isFile())
        return QStringLiteral("patientinfo.mdb in the program folder is not a regular file, so "
                              "the program cannot start. Nothing has been changed.") +
               replace;
    // A zero-byte file would otherwise be opened as a new database, so it is refused and left in
    // place.
    if (fi.size() == 0)
        return QStringLiteral("The database file patientinfo.mdb is empty (0 bytes), so the "
                              "program cannot start. The file has been left as it is.") +
               replace;
    // The file is opened read-write only to test access, and closed at once. Only EROFS and the
    // permission errors get a message here; any other errno falls through to an empty result,
    // leaving the later open to report its cause.
    const int fd = platform::safefile::openFile(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0)
        ::close(fd);
    else if (errno == EROFS)
        return readOnlyDiskText();
    else if (errno == EACCES || errno == EPERM)
        return QStringLiteral("The program may not read and write the database file "
                              "patientinfo.mdb, so it cannot start. The file has been left as it "
                              "is.\n\n") +
               accessText(QStringLiteral("File"), fi) +
               QStringLiteral("\n\nGive the user who runs the program read and write permission "
                              "on the file (for example, make that user its owner with "
                              "permissions rw-------), then start the program again.");
    return QString();
}

// EROFS is checked before anything else because no change to the file can help on a read-only
// disk. The file tests follow in an order where each one rules out a case for the next.
QString frmSplash::lockProblemAtStart(int error)
{
    if (error == EROFS)
        return readOnlyDiskText();
    const QString path = QDir(platform::programFolder()).filePath(folderlock::fileName());
    const QFileInfo fi(path);
    const QString file = QDir::toNativeSeparators(path);
    const QString cause = QString::fromLocal8Bit(std::strerror(error));
    const QString again = QStringLiteral(", then start the program again; it makes its own lock "
                                         "file.");
    QString text = QStringLiteral(
        "The program cannot lock its program folder, so it cannot start. (While it runs, the "
        "program holds the lock file zevra.lock, so that a restore in another copy of the program "
        "never replaces the data under it.) Nothing has been changed.\n\n");
    // The link test has to come first: QFileInfo follows links, so a link to a folder would read
    // as a folder, and a dangling one as missing.
    if (fi.isSymLink())
        return text +
               QStringLiteral("zevra.lock in the program folder is a link to %1, not the "
                              "program's lock file.\nFile: %2\n\nRemove the link")
                   .arg(QDir::toNativeSeparators(fi.symLinkTarget()), file) +
               again;
    if (fi.isDir())
        return text +
               QStringLiteral("zevra.lock in the program folder is a folder, not the program's "
                              "lock file.\nFolder: %1\n\nMove that folder out of the program "
                              "folder")
                   .arg(file) +
               again;
    // With no lock file at all, the open failed while creating it, so the message shows the rights
    // of the program folder, not those of a file.
    if (!fi.exists())
        return text +
               QStringLiteral("The program may not make its lock file in the program folder "
                              "(%1).\n")
                   .arg(cause) +
               accessText(QStringLiteral("Folder"), QFileInfo(platform::programFolder())) +
               QStringLiteral("\n\nGive the user who runs the program read and write "
                              "permission on the program folder (for example, make that user its "
                              "owner with permissions rwx------), then start the program again.");
    if (!fi.isFile())
        return text +
               QStringLiteral("zevra.lock in the program folder is not a regular file.\nFile: "
                              "%1\n\nRemove it")
                   .arg(file) +
               again;
    // Only a permission error on an existing regular file reaches here. EPERM additionally gets
    // the immutable note, because that error can come even when the permission bits allow writing.
    if (error == EACCES || error == EPERM) {
        text += QStringLiteral("The program may not open its lock file (%1).\n").arg(cause) +
                accessText(QStringLiteral("File"), fi) +
                QStringLiteral("\n\nGive the user who runs the program read and write "
                               "permission on the file (for example, make that user its owner "
                               "with permissions rw-------), or remove the file while no copy of "
                               "the program runs; then start the program again.");
        if (error == EPERM)
            text += QStringLiteral(" If its permissions allow that already, the file is marked "
                                   "as not to be changed (immutable): its owner or the "
                                   "computer's administrator must remove that mark first.");
        return text;
    }
    // Any other error on an existing, openable regular file is taken to come from the locking call
    // itself, hence the advice to move to a disk that supports file locks.
    return text +
           QStringLiteral("The lock on zevra.lock could not be taken (%1).\nFile: %2\n\nThe "
                          "program folder must be on a disk that supports file locks (a local "
                          "disk, or a network share that locks files). Copy the program folder "
                          "to such a disk, then start the program from there.")
               .arg(cause, file);
}

void frmSplash::Timer1_Timer()
{
    // Stopped first, so the repeating timer never starts a second check while the message boxes
    // below wait for the user.
    Timer1.stop();
    // A restore in another copy replaces the data under everyone: the start waits for it. One
    // that was interrupted is finished (or undone) before the database is opened.
    const backup::StartResult start = backup::prepareStart();
    // A lock that cannot be taken ends the start before the database is looked at, since another
    // copy could otherwise restore under this one.
    if (start.lockError != 0) {
        platform::Forms::unload<frmSplash>();
        platform::msgBox(lockProblemAtStart(start.lockError), QMessageBox::Ok,
                         platform::Icon::Critical);
        platform::endProgram();
        return;
    }
    // Not ready means another copy holds the folder. The handler returns here and tmrWait calls it
    // again 250 ms later, repeating until the other copy has finished.
    if (!start.ready) {
        m_legal->hide();
        lblWaiting->setText(waitingText());
        lblWaiting->show();
        tmrWait.start();
        return;
    }
    using Outcome = backup::StartOutcome::Kind;
    // Stuck means the interrupted restore could be neither finished nor undone, so the program
    // stops rather than open data in that state.
    if (start.outcome.kind == Outcome::Stuck) {
        platform::Forms::unload<frmSplash>();
        platform::msgBox(
            backup::failureText(
                QStringLiteral("A restore that was cut off could be neither finished nor undone, "
                               "so the program cannot start without putting your data at risk. "
                               "Mend the cause below (free disk space, or give the program's "
                               "user write permission in its folder), then start the program "
                               "again; it finishes the restore then."),
                start.outcome.failures),
            QMessageBox::Ok, platform::Icon::Critical);
        platform::endProgram();
        return;
    }
    // A rollback is only a warning: the data are back as they were before the restore, so the
    // start goes on to the file checks.
    if (start.outcome.kind == Outcome::RolledBack)
        platform::msgBox(backup::failureText(QStringLiteral("A restore that was cut off could "
                                                            "not be finished and has been undone; "
                                                            "the data are as they were before "
                                                            "it. This step failed:"),
                                             start.outcome.failures),
                         QMessageBox::Ok, platform::Icon::Warning);
    // The file checks run only after any interrupted restore has been settled, so they see the
    // database that will actually be opened.
    const QString problem = fileProblemAtStart();
    if (!problem.isEmpty()) {
        platform::Forms::unload<frmSplash>();
        platform::msgBox(problem, QMessageBox::Ok, platform::Icon::Critical);
        platform::endProgram();
        return;
    }
    // With no account yet, the single account is created first.
    bool haveAccount = false;
    // LoadUserCredentials returns whether an account exists. It throws RuntimeError when the
    // database cannot be used, and db::faultOf maps that error to a fault for refusalAtStart.
    try {
        haveAccount = mainmodule::LoadUserCredentials();
    } catch (const RuntimeError &e) {
        // A file the program cannot use is left untouched and the user told how to replace it;
        // other failures (locked, read-only) the log-in window reports with their cause.
        const QString refusal = refusalAtStart(int(db::faultOf(e)));
        if (!refusal.isEmpty()) {
            platform::Forms::unload<frmSplash>();
            platform::msgBox(refusal, QMessageBox::Ok, platform::Icon::Critical);
            platform::endProgram();
            return;
        }
        // For faults with no refusal text, the log-in window is opened so it can report the
        // failure with its cause, rather than offering to create an account.
        haveAccount = true;
    }
    if (haveAccount)
        platform::Forms::show<frmLogin>();
    else
        platform::Forms::show<frmnewaccount>();
    // The next window is shown before the splash is unloaded, so the program is never left with no
    // window open.
    platform::Forms::unload<frmSplash>();
}

// The splash cannot be dismissed early: a close from the window manager (its close box, Alt+F4)
// would leave the program running with no window. Only the program's own unload closes it.
void frmSplash::closeEvent(QCloseEvent *e)
{
    // spontaneous() is true for closes that come from the window manager, and those are ignored.
    // Unloads from within the program are not spontaneous and close the splash normally.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    Form::closeEvent(e);
}
