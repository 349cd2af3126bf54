#include "shell/restore.h"

#include "platform/heldfolder.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/seam.h"
#include "services/database.h"
#include "services/databasecheck.h"
#include "services/folderlock.h"
#include "services/runtimeerror.h"
#include "shell/backup.h"
#include "shell/backupset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace backup {
namespace {

namespace sf = platform::safefile;

// What a restore stages beside the live files, and the folders it replaces.
const QString StagedSuffix = QStringLiteral(".restore.part~");
const QString OldSuffix = QStringLiteral(".old~");
// Written once everything is staged: from then on an interrupted restore is finished, not undone.
const QString CommitMark = QStringLiteral("patientinfo.mdb.restore-commit~");
// Inside a folder that cannot be renamed (a mount point), its content is swapped instead: the
// restored files are brought in, the live ones set aside, then the restored ones moved up.
const QString InsideNew = QStringLiteral(".restore-new~");
const QString InsideNewPart = QStringLiteral(".restore-new.part~");
const QString InsideIn = QStringLiteral(".restore-in~");
const QString InsideOld = QStringLiteral(".restore-old~");

platform::Seam<RestoreStep> g_stopAfter;
platform::Seam<std::pair<QString, FolderFault>> g_folderFault;
platform::Seam<bool> g_failDatabaseSwap;

bool folderFault(const QString &name, FolderFault fault)
{
    const auto played = g_folderFault.get();
    return played && name == played->first &&
           (played->second == fault || played->second == FolderFault::CannotRenameOrFill);
}

// The test seam: true once, right after the chosen step.
bool stopsAfter(RestoreStep step)
{
    return g_stopAfter.takeIf([step](RestoreStep chosen) { return chosen == step; });
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A copy made in write-ahead-log mode is given the rollback journal the program's own files use
// before SQLite sees it: otherwise opening it makes -wal and -shm files beside it, and the live
// database would stay in that mode for good.
bool useRollbackJournal(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray versions = f.read(20).mid(18);
    if (versions.size() != 2)
        return false;
    if (versions == QByteArray("\x01\x01", 2))
        return true;
    return f.seek(18) && f.write("\x01\x01", 2) == 2 && f.flush() && ::fsync(f.handle()) == 0;
}

QString stagedPath(const QString &live)
{
    return live + StagedSuffix;
}

// Moves the top-level entries of `from` into `to` (one file system, so each is a rename),
// leaving out the swap's own working folders. Names are taken as the file system's bytes.
bool moveEntries(const QString &from, const QString &to, QStringList *failures)
{
    QString why;
    const sf::HeldFolder source = sf::HeldFolder::open(from, &why);
    const auto entries = source.list(&why);
    if (!why.isEmpty()) {
        failures->append(QStringLiteral("reading the folder %1 (%2)").arg(native(from), why));
        return false;
    }
    const sf::HeldFolder target =
        platform::makePrivateFolder(to) ? sf::HeldFolder::open(to) : sf::HeldFolder();
    if (!target.isOpen()) {
        failures->append(QStringLiteral("creating the folder %1").arg(native(to)));
        return false;
    }
    for (const sf::HeldFolder::Entry &entry : entries) {
        const QString name = sf::shownName(entry.name);
        if (name == InsideNew || name == InsideNewPart || name == InsideIn || name == InsideOld)
            continue;
        if (!source.rename(entry.name, target, entry.name, &why)) {
            failures->append(
                QStringLiteral("moving %1 (%2)").arg(native(source.pathOf(entry.name)), why));
            return false;
        }
    }
    source.sync();
    target.sync();
    return true;
}

// The swap, step by step: what lies in the program folder and what a start after a kill does.
// The start runs finishInterruptedRestore() alone on the folder (exclusive lock).
//
// 1. Staging. patientinfo.mdb.restore.part~ (the chosen copy, checked), images.restore.part~ (the
//    set's pictures of the copy alone) and telecon.restore.part~ (the live files linked, the set's
//    copied over them), each file written beside its final name under a staging name of fixed
//    length (.zevra-<16 hex>.part~). No commit mark. A start removes every *.part~* and *.old~
//    entry of the program folder and the work folders inside images and telecon: the data are
//    unchanged.
// 2. Committed. Everything staged is on the disk, then patientinfo.mdb.restore-commit~ is
//    written. From here on a start finishes the restore from where it stands (steps 3-5), and
//    undoes it only when a step cannot be done.
// 3. Folders, images then telecon. A folder that can be renamed goes aside as <folder>.old~ and
//    the staged one takes its name (between the two renames the folder is missing: the start
//    renames the staged one in). One that cannot (a mount point) or must not (a link to a folder
//    elsewhere) keeps its place and has its content swapped inside it: the staged files move (or
//    are copied through .restore-new.part~) to .restore-new~, the live ones to .restore-old~,
//    .restore-new~ is renamed .restore-in~ and its files move up, leaving it empty until step 5;
//    which of these work folders exist tells the start where to go on.
// 4. Database. The staged copy is renamed over patientinfo.mdb, then the journals of the old file
//    are removed (by the start too, should a kill come between). It goes last, so until here an
//    undo only has to put the folders back.
// 5. Done. The commit mark is removed, then the .old~ folders and work folders with it.
// A step that fails during the restore or at a start is undone (folders back, database
// untouched) and the user told so; one that can be neither finished nor undone is named, and the
// program ends rather than run on a half-restored folder.

// The live folder `name`, its staged copy and the name it is set aside under.
struct FolderSwap
{
    explicit FolderSwap(const char *name)
        : folder(QDir(platform::programFolder()).filePath(QLatin1String(name))),
          staged(stagedPath(folder)), aside(folder + OldSuffix)
    {
    }
    QString folder, staged, aside;
};

// Puts the staged folder `name` in place of the live one, renaming the live one aside. A folder
// that cannot be renamed (a mount point) has its content swapped instead: the restored files are
// brought inside it, the live ones set aside there, then the restored ones moved up. Every step
// can run again after a kill and carries on from where the folder stands.
bool swapFolder(const char *name, QStringList *failures)
{
    const FolderSwap paths(name);
    const QString &folder = paths.folder, &staged = paths.staged, &aside = paths.aside;
    const QDir inside(folder);
    QString why;
    const auto failed = [&](const QString &line) {
        failures->append(line);
        return false;
    };

    if (!sf::exists(inside.filePath(InsideIn)) && !sf::exists(inside.filePath(InsideNew))) {
        if (!sf::exists(staged))
            return true; // in place already
        if (!sf::exists(folder)) {
            if (!sf::replace(staged, folder, &why))
                return failed(QStringLiteral("putting the restored %1 folder in place (%2)")
                                  .arg(QLatin1String(name), why));
            return true;
        }
        sf::removeTree(aside);
        if (folderFault(QLatin1String(name), FolderFault::CannotRename))
            why = QString::fromLocal8Bit(std::strerror(EBUSY));
        else if (QFileInfo(folder).isSymLink())
            // A link to pictures kept elsewhere (a bigger disk) stays, as a mount point does.
            why = QStringLiteral("a link to %1").arg(native(QFileInfo(folder).symLinkTarget()));
        else if (sf::replace(folder, aside, &why)) {
            if (sf::replace(staged, folder, &why))
                return true;
            sf::replace(aside, folder, nullptr);
            return failed(QStringLiteral("putting the restored %1 folder in place (%2)")
                              .arg(QLatin1String(name), why));
        }
        // The restored files come inside the folder: moved when they can be, else copied.
        const QString renameWhy = why;
        const bool fill = !folderFault(QLatin1String(name), FolderFault::CannotRenameOrFill);
        if (!fill || !sf::replace(staged, inside.filePath(InsideNew), &why)) {
            const QString part = inside.filePath(InsideNewPart);
            sf::removeTree(part);
            sf::TreeCopy copy;
            QStringList copyFailures;
            copy.failures = &copyFailures;
            copy.link = true;
            if (!fill)
                copy.fail(QStringLiteral("copying into %1 (%2)")
                              .arg(native(folder), QString::fromLocal8Bit(std::strerror(EXDEV))));
            else if (!platform::makePrivateFolder(part))
                copy.fail(QStringLiteral("creating the folder %1").arg(native(part)));
            else
                copy.run(sf::HeldFolder::open(staged), sf::HeldFolder::open(part));
            if (copy.ok && !sf::syncFileSystem(folder)) {
                copy.ok = false;
                why = QStringLiteral("the copies could not be written to the disk");
            }
            if (!copy.ok || !sf::replace(part, inside.filePath(InsideNew), &why)) {
                sf::removeTree(part);
                failures->append(
                    QStringLiteral("the %1 folder can neither be renamed (%2) nor take the "
                                   "restored files")
                        .arg(native(folder), renameWhy));
                failures->append(copyFailures.isEmpty() ? why : copyFailures.first());
                return false;
            }
            sf::removeTree(staged);
        }
        sf::syncFolder(folder);
    }
    if (sf::exists(inside.filePath(InsideNew))) {
        if (!moveEntries(folder, inside.filePath(InsideOld), failures))
            return false;
        if (!sf::replace(inside.filePath(InsideNew), inside.filePath(InsideIn), &why))
            return failed(
                QStringLiteral("moving %1 (%2)").arg(native(inside.filePath(InsideNew)), why));
    }
    if (stopsAfter(RestoreStep::ContentSetAside))
        return false;
    // The emptied .restore-in~ stays until the swap is done: an undo moves the restored files
    // back down into it, so none of them is left among the live ones.
    if (!moveEntries(inside.filePath(InsideIn), folder, failures))
        return false;
    sf::syncFolder(folder);
    return true;
}

// Undoes what swapFolder did to the folder `name`, so the live files are back in place.
bool unswapFolder(const char *name, QStringList *failures)
{
    const FolderSwap paths(name);
    const QString &folder = paths.folder, &staged = paths.staged, &aside = paths.aside;
    const QDir inside(folder);
    QString why;
    if (sf::exists(inside.filePath(InsideIn))) {
        // Restored files moved up go back down; the live ones set aside come back.
        if (!moveEntries(folder, inside.filePath(InsideIn), failures))
            return false;
    }
    if (sf::exists(inside.filePath(InsideOld)) &&
        !moveEntries(inside.filePath(InsideOld), folder, failures))
        return false;
    for (const QString &work : {InsideIn, InsideNew, InsideNewPart, InsideOld})
        sf::removeTree(inside.filePath(work));
    if (sf::exists(aside)) {
        if (sf::exists(folder) && !sf::exists(staged) && !sf::replace(folder, staged, &why)) {
            failures->append(QStringLiteral("moving %1 (%2)").arg(native(folder), why));
            return false;
        }
        if (!sf::exists(folder) && !sf::replace(aside, folder, &why)) {
            failures->append(QStringLiteral("putting %1 back (%2)").arg(native(folder), why));
            return false;
        }
    }
    sf::syncFolder(platform::programFolder());
    return true;
}

enum class Roll { Done, Failed, Stopped };

// Swaps the staged folders, then the staged database, in for the live ones; the database goes
// last, so that until then the swap can be undone.
Roll rollForward(QStringList *failures)
{
    const QDir program(platform::programFolder());
    const QString live = db::databasePath();
    for (const char *name : DataFolders) {
        if (!swapFolder(name, failures))
            return failures->isEmpty() ? Roll::Stopped : Roll::Failed;
    }
    sf::syncFolder(program.path());
    if (stopsAfter(RestoreStep::FoldersSwapped))
        return Roll::Stopped;
    QString why;
    if (sf::exists(stagedPath(live))) {
        if (g_failDatabaseSwap.get())
            why = QString::fromLocal8Bit(std::strerror(EIO));
        if (!why.isEmpty() || !sf::replace(stagedPath(live), live, &why)) {
            failures->append(QStringLiteral("replacing the database (%1)").arg(why));
            return Roll::Failed;
        }
        if (stopsAfter(RestoreStep::DatabaseRenamed))
            return Roll::Stopped;
    }
    // A journal left by a crash belongs to the old file and must not be rolled into the new: the
    // new one was never opened before the commit mark goes, so whatever journal lies beside it
    // now is the old file's.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(live + QLatin1String(suffix));
    sf::syncFolder(program.path());
    if (stopsAfter(RestoreStep::DatabaseSwapped))
        return Roll::Stopped;
    QFile::remove(program.filePath(CommitMark));
    sf::syncFolder(program.path());
    return Roll::Done;
}

// Puts the live folders back after a swap that could not be finished; the database was not yet
// replaced. True when everything is as it was.
bool rollBack(QStringList *failures)
{
    bool ok = true;
    for (const char *name : DataFolders)
        ok = unswapFolder(name, failures) && ok;
    if (ok) {
        QFile::remove(QDir(platform::programFolder()).filePath(CommitMark));
        sf::syncFolder(platform::programFolder());
    }
    return ok;
}

// Removes whatever a restore staged or set aside, unless a swap is still to be finished.
void sweepStaged()
{
    const QDir program(platform::programFolder());
    if (sf::exists(program.filePath(CommitMark)))
        return;
    const QStringList leftovers =
        program.entryList({QStringLiteral("*") + sf::PartSuffix + QStringLiteral("*"),
                           QStringLiteral("*") + OldSuffix},
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : leftovers)
        sf::removeTree(program.filePath(name));
    for (const char *name : DataFolders)
        for (const QString &work : {InsideIn, InsideNew, InsideNewPart, InsideOld})
            sf::removeTree(QDir(program.filePath(QLatin1String(name))).filePath(work));
}

// Finishes (or, failing that, undoes) a swap whose commit mark is written.
StartOutcome completeSwap()
{
    StartOutcome out;
    const Roll roll = rollForward(&out.failures);
    if (roll == Roll::Stopped)
        return out;
    if (roll == Roll::Done) {
        out.kind = StartOutcome::Kind::Finished;
    } else {
        out.kind =
            rollBack(&out.failures) ? StartOutcome::Kind::RolledBack : StartOutcome::Kind::Stuck;
    }
    sweepStaged();
    return out;
}

// The pictures of the copy the set holds, and where.
struct SetPictures
{
    SetItems files;          // found in the set
    SetItems held;           // what the set's folders hold, to find them there
    QByteArrayList missing;  // in the copy's list, but not found in the set
    bool mayBeNewer = false; // no list of the copy's own: what the set's folders hold now
    QStringList failures;
};

SetPictures picturesOf(const BackupSet &set, QByteArrayView copyName, const QByteArray &print)
{
    SetPictures out;
    if (const std::optional<CopyList> list = set.listFor(copyName, print)) {
        bool recorded = false;
        // Without a record of the folders, only the versions set aside are found for certain.
        QStringList unread;
        out.held = set.mirror(&recorded, &unread);
        for (const SetItem &item : list->items) {
            if (set.holds(item, out.held))
                out.files.insert(item.path, item);
            else
                out.missing.append(item.path);
        }
        out.mayBeNewer = list->legacy;
        return out;
    }
    QString why;
    if (!set.walkFolders(&out.files, &why)) {
        out.failures.append(why);
        return out;
    }
    for (SetItem &file : out.files)
        file.id = BackupSet::newId();
    out.held = out.files;
    out.mayBeNewer = !out.files.isEmpty();
    return out;
}

// The pictures the restored data name (patients' photos, clinical images, the profile pictures)
// that the set does not hold, with those of the copy's list it could not find; and the records
// that show no picture now because of them.
void lackingPictures(const QString &database, const SetPictures &pictures, RestoreOutcome *out)
{
    QSet<QString> missing;
    for (const QByteArray &path : pictures.missing)
        missing.insert(sf::shownName(path));
    QMap<qint64, QString> patients;
    QStringList profiles;
    try {
        db::Connection file(database, db::Connection::Mode::ReadOnly);
        // Stored as a full path, perhaps of another computer: its name in images.
        const auto lacks = [&](const QString &stored) {
            const QString name = stored.mid(std::max(stored.lastIndexOf(QLatin1Char('/')),
                                                     stored.lastIndexOf(QLatin1Char('\\'))) +
                                            1);
            if (name.isEmpty() ||
                pictures.files.contains(QByteArrayLiteral("images/") + QFile::encodeName(name)))
                return false;
            missing.insert(QStringLiteral("images/") + name);
            return true;
        };
        QMap<qint64, QString> names;
        file.each(QStringLiteral("SELECT patientId, firstname, middlename, lastname, photofile "
                                 "FROM generalinfo"),
                  {}, [&](const db::Row &r) {
                      QStringList parts;
                      for (int i = 1; i <= 3; ++i)
                          if (const QString part = r[i].toString().simplified(); !part.isEmpty())
                              parts.append(part);
                      // A message names the patient; it does not show a whole field.
                      QString name = parts.join(QLatin1Char(' '));
                      if (name.size() > 80)
                          name = name.left(79) + QChar(0x2026);
                      const qint64 id = r[0].toLongLong();
                      names.insert(id, name);
                      if (lacks(r[4].toString()))
                          patients.insert(id, names.value(id));
                  });
        file.each(QStringLiteral("SELECT image_id, imagefile FROM images"), {},
                  [&](const db::Row &r) {
                      if (lacks(r[1].toString()))
                          patients.insert(r[0].toLongLong(), names.value(r[0].toLongLong()));
                  });
        file.each(QStringLiteral("SELECT photofile FROM physician_profile"), {},
                  [&](const db::Row &r) {
                      if (lacks(r[0].toString()))
                          profiles.append(QStringLiteral("the physician profile"));
                  });
        file.each(QStringLiteral("SELECT logofile FROM clinical_profile"), {},
                  [&](const db::Row &r) {
                      if (lacks(r[0].toString()))
                          profiles.append(QStringLiteral("the clinic profile"));
                  });
    } catch (const RuntimeError &) {
        // Checked a moment ago; a file that cannot be read now fails the restore further on.
    }
    out->missingPictures = QStringList(missing.cbegin(), missing.cend());
    out->missingPictures.sort();
    for (auto it = patients.cbegin(); it != patients.cend(); ++it)
        out->withoutPicture.append(
            it.value().isEmpty() ? QStringLiteral("patient %1").arg(it.key())
                                 : QStringLiteral("patient %1, %2").arg(it.key()).arg(it.value()));
    profiles.removeDuplicates();
    out->withoutPicture.append(profiles);
}

// Copies the set's pictures of `folder` ("images") into the staged folder `into`.
void stagePictures(const BackupSet &set, const SetPictures &pictures, QByteArrayView folder,
                   const sf::HeldFolder &into, sf::TreeCopy *copy)
{
    QString why;
    for (const SetItem &file : pictures.files) {
        const auto [dir, name] = splitSetPath(file.path);
        if (!copy->ok || !(dir == folder || dir.startsWith(folder.toByteArray() + '/')))
            continue;
        const QByteArrayView inner = dir.sliced(qMin(dir.size(), folder.size() + 1));
        const sf::HeldFolder target = into.reach(inner, true, &why);
        if (!target.isOpen()) {
            copy->fail(
                QStringLiteral("creating the folder %1 (%2)").arg(native(into.pathOf(inner)), why));
            continue;
        }
        const int fd = set.openVersion(file, pictures.held);
        if (fd < 0) {
            copy->fail(QStringLiteral("copying %1 (no longer in the backup folder)")
                           .arg(set.pathOf(file.path)));
            continue;
        }
        QFile in;
        in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        const sf::CopyResult r = sf::copyInto(in, target, name);
        if (!r.why.isEmpty()) {
            copy->diskFull = copy->diskFull || r.diskFull;
            copy->fail(QStringLiteral("copying %1 (%2)").arg(set.pathOf(file.path), r.why));
        }
    }
}

} // namespace

namespace testing {
void stopRestoreAfter(std::optional<RestoreStep> step)
{
    g_stopAfter.set(step);
}
void failFolder(const QString &name, std::optional<FolderFault> fault)
{
    if (fault)
        g_folderFault.set(std::pair{name, *fault});
    else
        g_folderFault.clear();
}
void failDatabaseSwap(bool fail)
{
    g_failDatabaseSwap.set(fail ? std::optional<bool>(true) : std::nullopt);
}
} // namespace testing

RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap)
{
    RestoreOutcome out;
    const QString program = platform::programFolder();
    const QString live = db::databasePath();
    const QString staged = stagedPath(live);
    // The data are replaced under every copy of the program on this folder: none may be running.
    const folderlock::Exclusive alone;
    if (alone.result() == folderlock::Result::Busy) {
        out.refusal = Refusal::InUse;
        return out;
    }
    if (alone.result() == folderlock::Result::Unavailable) {
        out.failures.append(QStringLiteral("locking the program folder %1 (%2)")
                                .arg(native(program), folderlock::process().error()));
        return out;
    }
    // An earlier restore that stopped half way is finished (or cleared) before this one starts.
    const StartOutcome earlier = finishInterruptedRestore();
    if (earlier.kind == StartOutcome::Kind::Stuck) {
        out.failures = earlier.failures;
        out.halfway = true;
        return out;
    }

    const auto refuse = [&](Refusal r) {
        sweepStaged();
        out.refusal = r;
        return out;
    };
    // The copy is opened once, as a file of its own and not through a link; its set is what lies
    // beside it, read without following any link in it.
    const QFileInfo chosen(backupFile);
    const QByteArray copyName = QFile::encodeName(chosen.fileName());
    const BackupSet set(sf::HeldFolder::open(chosen.absolutePath()));
    QFile chosenCopy;
    if (const int fd = set.root().openRead(copyName); fd >= 0)
        chosenCopy.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    else
        return refuse(Refusal::Unreadable);
    // The cheap checks first: nothing is copied for a file that cannot be restored.
    const Refusal header = checkHeader(backupFile);
    if (header != Refusal::None)
        return refuse(header);
    const SetPictures pictures =
        picturesOf(set, copyName, BackupSet::fingerprint(chosenCopy.handle()));
    if (!pictures.failures.isEmpty()) {
        out.failures = pictures.failures;
        return refuse(Refusal::None);
    }
    qint64 needed = chosenCopy.size();
    for (const SetItem &file : std::as_const(pictures.files))
        needed += file.size;
    const QStorageInfo disk(program);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed)
        return refuse(Refusal::DiskFull);

    // The check reads the very bytes that will be swapped in.
    const sf::CopyResult copied =
        sf::copyInto(chosenCopy, sf::HeldFolder::open(QFileInfo(staged).absolutePath()),
                     QFile::encodeName(QFileInfo(staged).fileName()));
    if (!copied.why.isEmpty())
        return refuse(copied.diskFull ? Refusal::DiskFull : Refusal::Unreadable);
    if (!useRollbackJournal(staged))
        return refuse(Refusal::Unreadable);
    const Refusal check = checkDatabaseFile(staged);
    if (check != Refusal::None)
        return refuse(check);

    out.picturesMayBeNewer = pictures.mayBeNewer;
    lackingPictures(staged, pictures, &out);

    // The folders as they will be: images holds the copy's pictures alone, so a picture the set
    // lacks leaves its record without one, never with another's; telecon keeps the live files
    // with the set's over them.
    for (const char *name : DataFolders) {
        const QString folder = QDir(program).filePath(QLatin1String(name));
        const QString stagedFolder = stagedPath(folder);
        sf::TreeCopy copy;
        copy.failures = &out.failures;
        const sf::HeldFolder into = platform::makePrivateFolder(stagedFolder)
                                        ? sf::HeldFolder::open(stagedFolder)
                                        : sf::HeldFolder();
        if (!into.isOpen()) {
            copy.fail(QStringLiteral("creating the folder %1").arg(native(stagedFolder)));
        } else if (QLatin1String(name) == QLatin1String("telecon") && QFileInfo(folder).isDir()) {
            copy.link = true;
            copy.run(sf::HeldFolder::open(folder), into);
        }
        stagePictures(set, pictures, name, into, &copy);
        if (copy.diskFull) {
            out.failures.clear();
            return refuse(Refusal::DiskFull);
        }
    }
    if (!out.failures.isEmpty()) {
        sweepStaged();
        return out;
    }
    // Everything staged reaches the disk before the mark that commits to it.
    if (!sf::syncFileSystem(program)) {
        sweepStaged();
        out.failures.append(
            QStringLiteral("writing the restored files to the disk in %1").arg(native(program)));
        return out;
    }
    if (stopsAfter(RestoreStep::Staged))
        return out;
    if (beforeSwap && !beforeSwap()) {
        sweepStaged();
        out.cancelled = true;
        return out;
    }

    db::close();
    if (!sf::writeDurably(QDir(program).filePath(CommitMark), QByteArray("restore\n"))) {
        sweepStaged();
        out.failures.append(QStringLiteral("recording the restore in %1").arg(native(program)));
        return out;
    }
    if (stopsAfter(RestoreStep::Committed))
        return out;
    switch (rollForward(&out.failures)) {
    case Roll::Stopped: // the test seam: left as a kill would leave it
        return out;
    case Roll::Failed:
        if (rollBack(&out.failures)) {
            sweepStaged();
        } else {
            out.halfway = true;
            out.failures.append(
                QStringLiteral("the next start of the program finishes or undoes the restore"));
        }
        return out;
    case Roll::Done:
        sweepStaged();
        break;
    }
    out.replaced = true;
    // The file swapped in is the copy checked whole above: its opens take the cheap check.
    db::adoptLiveFile();
    try {
        db::live().handle();
    } catch (const RuntimeError &e) {
        out.failures.append(
            QStringLiteral("opening the restored database (%1)").arg(QString::fromUtf8(e.what())));
    }
    return out;
}

StartOutcome finishInterruptedRestore()
{
    StartOutcome out;
    if (sf::exists(QDir(platform::programFolder()).filePath(CommitMark)))
        out = completeSwap();
    sweepStaged();
    return out;
}

} // namespace backup
