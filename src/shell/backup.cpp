#include "shell/backup.h"

#include "platform/program.h"
#include "platform/safefile.h"
#include "services/database.h"
#include "services/runtimeerror.h"
#include "telecon/filetransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>
#include <thread>

namespace backup {
namespace {

namespace fs = std::filesystem;
namespace sf = platform::safefile;

// In a backup set: the database copies whose backup finished every step, one name a line.
const QString CompleteMark = QStringLiteral(".zevra-complete");

std::function<Volume(const QString &)> g_probe;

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
        // What the engine or the system said, after the path the caller names already.
        return QString::fromUtf8(e.what()).section(QStringLiteral(": "), -1);
    }
    return QString();
}

// Moves every file of the tree `from` to the same place under `to`, replacing files of the same
// name and keeping the others; both lie in one folder, so each file is one rename.
void moveTree(const QString &from, const QString &to, sf::TreeCopy *result)
{
    QString why;
    const auto entries = sf::listFolder(from, &why);
    if (!why.isEmpty()) {
        result->fail(QStringLiteral("reading the folder %1 (%2)").arg(native(from), why));
        return;
    }
    if (!platform::makePrivateFolder(to)) {
        result->fail(QStringLiteral("creating the folder %1").arg(native(to)));
        return;
    }
    for (const sf::Entry &entry : entries) {
        const QString target = QDir(to).filePath(entry.name);
        if (entry.kind == sf::Entry::Kind::Folder)
            moveTree(entry.path, target, result);
        else if (!sf::replace(entry.path, target, &why))
            result->fail(QStringLiteral("putting %1 in place (%2)").arg(native(target), why));
    }
    sf::syncFolder(to);
}

// What a backup into this set cut off (a kill, a full disk) left: its database copy and journal,
// its staged folders, and single files that older versions copied in place.
void removeUnfinishedBackup(const QString &setFolder)
{
    const QDir set(setFolder);
    for (const QString &name :
         set.entryList({QStringLiteral("*") + sf::PartSuffix + QStringLiteral("*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        sf::removeTree(set.filePath(name));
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

} // namespace

namespace testing {
void probeVolumes(std::function<Volume(const QString &)> probe)
{
    g_probe = std::move(probe);
}
} // namespace testing

Volume volumeOf(const QString &path)
{
    if (g_probe)
        return g_probe(path);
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
    // The set already there stays whole and restorable until this backup is complete: the new
    // copies are written under names of their own and put in place together at the end.
    removeUnfinishedBackup(folder);
    const QDir set(folder);
    const QString name = databaseCopyName(day);
    const QString target = set.filePath(name);
    const QString databasePart = target + sf::PartSuffix;
    const auto staged = [&set](const char *folderName) {
        return set.filePath(QLatin1String(folderName) + sf::PartSuffix);
    };
    const auto discard = [&] {
        QFile::remove(databasePart);
        for (const char *folderName : DataFolders)
            sf::removeTree(staged(folderName));
    };

    // The database copy is mostly the engine's work and the folder copies mostly the disk's, so
    // they run side by side; the copy has a connection of its own in its own thread.
    QString databaseError;
    std::thread databaseCopy([&] { databaseError = writeDatabaseCopy(databasePart); });

    QStringList folderFailures;
    for (const char *folderName : DataFolders) {
        const QString source = platform::programPath(QLatin1String(folderName));
        const QString into = staged(folderName);
        if (!platform::makePrivateFolder(into)) {
            folderFailures.append(QStringLiteral("creating the folder %1").arg(native(into)));
            continue;
        }
        // Nothing saved there yet: the set still gets the folder, empty.
        if (!sf::exists(source))
            continue;
        if (!QFileInfo(source).isDir()) {
            folderFailures.append(QStringLiteral("copying the %1 folder: %2 is not a folder")
                                      .arg(QLatin1String(folderName), native(source)));
            continue;
        }
        sf::TreeCopy copy;
        copy.failures = &folderFailures;
        // What a writer cut off mid-way left behind (a picture, a received file) is no data.
        copy.skipFile = [](const QString &file) {
            return sf::isStagingName(file) || filetransfer::isPartialFileName(file);
        };
        // A set chosen inside the folder it copies is not copied into itself.
        copy.skipCanonical = QFileInfo(folder).canonicalFilePath();
        copy.run(source, into);
    }
    databaseCopy.join();
    if (!databaseError.isEmpty())
        out.failures.append(
            QStringLiteral("copying the database to %1 (%2)").arg(native(target), databaseError));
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
    // In place: the pictures first, so that every copy already marked finds all it names, and
    // the database last, then the mark.
    sf::TreeCopy placed;
    placed.failures = &out.failures;
    for (const char *folderName : DataFolders) {
        moveTree(staged(folderName), set.filePath(QLatin1String(folderName)), &placed);
        if (!placed.ok)
            break;
        sf::removeTree(staged(folderName));
    }
    QString why;
    if (placed.ok && !sf::replace(databasePart, target, &why))
        placed.fail(QStringLiteral("putting %1 in place (%2)").arg(native(target), why));
    if (!placed.ok) {
        discard();
        return out;
    }
    sf::syncFolder(folder);

    QStringList complete = readCompleteMark(folder);
    complete.removeAll(name);
    complete.append(name);
    QStringList present;
    for (const QString &copy : std::as_const(complete))
        if (QFileInfo(set.filePath(copy)).isFile())
            present.append(copy);
    if (!sf::writeDurably(set.filePath(CompleteMark),
                          present.join(QLatin1Char('\n')).toUtf8() + '\n'))
        out.failures.append(QStringLiteral("writing %1").arg(native(set.filePath(CompleteMark))));
    return out;
}

bool isCompleteSet(const QString &databaseCopy)
{
    const QFileInfo fi(databaseCopy);
    return readCompleteMark(fi.absolutePath()).contains(fi.fileName());
}

} // namespace backup
