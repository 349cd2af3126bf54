#include "shell/backup.h"

#include "platform/heldfolder.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/seam.h"
#include "platform/worker.h"
#include "services/database.h"
#include "services/runtimeerror.h"
#include "shell/backupset.h"
#include "telecon/filetransfer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <thread>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace backup {
namespace {

namespace sf = platform::safefile;

// In a backup set: the database copies whose backup finished every step, one name a line.
const QByteArray CompleteMark = QByteArrayLiteral(".zevra-complete");
// Far more names of copies than a set ever holds.
constexpr qint64 MaxCompleteMarkBytes = 1 << 20;
// Deeper than the live folders go; a path the set cannot keep is named as left out.
constexpr int MaxDepth = 32;

platform::Seam<std::function<Volume(const QString &)>> g_probe;
platform::Seam<std::function<void()>> g_setReached;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArrayList readCompleteMark(const sf::HeldFolder &set)
{
    const std::optional<QByteArray> bytes = sf::readWhole(set, CompleteMark, MaxCompleteMarkBytes);
    return bytes ? bytes->split('\n') : QByteArrayList();
}

// Writes a consistent copy of the live database into the set as `part`, on the disk when this
// returns; the caller puts it in place. The file is made in the held folder by its plain name
// once, then written, stamped and synced through its descriptor alone: nothing that happens to
// the set's name meanwhile (renamed, replaced by a link) can lead the copy anywhere else. Empty
// when it worked, else why not; nothing is left of a failed copy.
QString writeDatabaseCopy(const sf::HeldFolder &set, const QByteArray &part,
                          platform::Progress *progress = nullptr)
{
    set.remove(part);
    QString why;
    const int fd = set.create(part, &why);
    if (fd < 0)
        return why;
    if (const auto reached = g_setReached.get())
        (*reached)();
    try {
        // SQLite's online backup, step by step: a save in another copy waits at most one step.
        const qint64 size = QFileInfo(db::databasePath()).size();
        int shown = 0;
        db::backupTo(fd, 256, [progress, size, &shown](int copied, int total) {
            if (!progress)
                return true;
            if (copied > shown && total > 0)
                progress->advance((copied - shown) * (size / total),
                                  QStringLiteral("patientinfo.mdb"));
            shown = std::max(shown, copied);
            return progress->goOn();
        });
        if (!BackupSet::stamp(fd))
            why = QStringLiteral("the copy could not be marked as this backup's");
    } catch (const RuntimeError &e) {
        // What the engine or the system said: the caller names the path already.
        why = e.said().isEmpty() ? QString::fromUtf8(e.what()) : e.said();
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    }
    if (::close(fd) != 0 && why.isEmpty())
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (!why.isEmpty())
        set.remove(part);
    return why;
}

// A thread joined however its scope is left: one still running when an exception passes would
// end the program. Not a job of its own: half of the backup's work, run beside the other half
// inside the backup's job and stopped through that job's progress.
class JoinedThread
{
public:
    template <typename F> explicit JoinedThread(F work) : m_thread(std::move(work)) {}
    ~JoinedThread() { join(); }
    JoinedThread(const JoinedThread &) = delete;
    JoinedThread &operator=(const JoinedThread &) = delete;
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// The live images and telecon folders as this backup takes them: each file either unchanged from
// the version the set holds in its place (found by the live file's identity, else by its bytes),
// or copied to the staging folder as a new version. Names are taken as the file system's bytes.
struct Staging
{
    BackupSet &set;
    const SetItems &before; // what the set's folders hold
    QStringList *failures;
    SetItems items;
    platform::Progress *progress = nullptr;
    bool stopped = false; // at a safe point, as asked

    // The set's folder for the live folder being walked, and its staging folder once needed.
    struct Places
    {
        sf::HeldFolder set;
        sf::HeldFolder staged;
    };

