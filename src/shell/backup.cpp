#include "shell/backup.h"

#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/seam.h"
#include "services/database.h"
#include "services/runtimeerror.h"
#include "shell/backupset.h"
#include "telecon/filetransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

namespace backup {
namespace {

namespace fs = std::filesystem;
namespace sf = platform::safefile;

// In a backup set: the database copies whose backup finished every step, one name a line.
const QString CompleteMark = QStringLiteral(".zevra-complete");

platform::Seam<std::function<Volume(const QString &)>> g_probe;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QStringList readCompleteMark(const QString &setFolder)
{
    QFile f(QDir(setFolder).filePath(CompleteMark));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes a consistent copy of the live database to `part`, on the disk when this returns; the
// caller puts it in place. Empty when it worked, else why not.
QString writeDatabaseCopy(const QString &part)
{
    QFile::remove(part);
    try {
        // SQLite's online backup, step by step: a save in another copy waits at most one step.
        db::backupTo(part);
    } catch (const RuntimeError &e) {
        QFile::remove(part);
        // What the engine or the system said: the caller names the path already.
        return e.said().isEmpty() ? QString::fromUtf8(e.what()) : e.said();
    }
    return QString();
}

// What a backup into this set cut off (a kill, a full disk) left: its database copy and journal,
// its staged folders and lists, and single files that older versions copied in place.
void removeUnfinishedBackup(const QString &setFolder)
{
    const auto leftovers = [](const QString &folder) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("*") + sf::PartSuffix + QStringLiteral("*")},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            sf::removeTree(dir.filePath(name));
    };
    const QDir set(setFolder);
    leftovers(setFolder);
    leftovers(set.filePath(QStringLiteral(".zevra-pictures")));
    leftovers(set.filePath(QStringLiteral(".zevra-pictures/lists")));
    for (const char *name : DataFolders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator
                 it(QFile::encodeName(set.filePath(QLatin1String(name))).toStdString(), ec),
             end;
             !ec && it != end; it.increment(ec)) {
            std::error_code statError;
            if (it->is_regular_file(statError) &&
                it->path().filename().string().find(sf::PartSuffix.toStdString()) !=
                    std::string::npos)
                fs::remove(it->path(), statError);
        }
    }
}

// The live images and telecon folders as this backup takes them: each file either unchanged from
// the version the set holds in its place (found by the live file's identity, else by its bytes),
// or copied to the staging folder as a new version.
struct Staging
{
    const BackupSet &set;
    const SetItems &before; // what the set's folders hold
    QString skipCanonical;  // the set folder, when it lies inside a folder it copies
    QStringList *failures;
    SetItems items;

    // A second walk after the database copy is complete finds what was saved meanwhile: a
    // picture is written before the row naming it commits, so every picture the copy names is
    // then in place.
    void walk(const QString &liveDir, const QString &path, bool again)
    {
        QString why;
        const auto entries = sf::listFolder(liveDir, &why);
        if (!why.isEmpty()) {
            failures->append(
                QStringLiteral("reading the folder %1 (%2)").arg(native(liveDir), why));
            return;
        }
        for (const sf::Entry &entry : entries) {
            const QString itemPath = path + QLatin1Char('/') + entry.name;
            if (entry.kind == sf::Entry::Kind::Folder) {
                if (skipCanonical.isEmpty() ||
                    QFileInfo(entry.path).canonicalFilePath() != skipCanonical)
                    walk(entry.path, itemPath, again);
            } else if (entry.kind == sf::Entry::Kind::File &&
                       // What a writer cut off mid-way left behind is no data.
                       !sf::isStagingName(entry.name) &&
                       !filetransfer::isPartialFileName(entry.name)) {
                if (!again || items.value(itemPath).source != sf::identity(entry.path))
                    take(entry.path, itemPath);
            }
        }
    }

    void take(const QString &livePath, const QString &itemPath)
    {
        QFile in(livePath);
        if (!in.open(QIODevice::ReadOnly)) {
            // Gone since the folder was read (another copy renamed or replaced it): there is
            // nothing of it to keep.
            if (!QFileInfo::exists(livePath))
                return;
            failures->append(
                QStringLiteral("copying %1 (%2)").arg(native(livePath), in.errorString()));
            return;
        }
        const QByteArray source = sf::identity(in.handle());
        const qint64 size = in.size();
        const QString staged = set.stagedPath(itemPath);
        const auto held = before.constFind(itemPath);
        if (held != before.cend() && held->size == size) {
            const QString place = QDir(set.folder()).filePath(itemPath);
            const bool unchanged =
                QFileInfo(place).size() == size &&
                ((!source.isEmpty() && held->source == source) || sf::sameContent(in, place));
            if (unchanged) {
                items.insert(itemPath, {itemPath, held->id, size, source});
                QFile::remove(staged);
                return;
            }
        }
        const QString parent = QFileInfo(staged).absolutePath();
        if (!platform::makePrivateFolder(parent)) {
            failures->append(QStringLiteral("creating the folder %1").arg(native(parent)));
            return;
        }
        const sf::CopyResult r = sf::copyFile(in, staged);
        if (!r.why.isEmpty()) {
            failures->append(QStringLiteral("copying %1 (%2)").arg(native(livePath), r.why));
            return;
        }
        items.insert(itemPath, {itemPath, BackupSet::newId(), size, r.source});
    }
};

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

