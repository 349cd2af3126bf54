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

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArrayList readCompleteMark(const sf::HeldFolder &set)
{
    const std::optional<QByteArray> bytes = sf::readWhole(set, CompleteMark, MaxCompleteMarkBytes);
    return bytes ? bytes->split('\n') : QByteArrayList();
}

// Writes a consistent copy of the live database to `part`, on the disk when this returns; the
// caller puts it in place. Empty when it worked, else why not.
QString writeDatabaseCopy(const QString &part, platform::Progress *progress = nullptr)
{
    QFile::remove(part);
    try {
        // SQLite's online backup, step by step: a save in another copy waits at most one step.
        const qint64 size = QFileInfo(db::databasePath()).size();
        int shown = 0;
        db::backupTo(part, 256, [progress, size, &shown](int copied, int total) {
            if (!progress)
                return true;
            if (copied > shown && total > 0)
                progress->advance((copied - shown) * (size / total),
                                  QStringLiteral("patientinfo.mdb"));
            shown = std::max(shown, copied);
            return progress->goOn();
        });
    } catch (const RuntimeError &e) {
        QFile::remove(part);
        // What the engine or the system said: the caller names the path already.
        return e.said().isEmpty() ? QString::fromUtf8(e.what()) : e.said();
    } catch (const std::exception &e) {
        QFile::remove(part);
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A thread joined however its scope is left: one still running when an exception passes would
// end the program.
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
                        QStringLiteral("leaving out %1: its folders go deeper than a backup keeps")
                            .arg(native(live.pathOf(entry.name))));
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
            failures->append(
                QStringLiteral("copying %1 (%2)").arg(native(live.pathOf(entry.name)), r.why));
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
    const QString part = target + sf::PartSuffix;
    QString why = writeDatabaseCopy(part);
    if (why.isEmpty() && !sf::replace(part, target, &why))
        QFile::remove(part);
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
    const QString name = databaseCopyName(day);
    const QByteArray copyName = QFile::encodeName(name);
    const QByteArray partName = copyName + QFile::encodeName(sf::PartSuffix);
    const QString target = set.root().pathOf(copyName);
    const QString databasePart = set.root().pathOf(partName);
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

    // The database copy is mostly the engine's work and the first walk over the pictures mostly
    // the disk's, so they run side by side; the copy has a connection of its own in its own
    // thread. The second walk starts when the copy is complete.
    QString databaseError;
    QStringList folderFailures;
    Staging staging{set, before, &folderFailures, {}, progress};
    std::vector<std::pair<QByteArray, sf::HeldFolder>> sources;
    {
        JoinedThread databaseCopy([&databaseError, &databasePart, progress] {
            databaseError = writeDatabaseCopy(databasePart, progress);
        });
        for (const char *folderName : DataFolders) {
            const QString source = platform::programPath(QLatin1String(folderName));
            // Nothing saved there yet: the set still gets the folder, empty.
            if (!sf::exists(source))
                continue;
            if (!QFileInfo(source).isDir()) {
                folderFailures.append(QStringLiteral("copying the %1 folder: %2 is not a folder")
                                          .arg(QLatin1String(folderName), native(source)));
                continue;
            }
            sf::HeldFolder live = sf::HeldFolder::open(source, &why);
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
    if (databaseError.isEmpty() && !BackupSet::stamp(databasePart))
        databaseError = QStringLiteral("the copy could not be marked as this backup's");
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
    if (!sf::syncFileSystem(folder)) {
        out.failures.append(
            QStringLiteral("writing the copies to the disk in %1").arg(native(folder)));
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
    const auto copies = set.root().list(&why, MaxLists);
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
    set.root().sync();
    set.removeStaging();
    set.prune();

    QByteArrayList complete = readCompleteMark(set.root());
    complete.removeAll(copyName);
    complete.append(copyName);
    QByteArray present;
    for (const QByteArray &copy : std::as_const(complete))
        if (sf::isPlainName(copy) && set.root().stat(copy).kind == sf::HeldFolder::Kind::File)
            present += copy + '\n';
    if (!sf::writeDurably(set.root(), CompleteMark, present))
        out.failures.append(QStringLiteral("writing %1").arg(set.pathOf(CompleteMark)));
    return out;
}

bool isCompleteSet(const QString &databaseCopy)
{
    const QFileInfo fi(databaseCopy);
    return readCompleteMark(sf::HeldFolder::open(fi.absolutePath()))
        .contains(QFile::encodeName(fi.fileName()));
}

} // namespace backup