    // A second walk after the database copy is complete finds what was saved meanwhile: a
    // picture is written before the row naming it commits, so every picture the copy names is
    // then in place.
    void walk(const sf::HeldFolder &live, const QByteArray &path, bool again, int depth)
    {
        QString why;
        const auto entries = live.list(&why);
        if (!why.isEmpty()) {
            failures->append(
                QStringLiteral("reading the folder %1 (%2)").arg(native(live.path()), why));
            return;
        }
        Places places{set.dirOf(path), {}};
        for (const sf::HeldFolder::Entry &entry : entries) {
            if (stopped || (progress && !progress->goOn())) {
                stopped = true;
                return;
            }
            const QByteArray itemPath = path + '/' + entry.name;
            const QString shown = sf::shownName(entry.name);
            if (entry.kind == sf::HeldFolder::Kind::Folder) {
                const sf::HeldFolder inner = live.reach(entry.name, false, &why);
                if (!inner.isOpen())
                    failures->append(QStringLiteral("reading the folder %1 (%2)")
                                         .arg(native(live.pathOf(entry.name)), why));
                // The set itself, when it lies inside a folder it copies, is not copied.
                else if (!inner.isSame(set.root()))
                    walk(inner, itemPath, again, depth + 1);
            } else if ((entry.kind == sf::HeldFolder::Kind::File ||
                        entry.kind == sf::HeldFolder::Kind::Link) &&
                       // What a writer cut off mid-way left behind is no data.
                       !sf::isStagingName(shown) && !filetransfer::isPartialFileName(shown)) {
                if (items.size() >= MaxListItems)
                    failures->append(QStringLiteral("leaving out %1: a backup keeps at most %2 "
                                                    "files")
                                         .arg(native(live.pathOf(entry.name)))
                                         .arg(MaxListItems));
                else if (depth >= MaxDepth || !isSetPath(itemPath))
                    failures->append(
                        QStringLiteral("leaving out %1: its folders go deeper than a backup keeps "
                                       "(%2 levels). Move it nearer the top of the %3 folder, "
                                       "then back up again")
                            .arg(native(live.pathOf(entry.name)))
                            .arg(MaxDepth)
                            .arg(QLatin1String(itemPath.left(itemPath.indexOf('/')))));
                else if (!again ||
                         items.value(itemPath).source != live.identityOf(entry.name, true))
                    take(live, entry, itemPath, places);
            }
        }
    }