QString failureText(const QString &heading, const QStringList &failures)
{
    constexpr int Shown = 8;
    QStringList lines{heading};
    for (int i = 0; i < failures.size() && i < Shown; ++i)
        lines.append(QStringLiteral("- ") + failures.at(i));
    if (failures.size() > Shown)
        lines.append(QStringLiteral("- and %1 more").arg(failures.size() - Shown));
    return lines.join(QLatin1Char('\n'));
}

Outcome makeBackup(const QString &chosenFolder, const QDate &day,
                   const std::optional<Volume> &listed)
{
    Outcome out;
    // A drive taken out after it was listed leaves an empty folder on the disk below: nothing
    // goes there.
    if (listed && (listed->root.isEmpty() || volumeOf(chosenFolder) != *listed)) {
        out.deviceNotReady = true;
        return out;
    }
    const QString folder = backupFolder(chosenFolder);
    if (!platform::makePrivateFolder(folder)) {
        out.failures.append(QStringLiteral("creating the folder %1").arg(native(folder)));
        return out;
    }
    BackupSet set(folder);
    // The set already there stays whole and restorable until this backup is complete: the new
    // copies are written under names of their own and put in place together at the end. One cut
    // off while doing that is finished first.
    if (!set.finishPlacing(&out.failures))
        return out;
    removeUnfinishedBackup(folder);
    const QDir setDir(folder);
    const QString name = databaseCopyName(day);
    const QString target = setDir.filePath(name);
    const QString databasePart = target + sf::PartSuffix;
    const auto discard = [&] {
        QFile::remove(databasePart);
        for (const char *folderName : DataFolders)
            sf::removeTree(setDir.filePath(QLatin1String(folderName) + sf::PartSuffix));
    };
    bool recorded = false;
    const SetItems before = set.mirror(&recorded);

    // The database copy is mostly the engine's work and the first walk over the pictures mostly
    // the disk's, so they run side by side; the copy has a connection of its own in its own
    // thread. The second walk starts when the copy is complete.
    QString databaseError;
    std::thread databaseCopy([&] { databaseError = writeDatabaseCopy(databasePart); });
    QStringList folderFailures;
    Staging staging{set, before, QFileInfo(folder).canonicalFilePath(), &folderFailures, {}};
    QStringList sources;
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
        sources.append(QLatin1String(folderName));
        staging.walk(source, QLatin1String(folderName), false);
    }
    databaseCopy.join();
    if (databaseError.isEmpty() && !BackupSet::stamp(databasePart))
        databaseError = QStringLiteral("the copy could not be marked as this backup's");
    if (!databaseError.isEmpty())
        out.failures.append(
            QStringLiteral("copying the database to %1 (%2)").arg(native(target), databaseError));
    if (out.ok() && folderFailures.isEmpty())
        for (const QString &folderName : std::as_const(sources))
            staging.walk(platform::programPath(folderName), folderName, true);
    out.failures.append(folderFailures);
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

    // The lists first: this copy's, and for copies of an earlier version (or copied in) the set's
    // folders as they are now, which is what such a copy restores today. Then the pictures go in
    // place, what other copies still need set aside; the database copy last, then the mark.
    CopyList made{QString(), name, BackupSet::fingerprint(databasePart), false, staging.items};
    QVector<CopyList> lists = set.lists();
    bool placed = recorded || set.writeMirror(before, &out.failures);
    for (const QString &copy : setDir.entryList({QStringLiteral("*.zevra")}, QDir::Files)) {
        const QByteArray print = BackupSet::fingerprint(setDir.filePath(copy));
        const bool known = std::any_of(lists.cbegin(), lists.cend(), [&print](const CopyList &l) {
            return l.fingerprint == print;
        });
        if (placed && !known && !print.isEmpty()) {
            CopyList legacy{QString(), copy, print, true, before};
            placed = set.writeList(legacy, &out.failures);
            lists.append(legacy);
        }
    }
    if (!placed || !set.writeList(made, &out.failures)) {
        discard();
        return out;
    }
    // From here a failure leaves the staged pictures for the next backup to put in place.
    placed = set.place(staging.items, &out.failures);
    for (const char *folderName : DataFolders)
        if (placed && !platform::makePrivateFolder(setDir.filePath(QLatin1String(folderName)))) {
            out.failures.append(QStringLiteral("creating the folder %1")
                                    .arg(native(setDir.filePath(QLatin1String(folderName)))));
            placed = false;
        }
    QString why;
    if (placed && !sf::replace(databasePart, target, &why)) {
        out.failures.append(QStringLiteral("putting %1 in place (%2)").arg(native(target), why));
        placed = false;
    }
    if (!placed) {
        QFile::remove(databasePart);
        return out;
    }
    sf::syncFolder(folder);
    set.prune();

    QStringList complete = readCompleteMark(folder);
    complete.removeAll(name);
    complete.append(name);
    QStringList present;
    for (const QString &copy : std::as_const(complete))
        if (QFileInfo(setDir.filePath(copy)).isFile())
            present.append(copy);
    if (!sf::writeDurably(setDir.filePath(CompleteMark),
                          present.join(QLatin1Char('\n')).toUtf8() + '\n'))
        out.failures.append(
            QStringLiteral("writing %1").arg(native(setDir.filePath(CompleteMark))));
    return out;
}

bool isCompleteSet(const QString &databaseCopy)
{
    const QFileInfo fi(databaseCopy);
    return readCompleteMark(fi.absolutePath()).contains(fi.fileName());
}

} // namespace backup
