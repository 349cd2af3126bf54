#include "shell/restore.h"

#include "platform/heldfolder.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/seam.h"
#include "platform/worker.h"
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
bool useRollbackJournal(const sf::HeldFolder &program, const QByteArray &name)
{
    const int fd = program.openReadWrite(name);
    if (fd < 0)
        return false;
    QFile f;
    f.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle);
    const QByteArray versions = f.read(20).mid(18);
    if (versions.size() != 2)
        return false;
    if (versions == QByteArray("\x01\x01", 2))
        return true;
    return f.seek(18) && f.write("\x01\x01", 2) == 2 && f.flush() && ::fsync(f.handle()) == 0;
}

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// The program folder, held for one step of the swap; every name in it is reached from here.
sf::HeldFolder programFolder(QStringList *failures = nullptr)
{
    QString why;
    sf::HeldFolder program = sf::HeldFolder::open(platform::programFolder(), &why);
    if (!program.isOpen() && failures)
        failures->append(QStringLiteral("reading the program folder %1 (%2)")
                             .arg(native(platform::programFolder()), why));
    return program;
}

QByteArray liveDatabaseName()
{
    return encoded(QFileInfo(db::databasePath()).fileName());
}

bool has(const sf::HeldFolder &folder, QByteArrayView name)
{
    return folder.isOpen() && folder.stat(name).kind != sf::HeldFolder::Kind::Missing;
}

// A sync whose failure fails the step: a swap the disk did not confirm is not done.
bool synced(const sf::HeldFolder &folder, QStringList *failures)
{
    QString why;
    if (folder.sync(&why))
        return true;
    failures->append(
        QStringLiteral("writing the folder %1 to the disk (%2)").arg(native(folder.path()), why));
    return false;
}