    void take(const sf::HeldFolder &live, const sf::HeldFolder::Entry &entry,
              const QByteArray &itemPath, Places &places)
    {
        if (progress)
            progress->advance(entry.size, sf::shownName(itemPath));
        QString why;
        const int fd = live.openRead(entry.name, &why, true);
        if (fd < 0) {
            // Gone since the folder was read (another copy renamed or replaced it), or a link to
            // no file: there is nothing of it to keep.
            if (entry.kind == sf::HeldFolder::Kind::Link ||
                live.stat(entry.name).kind == sf::HeldFolder::Kind::Missing)
                return;
            failures->append(
                QStringLiteral("copying %1 (%2)").arg(native(live.pathOf(entry.name)), why));
            return;
        }
        QFile in;
        in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        const QByteArray source = sf::identity(fd);
        const qint64 size = in.size();
        const QByteArray &name = entry.name;
        const auto held = before.constFind(itemPath);
        if (held != before.cend() && held->size == size && places.set.isOpen()) {
            const sf::HeldFolder::Entry there = places.set.stat(name);
            bool unchanged = false;
            if (there.kind == sf::HeldFolder::Kind::File && there.size == size) {
                unchanged = !source.isEmpty() && held->source == source;
                if (const int placeFd = unchanged ? -1 : places.set.openRead(name); placeFd >= 0) {
                    QFile place;
                    place.open(placeFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
                    unchanged = sf::sameContent(in, place);
                }
            }
            if (unchanged) {
                // Staged by the first walk, then found unchanged after all.
                if (items.contains(itemPath) && !places.staged.isOpen())
                    places.staged = set.stagingDir(itemPath, false);
                if (places.staged.isOpen())
                    places.staged.remove(name);
                items.insert(itemPath, {itemPath, held->id, size, source});
                return;
            }
        }
        if (!places.staged.isOpen())
            places.staged = set.stagingDir(itemPath, true, &why);
        if (!places.staged.isOpen()) {
            failures->append(QStringLiteral("creating the staging folder for %1 (%2)")
                                 .arg(set.pathOf(itemPath), why));
            return;
        }
        const sf::CopyResult r = sf::copyInto(in, places.staged, name);
        if (!r.why.isEmpty()) {
            failures->append(r.diskFull ? writingFailed(set.pathOf(itemPath), r.why, true)
                                        : QStringLiteral("copying %1 (%2)")
                                              .arg(native(live.pathOf(entry.name)), r.why));
            return;
        }
        items.insert(itemPath, {itemPath, BackupSet::newId(), size, r.source});
    }
};

// What a backup reads, for how far it is: the database and the files of the live folders.
qint64 bytesToCopy()
{
    qint64 total = QFileInfo(db::databasePath()).size();
    for (const char *folderName : DataFolders) {
        QDirIterator it(platform::programPath(QLatin1String(folderName)),
                        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            total += it.nextFileInfo().size();
    }
    return total;
}

} // namespace

namespace testing {
void onSetReached(std::function<void()> reached)
{
    if (reached)
        g_setReached.set(std::move(reached));
    else
        g_setReached.clear();
}

void probeVolumes(std::function<Volume(const QString &)> probe)
{
    if (probe)
        g_probe.set(std::move(probe));
    else
        g_probe.clear();
}
} // namespace testing

Volume volumeOf(const QString &path)
{
    if (const auto probe = g_probe.get())
        return (*probe)(path);
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady() || !QFileInfo(path).isDir())
        return {};
    return {volume.rootPath(), volume.device()};
}

QString backupFolder(const QString &chosenFolder)
{
    return QDir(chosenFolder).filePath(QStringLiteral("backup zevra"));
}

QString databaseCopyName(const QDate &day)
{
    // Digits only, so the name does not depend on the regional settings.
    return QStringLiteral("backup%1-%2-%3 .zevra")
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

bool copyDatabase(const QString &target, QString *error)
{
    const QFileInfo fi(target);
    const sf::HeldFolder folder = sf::HeldFolder::open(fi.absolutePath(), error);
    if (!folder.isOpen())
        return false;
    const QByteArray name = QFile::encodeName(fi.fileName());
    const QByteArray part = name + QFile::encodeName(sf::PartSuffix);
    QString why = writeDatabaseCopy(folder, part);
    if (why.isEmpty() && !folder.rename(part, folder, name, &why))
        folder.remove(part);
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

QString failureText(const QString &heading, const QStringList &failures, int shown)
{
    QStringList lines{heading};
    for (int i = 0; i < failures.size() && i < shown; ++i)
        lines.append(QStringLiteral("- ") + failures.at(i));
    if (failures.size() > shown)
        lines.append(QStringLiteral("- and %1 more").arg(failures.size() - shown));
    return lines.join(QLatin1Char('\n'));
}

Outcome makeBackup(const QString &chosenFolder, const QDate &day,
                   const std::optional<Volume> &listed, platform::Progress *progress)
{
    Outcome out;
    // A drive taken out after it was listed leaves an empty folder on the disk below: nothing
    // goes there.
    if (listed && (listed->root.isEmpty() || volumeOf(chosenFolder) != *listed)) {
        out.deviceNotReady = true;
        return out;
    }
    const QString folder = backupFolder(chosenFolder);
    // The chosen folder is the user's; the set inside it is reached without following a link,
    // as is everything in it: a set handed over may carry links anywhere.
    QString why;
    const sf::HeldFolder chosen = platform::makePrivateFolder(chosenFolder)
                                      ? sf::HeldFolder::open(chosenFolder, &why)
                                      : sf::HeldFolder();
    sf::HeldFolder root = chosen.reach(QFile::encodeName(QFileInfo(folder).fileName()), true, &why);
    if (!root.isOpen()) {
        out.failures.append(
            QStringLiteral("creating the folder %1%2")
                .arg(native(folder), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
        return out;
    }
    BackupSet set(std::move(root));
    // The set already there stays whole and restorable until this backup is complete: the new
    // copies are written under names of their own and put in place together at the end. One cut
    // off while doing that is finished first.
    if (!set.finishPlacing(&out.failures))
        return out;
    set.removeUnfinished();
    set.pruneLists();
    const QString name = databaseCopyName(day);
    const QByteArray copyName = QFile::encodeName(name);
    const QByteArray partName = copyName + QFile::encodeName(sf::PartSuffix);
    const QString target = set.root().pathOf(copyName);
    const auto discard = [&] {
        set.root().remove(partName);
        set.removeStaging();
    };
    bool recorded = false;
    const SetItems before = set.mirror(&recorded, &out.failures);
    if (!out.ok())
        return out;
    if (progress) {
        progress->setTotal(bytesToCopy());
        if (!progress->goOn()) {
            out.stopped = true;
            return out;
        }
    }

    const sf::HeldFolder program = sf::HeldFolder::open(platform::programFolder(), &why);
    if (!program.isOpen()) {
        out.failures.append(QStringLiteral("reading the program folder %1 (%2)")
                                .arg(native(platform::programFolder()), why));
        return out;
    }

    // The database copy is mostly the engine's work and the first walk over the pictures mostly
    // the disk's, so they run side by side; the copy has a connection of its own in its own
    // thread. The second walk starts when the copy is complete.
    QString databaseError;
    QStringList folderFailures;
    Staging staging{set, before, &folderFailures, {}, progress};
    std::vector<std::pair<QByteArray, sf::HeldFolder>> sources;
    {
        JoinedThread databaseCopy([&databaseError, &set, &partName, progress] {
            databaseError = writeDatabaseCopy(set.root(), partName, progress);
        });
        for (const char *folderName : DataFolders) {
            const QString source = program.pathOf(folderName);
            // Nothing saved there yet: the set still gets the folder, empty.
            const sf::HeldFolder::Kind kind = program.stat(folderName).kind;
            if (kind == sf::HeldFolder::Kind::Missing)
                continue;
            if (kind == sf::HeldFolder::Kind::File || kind == sf::HeldFolder::Kind::Other) {
                folderFailures.append(
                    QStringLiteral("copying the %1 folder: %2 is not a folder but a file; move "
                                   "that file elsewhere, and the program makes the folder again at "
                                   "its next start")
                        .arg(QLatin1String(folderName), native(source)));
                continue;
            }
            // A link to a folder elsewhere (pictures kept on a bigger disk) is the user's own.
            sf::HeldFolder live = program.follow(folderName, &why);
            if (!live.isOpen()) {
                folderFailures.append(
                    QStringLiteral("reading the folder %1 (%2)").arg(native(source), why));
                continue;
            }
            staging.walk(live, folderName, false, 1);
            sources.emplace_back(folderName, std::move(live));
        }
    }
    // Stopped while copying: the set is left as it was.
    if (staging.stopped || (progress && !progress->goOn())) {
        out.stopped = true;
        discard();
        return out;
    }
    if (!databaseError.isEmpty())
        out.failures.append(
            QStringLiteral("copying the database to %1 (%2)").arg(native(target), databaseError));
    if (out.ok() && folderFailures.isEmpty())
        for (const auto &[folderName, live] : sources)
            staging.walk(live, folderName, true, 1);
    out.failures.append(folderFailures);
    // The last safe point: from here on the copies go in place.
    out.stopped = staging.stopped || (progress && !progress->goOn());
    if (!out.ok()) {
        discard();
        return out;
    }
    if (!set.root().syncFileSystem(&why)) {
        out.failures.append(
            QStringLiteral("writing the copies to the disk in %1 (%2)").arg(native(folder), why));
        discard();
        return out;
    }

    // The lists first: this copy's, and for copies of an earlier version (or copied in, or whose
    // list does not read) the set's folders as they are now, which is what such a copy restores
    // today. Then the pictures go in place, what other copies still need set aside; the database
    // copy last, then the mark.
    CopyList made{QByteArray(), copyName, set.fingerprintOf(partName), false, staging.items};
    QSet<QByteArray> known;
    QByteArrayList refused;
    if (!set.eachList([&known](const CopyList &list) { known.insert(list.fingerprint); }, &refused,
                      &why)) {
        out.failures.append(why);
        discard();
        return out;
    }
    const auto copies = set.root().list(&why, MaxListItems);
    if (!why.isEmpty()) {
        out.failures.append(QStringLiteral("reading the folder %1 (%2)").arg(native(folder), why));
        discard();
        return out;
    }
    bool placed = recorded || set.writeMirror(before, &out.failures);
    for (const sf::HeldFolder::Entry &entry : copies) {
        if (!placed || entry.kind != sf::HeldFolder::Kind::File || !entry.name.endsWith(".zevra"))
            continue;
        const QByteArray print = set.fingerprintOf(entry.name);
        if (!print.isEmpty() && !known.contains(print)) {
            CopyList legacy{QByteArray(), entry.name, print, true, before};
            placed = set.writeList(legacy, &out.failures);
            known.insert(print);
        }
    }
    if (!placed || !set.writeList(made, &out.failures)) {
        discard();
        return out;
    }
    // From here a failure leaves the staged pictures for the next backup to put in place.
    placed = set.place(staging.items, &out.failures);
    for (const char *folderName : DataFolders)
        if (placed && !set.dirOf(folderName, true, &why).isOpen()) {
            out.failures.append(
                QStringLiteral("creating the folder %1 (%2)").arg(set.pathOf(folderName), why));
            placed = false;
        }
    if (placed && !set.root().rename(partName, set.root(), copyName, &why)) {
        out.failures.append(QStringLiteral("putting %1 in place (%2)").arg(native(target), why));
        placed = false;
    }
    if (!placed) {
        set.root().remove(partName);
        return out;
    }
    if (!set.root().sync(&why)) {
        out.failures.append(
            QStringLiteral("writing the folder %1 to the disk (%2)").arg(native(folder), why));
        return out;
    }
    set.removeStaging();
    set.prune();

    QByteArrayList complete = readCompleteMark(set.root());
    complete.removeAll(copyName);
    complete.append(copyName);
    QByteArray present;
    for (const QByteArray &copy : std::as_const(complete))
        if (sf::isPlainName(copy) && set.root().stat(copy).kind == sf::HeldFolder::Kind::File)
            present += copy + '\n';
    bool full = false;
    if (!sf::writeDurably(set.root(), CompleteMark, present, &why, &full))
        out.failures.append(writingFailed(set.pathOf(CompleteMark), why, full));
    // Everything went into the folder held since it was reached. Should its name now lead
    // elsewhere (the folder moved, or replaced by a link while the backup ran), the backup is not
    // where the user will look for it.
    if (!chosen.reach(QFile::encodeName(QFileInfo(folder).fileName())).isSame(set.root()))
        out.failures.append(QStringLiteral("%1 was moved or replaced while the backup ran, so "
                                           "the backup is not in it: back up again")
                                .arg(native(folder)));
    return out;
}

bool isCompleteSet(const QString &databaseCopy)
{
    const QFileInfo fi(databaseCopy);
    return readCompleteMark(sf::HeldFolder::open(fi.absolutePath()))
        .contains(QFile::encodeName(fi.fileName()));
}

} // namespace backup