// Moves the top-level entries of `from` into `to` (one file system, so each is a rename),
// leaving out the swap's own working folders. Names are taken as the file system's bytes.
bool moveEntries(const sf::HeldFolder &from, const sf::HeldFolder &to, QStringList *failures)
{
    QString why;
    if (!from.isOpen() || !to.isOpen()) {
        failures->append(
            QStringLiteral("moving the restored files (a folder could not be opened)"));
        return false;
    }
    const auto entries = from.list(&why);
    if (!why.isEmpty()) {
        failures->append(
            QStringLiteral("reading the folder %1 (%2)").arg(native(from.path()), why));
        return false;
    }
    for (const sf::HeldFolder::Entry &entry : entries) {
        const QString name = sf::shownName(entry.name);
        if (name == InsideNew || name == InsideNewPart || name == InsideIn || name == InsideOld)
            continue;
        if (!from.rename(entry.name, to, entry.name, &why)) {
            failures->append(
                QStringLiteral("moving %1 (%2)").arg(native(from.pathOf(entry.name)), why));
            return false;
        }
    }
    return synced(from, failures) && synced(to, failures);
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

// The live folder `name`, its staged copy and the name it is set aside under, all in the held
// program folder; `inside` is the live folder itself (a link to one elsewhere followed, as the
// user put it there), when there is one.
struct FolderSwap
{
    FolderSwap(const sf::HeldFolder &programFolder, const char *folderName)
        : program(programFolder), name(folderName), staged(name + encoded(StagedSuffix)),
          aside(name + encoded(OldSuffix))
    {
        openInside();
    }
    void openInside() { inside = program.follow(name); }
    bool insideHas(const QString &work) const { return has(inside, encoded(work)); }
    sf::HeldFolder work(const QString &work, bool create = false) const
    {
        return inside.reach(encoded(work), create);
    }
    QString shown() const { return native(program.pathOf(name)); }

    const sf::HeldFolder &program;
    QByteArray name, staged, aside;
    sf::HeldFolder inside;
};

// Puts the staged folder `name` in place of the live one, renaming the live one aside. A folder
// that cannot be renamed (a mount point) has its content swapped instead: the restored files are
// brought inside it, the live ones set aside there, then the restored ones moved up. Every step
// can run again after a kill and carries on from where the folder stands.
bool swapFolder(const sf::HeldFolder &program, const char *name, QStringList *failures)
{
    FolderSwap paths(program, name);
    QString why;
    const auto failed = [&](const QString &line) {
        failures->append(line);
        return false;
    };

    if (!paths.insideHas(InsideIn) && !paths.insideHas(InsideNew)) {
        if (!has(program, paths.staged))
            return true; // in place already
        if (!has(program, paths.name)) {
            if (!program.rename(paths.staged, program, paths.name, &why))
                return failed(QStringLiteral("putting the restored %1 folder in place (%2)")
                                  .arg(QLatin1String(name), why));
            return true;
        }
        program.removeTree(paths.aside);
        if (folderFault(QLatin1String(name), FolderFault::CannotRename))
            why = QString::fromLocal8Bit(std::strerror(EBUSY));
        else if (program.stat(paths.name).kind == sf::HeldFolder::Kind::Link)
            // A link to pictures kept elsewhere (a bigger disk) stays, as a mount point does.
            why = QStringLiteral("a link to %1").arg(program.linkTarget(paths.name));
        else if (program.rename(paths.name, program, paths.aside, &why)) {
            if (program.rename(paths.staged, program, paths.name, &why))
                return true;
            program.rename(paths.aside, program, paths.name);
            return failed(QStringLiteral("putting the restored %1 folder in place (%2)")
                              .arg(QLatin1String(name), why));
        }
        // The restored files come inside the folder: moved when they can be, else copied.
        const QString renameWhy = why;
        if (!paths.inside.isOpen())
            return failed(QStringLiteral("the %1 folder can neither be renamed (%2) nor opened")
                              .arg(paths.shown(), renameWhy));
        const bool fill = !folderFault(QLatin1String(name), FolderFault::CannotRenameOrFill);
        if (!fill || !program.rename(paths.staged, paths.inside, encoded(InsideNew), &why)) {
            const QByteArray part = encoded(InsideNewPart);
            paths.inside.removeTree(part);
            sf::TreeCopy copy;
            QStringList copyFailures;
            copy.failures = &copyFailures;
            copy.link = true;
            const sf::HeldFolder into = fill ? paths.inside.reach(part, true) : sf::HeldFolder();
            if (!fill)
                copy.fail(QStringLiteral("copying into %1 (%2)")
                              .arg(paths.shown(), QString::fromLocal8Bit(std::strerror(EXDEV))));
            else if (!into.isOpen())
                copy.fail(QStringLiteral("creating the folder %1")
                              .arg(native(paths.inside.pathOf(part))));
            else
                copy.run(program.reach(paths.staged), into);
            if (copy.ok && !paths.inside.syncFileSystem(&why)) {
                copy.ok = false;
                why = QStringLiteral("the copies could not be written to the disk (%1)").arg(why);
            }
            if (!copy.ok || !paths.inside.rename(part, paths.inside, encoded(InsideNew), &why)) {
                paths.inside.removeTree(part);
                failures->append(
                    QStringLiteral("the %1 folder can neither be renamed (%2) nor take the "
                                   "restored files")
                        .arg(paths.shown(), renameWhy));
                failures->append(copyFailures.isEmpty() ? why : copyFailures.first());
                return false;
            }
            program.removeTree(paths.staged);
        }
        if (!synced(paths.inside, failures))
            return false;
    }
    if (paths.insideHas(InsideNew)) {
        if (!moveEntries(paths.inside, paths.work(InsideOld, true), failures))
            return false;
        if (!paths.inside.rename(encoded(InsideNew), paths.inside, encoded(InsideIn), &why))
            return failed(QStringLiteral("moving %1 (%2)")
                              .arg(native(paths.inside.pathOf(encoded(InsideNew))), why));
    }
    if (stopsAfter(RestoreStep::ContentSetAside))
        return false;
    // The emptied .restore-in~ stays until the swap is done: an undo moves the restored files
    // back down into it, so none of them is left among the live ones.
    return moveEntries(paths.work(InsideIn), paths.inside, failures);
}

// Undoes what swapFolder did to the folder `name`, so the live files are back in place.
bool unswapFolder(const sf::HeldFolder &program, const char *name, QStringList *failures)
{
    const FolderSwap paths(program, name);
    QString why;
    // Restored files moved up go back down; the live ones set aside come back.
    if (paths.insideHas(InsideIn) && !moveEntries(paths.inside, paths.work(InsideIn), failures))
        return false;
    if (paths.insideHas(InsideOld) && !moveEntries(paths.work(InsideOld), paths.inside, failures))
        return false;
    if (paths.inside.isOpen())
        for (const QString &work : {InsideIn, InsideNew, InsideNewPart, InsideOld})
            paths.inside.removeTree(encoded(work));
    if (has(program, paths.aside)) {
        if (has(program, paths.name) && !has(program, paths.staged) &&
            !program.rename(paths.name, program, paths.staged, &why)) {
            failures->append(QStringLiteral("moving %1 (%2)").arg(paths.shown(), why));
            return false;
        }
        if (!has(program, paths.name) && !program.rename(paths.aside, program, paths.name, &why)) {
            failures->append(QStringLiteral("putting %1 back (%2)").arg(paths.shown(), why));
            return false;
        }
    }
    return synced(program, failures);
}

enum class Roll { Done, Failed, Stopped };

// Swaps the staged folders, then the staged database, in for the live ones; the database goes
// last, so that until then the swap can be undone.
Roll rollForward(QStringList *failures)
{
    const sf::HeldFolder program = programFolder(failures);
    if (!program.isOpen())
        return Roll::Failed;
    const QByteArray live = liveDatabaseName();
    const QByteArray staged = live + encoded(StagedSuffix);
    for (const char *name : DataFolders) {
        if (!swapFolder(program, name, failures))
            return failures->isEmpty() ? Roll::Stopped : Roll::Failed;
    }
    if (!synced(program, failures))
        return Roll::Failed;
    if (stopsAfter(RestoreStep::FoldersSwapped))
        return Roll::Stopped;
    QString why;
    if (has(program, staged)) {
        if (g_failDatabaseSwap.get())
            why = QString::fromLocal8Bit(std::strerror(EIO));
        if (!why.isEmpty() || !program.rename(staged, program, live, &why)) {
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
        program.remove(live + suffix);
    // The database is in place from here: a sync that fails is told, but there is nothing to
    // undo any more.
    synced(program, failures);
    if (stopsAfter(RestoreStep::DatabaseSwapped))
        return Roll::Stopped;
    program.remove(encoded(CommitMark));
    synced(program, failures);
    return Roll::Done;
}

// Puts the live folders back after a swap that could not be finished; the database was not yet
// replaced. True when everything is as it was.
bool rollBack(QStringList *failures)
{
    const sf::HeldFolder program = programFolder(failures);
    bool ok = program.isOpen();
    for (const char *name : DataFolders)
        ok = program.isOpen() && unswapFolder(program, name, failures) && ok;
    if (ok) {
        program.remove(encoded(CommitMark));
        ok = synced(program, failures);
    }
    return ok;
}

// Removes whatever a restore staged or set aside, unless a swap is still to be finished.
void sweepStaged()
{
    const sf::HeldFolder program = programFolder();
    if (!program.isOpen() || has(program, encoded(CommitMark)))
        return;
    QString why;
    const QByteArray part = encoded(sf::PartSuffix), old = encoded(OldSuffix);
    for (const sf::HeldFolder::Entry &entry : program.list(&why))
        if (entry.name.contains(part) || entry.name.endsWith(old))
            program.removeTree(entry.name);
    for (const char *name : DataFolders)
        if (const sf::HeldFolder inside = program.follow(name); inside.isOpen())
            for (const QString &work : {InsideIn, InsideNew, InsideNewPart, InsideOld})
                inside.removeTree(encoded(work));
}

// Finishes (or, failing that, undoes) a swap whose commit mark is written.
StartOutcome completeSwap()
{
    StartOutcome out;
    const Roll roll = rollForward(&out.failures);
    if (roll == Roll::Stopped)
        return out;
    if (roll == Roll::Done) {
        // In place; a step the disk did not confirm is among the failures.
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
    QString listWhy;         // why the copy's own list could not be used, when the set has one
    QStringList failures;
};

SetPictures picturesOf(const BackupSet &set, QByteArrayView copyName, const QByteArray &print)
{
    SetPictures out;
    if (const std::optional<CopyList> list = set.listFor(copyName, print, &out.listWhy)) {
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

} // namespace

// The sizes a set gives are its own word: each is bounded where it is read, and the sum is
// checked, so a set claiming more than any disk holds is refused rather than wrapped round.
std::optional<qint64> neededBytes(qint64 copy, const SetItems &files)
{
    qint64 needed = copy;
    for (const SetItem &file : files)
        if (file.size < 0 || __builtin_add_overflow(needed, file.size, &needed))
            return std::nullopt;
    return needed;
}

namespace {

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
    // Names come from the set: shown, never obeyed (no control or direction characters).
    for (const QString &name : std::as_const(missing))
        out->missingPictures.append(platform::fitForMessage(name, 300));
    out->missingPictures.sort();
    for (auto it = patients.cbegin(); it != patients.cend(); ++it)
        out->withoutPicture.append(
            it.value().isEmpty() ? QStringLiteral("patient %1").arg(it.key())
                                 : QStringLiteral("patient %1, %2").arg(it.key()).arg(it.value()));
    profiles.removeDuplicates();
    out->withoutPicture.append(profiles);
}

// Why a folder of the set could not be made in the staged folder `into`, in the user's terms: a
// file of the program folder in its way (one received into telecon, say) is named where the user
// finds it, not where the restore stages.
QString folderInTheWay(const sf::HeldFolder &into, QByteArrayView folder, QByteArrayView inner,
                       const QString &setFile, const QString &why)
{
    QByteArray reached;
    sf::HeldFolder at = into.reach({});
    for (const QByteArray &part : inner.toByteArray().split('/')) {
        reached += (reached.isEmpty() ? QByteArray() : QByteArray("/")) + part;
        if (at.stat(part).kind != sf::HeldFolder::Kind::Folder &&
            at.stat(part).kind != sf::HeldFolder::Kind::Missing)
            return QStringLiteral(
                       "restoring %1: %2 in the program folder is not a folder, where the "
                       "backup has a folder of that name. Move it out of the %3 "
                       "folder, then restore again")
                .arg(setFile,
                     native(platform::programPath(
                         sf::shownName(folder.toByteArray() + '/' + reached))),
                     sf::shownName(folder));
        at = at.reach(part);
    }
    return QStringLiteral("restoring %1 (%2)").arg(setFile, why);
}

// Copies the set's pictures of `folder` ("images") into the staged folder `into`. False when
// asked to stop.
bool stagePictures(const BackupSet &set, const SetPictures &pictures, QByteArrayView folder,
                   const sf::HeldFolder &into, sf::TreeCopy *copy, platform::Progress *progress)
{
    QString why;
    for (const SetItem &file : pictures.files) {
        const auto [dir, name] = splitSetPath(file.path);
        if (!copy->ok || !(dir == folder || dir.startsWith(folder.toByteArray() + '/')))
            continue;
        if (progress) {
            if (!progress->goOn())
                return false;
            progress->advance(file.size, sf::shownName(file.path));
        }
        const QByteArrayView inner = dir.sliced(qMin(dir.size(), folder.size() + 1));
        const sf::HeldFolder target = into.reach(inner, true, &why);
        if (!target.isOpen()) {
            copy->fail(folderInTheWay(into, folder, inner, set.pathOf(file.path), why));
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
    return true;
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

RestoreOutcome restoreSet(const QString &backupFile, const std::function<bool()> &beforeSwap,
                          platform::Progress *progress)
{
    RestoreOutcome out;
    const QString program = platform::programFolder();
    const QByteArray staged = liveDatabaseName() + encoded(StagedSuffix);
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
    // A safe point: until the swap begins, a stop leaves nothing behind.
    const auto stops = [&] {
        if (!progress || progress->goOn())
            return false;
        sweepStaged();
        out.failures.clear();
        out.stopped = true;
        return true;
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
    // The cheap checks first: nothing is copied for a file that cannot be restored. The header is
    // read from the file opened above, through its descriptor, not by its name again.
    const Refusal header = checkHeader(QStringLiteral("/proc/self/fd/%1").arg(chosenCopy.handle()));
    if (header != Refusal::None)
        return refuse(header);
    const SetPictures pictures =
        picturesOf(set, copyName, BackupSet::fingerprint(chosenCopy.handle()));
    if (!pictures.failures.isEmpty()) {
        out.failures = pictures.failures;
        return refuse(Refusal::None);
    }
    const std::optional<qint64> needed = neededBytes(chosenCopy.size(), pictures.files);
    const QStorageInfo disk(program);
    if (!needed ||
        (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < *needed)) {
        qWarning("a restore needs %s bytes, the disk of the program folder has %lld free",
                 needed ? qPrintable(QString::number(*needed)) : "more than 2^63",
                 qint64(disk.bytesAvailable()));
        return refuse(Refusal::DiskFull);
    }
    if (progress) {
        progress->setTotal(*needed);
        progress->advance(0, sf::shownName(copyName));
    }
    if (stops())
        return out;

    // The check reads the very bytes that will be swapped in.
    const sf::HeldFolder programHeld = programFolder(&out.failures);
    if (!programHeld.isOpen())
        return refuse(Refusal::None);
    const sf::CopyResult copied = sf::copyInto(chosenCopy, programHeld, staged);
    if (!copied.why.isEmpty())
        return refuse(copied.diskFull ? Refusal::DiskFull : Refusal::Unreadable);
    if (progress)
        progress->advance(chosenCopy.size());
    if (stops())
        return out;
    if (!useRollbackJournal(programHeld, staged))
        return refuse(Refusal::Unreadable);
    // The engine takes a name: the staged copy's in the program's own folder, which the
    // program's lock holds for it alone.
    const QString stagedPath = programHeld.pathOf(staged);
    const Refusal check = checkDatabaseFile(stagedPath);
    if (check != Refusal::None)
        return refuse(check);

    out.picturesMayBeNewer = pictures.mayBeNewer;
    out.picturesWhy = platform::fitForMessage(pictures.listWhy, 600);
    lackingPictures(stagedPath, pictures, &out);

    // The folders as they will be: images holds the copy's pictures alone, so a picture the set
    // lacks leaves its record without one, never with another's; telecon keeps the live files
    // with the set's over them.
    for (const char *name : DataFolders) {
        const QByteArray stagedFolder = name + encoded(StagedSuffix);
        sf::TreeCopy copy;
        copy.failures = &out.failures;
        QString why;
        const sf::HeldFolder into = programHeld.reach(stagedFolder, true, &why);
        const sf::HeldFolder live = programHeld.follow(name);
        if (!into.isOpen()) {
            copy.fail(QStringLiteral("making room for the restored %1 folder in %2 (%3)")
                          .arg(QLatin1String(name), native(program), why));
        } else if (QLatin1String(name) == QLatin1String("telecon") && live.isOpen()) {
            copy.link = true;
            copy.run(live, into);
        }
        if (!stagePictures(set, pictures, name, into, &copy, progress) || stops())
            return out;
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
    if (QString why; !programHeld.syncFileSystem(&why)) {
        sweepStaged();
        out.failures.append(QStringLiteral("writing the restored files to the disk in %1 (%2)")
                                .arg(native(program), why));
        return out;
    }
    if (stopsAfter(RestoreStep::Staged))
        return out;
    if (stops())
        return out;
    // The swap on the window thread, where the program's connection lives: the windows holding
    // data close, the connection goes, the files change under no reader. What is left to clear
    // (the folders set aside, thousands of files) is cleared back on this thread.
    bool sweep = false;
    const auto swap = [&] {
        if (beforeSwap && !beforeSwap()) {
            sweep = true;
            out.cancelled = true;
            return;
        }
        // Asked to stop while a window was asked to close: still nothing replaced.
        if (progress && progress->stopRequested()) {
            sweep = true;
            out.stopped = true;
            return;
        }

        db::close();
        if (QString why; !sf::writeDurably(programHeld, encoded(CommitMark), "restore\n", &why)) {
            // A mark in place that the disk did not confirm commits to nothing: the user is told
            // the data are unchanged, so no start may finish this restore.
            programHeld.remove(encoded(CommitMark));
            sweep = true;
            out.failures.append(
                QStringLiteral("recording the restore in %1 (%2)").arg(native(program), why));
            return;
        }
        if (stopsAfter(RestoreStep::Committed))
            return;
        switch (rollForward(&out.failures)) {
        case Roll::Stopped: // the test seam: left as a kill would leave it
            return;
        case Roll::Failed:
            if (rollBack(&out.failures)) {
                sweep = true;
            } else {
                out.halfway = true;
                out.failures.append(
                    QStringLiteral("the next start of the program finishes or undoes the restore"));
            }
            return;
        case Roll::Done:
            sweep = true;
            break;
        }
        out.replaced = true;
        // The file swapped in is the copy checked whole above: its opens take the cheap check.
        db::adoptLiveFile();
        try {
            db::live().handle();
        } catch (const RuntimeError &e) {
            out.failures.append(QStringLiteral("opening the restored database (%1)")
                                    .arg(QString::fromUtf8(e.what())));
        }
    };
    if (!progress) {
        swap();
    } else if (!progress->onWindowThread(swap)) {
        sweep = true;
        out.stopped = true;
    }
    if (sweep)
        sweepStaged();
    return out;
}

StartOutcome finishInterruptedRestore()
{
    StartOutcome out;
    if (has(programFolder(), encoded(CommitMark)))
        out = completeSwap();
    sweepStaged();
    return out;
}

} // namespace backup
