/*
 * Keeps a backup folder's picture set: the files under the data folders, plus a hidden folder
 * holding a mirror record of what those places hold, a placing record of a placement under way,
 * one list per dated copy naming the item ids it needs, and a kept folder of set-aside versions
 * named by id. place writes the placing record durably, then runPlacing sets aside old versions
 * some list still names, moves staged versions in, removes the rest, syncs folders, writes the
 * mirror and deletes the placing record. finishPlacing reruns a placement cut off part way, and
 * prune and pruneLists drop lists whose copy is gone and kept versions no list names. LastFolder
 * caches keep one opened folder per call site until the folder wanted changes.
 */
#include "shell/backupset.h"

#include "platform/seam.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace backup {
namespace {

namespace sf = platform::safefile;
using sf::HeldFolder;

// Every path here is relative to the set's root folder.
const QByteArray Hidden = QByteArrayLiteral(".zevra-pictures");
const QByteArray ListsDir = QByteArrayLiteral(".zevra-pictures/lists");
const QByteArray KeptDir = QByteArrayLiteral(".zevra-pictures/kept");
const QByteArray MirrorName = QByteArrayLiteral("mirror.list");
const QByteArray PlacingName = QByteArrayLiteral("placing.list");
const QByteArray ListSuffix = QByteArrayLiteral(".list");
// Only these top-level folders are walked for items and given staging folders.
const QByteArray DataFolderNames[] = {QByteArrayLiteral("images"), QByteArrayLiteral("telecon")};
// When set, runPlacing stops with "cut off" after its first move in, leaving a half-placed set for
// finishPlacing to complete.
platform::Seam<bool> g_cutHalfway;

// The first pages of a database copy: its header and schema, with the change counter that every
// committed write moves on.
constexpr qint64 FingerprintBytes = 64 * 1024;
// A list's lines before its files, as restore reads them to find a copy's list.
constexpr qint64 HeaderBytes = 4096;
// A folder depth no clinic reaches, as a list's paths have.
constexpr int MaxPathParts = 32;

// The start of the regular file `name`: what restore reads of each list to find a copy's.
std::optional<QByteArray> readStart(const HeldFolder &folder, QByteArrayView name, qint64 bytes)
{
    // A file shorter than bytes gives all it has; a failed open or read gives nullopt. The QFile
    // takes over the descriptor and closes it when it goes out of scope.
    const int fd = folder.openRead(name);
    if (fd < 0)
        return std::nullopt;
    QFile f;
    f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QByteArray out = f.read(bytes);
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return out;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// For example, path X, why "no space" and diskFull give "writing X (no space): the backup drive is
// full...". An empty why leaves out the parentheses.
QString writingFailed(const QString &path, const QString &why, bool diskFull)
{
    QString line = QStringLiteral("writing %1").arg(path);
    if (!why.isEmpty())
        line += QStringLiteral(" (%1)").arg(why);
    if (diskFull)
        line += QStringLiteral(": the backup drive is full. Free some space on it (move older "
                               "dated copies elsewhere), or choose another folder for the "
                               "backup");
    return line;
}

// The folder is reopened only when it is closed or a different dir is asked for, so a reference
// from an earlier call changes meaning once the same LastFolder is asked for another dir.
const HeldFolder &BackupSet::LastFolder::get(const QByteArray &dir,
                                             const std::function<HeldFolder()> &open)
{
    if (!folder.isOpen() || key != dir) {
        folder = open();
        key = dir;
    }
    return folder;
}

namespace testing {
void cutPlacingHalfway(bool cut)
{
    // False clears the seam rather than setting it to false.
    g_cutHalfway.set(cut ? std::optional<bool>(true) : std::nullopt);
}
} // namespace testing

BackupSet::BackupSet(HeldFolder root) : m_root(std::move(root)) {}

QString BackupSet::pathOf(QByteArrayView itemPath) const
{
    return native(QDir(m_root.path()).filePath(sf::shownName(itemPath)));
}

// The random number goes in big-endian byte order. Fails on a bad descriptor, a failed fstat, a
// file under 100 bytes or a short write. These bytes lie within the first 64 KiB, so stamping
// changes the copy's fingerprint.
bool BackupSet::stamp(int fd)
{
    const quint32 number = QRandomGenerator::system()->generate();
    const char bytes[4] = {char(number >> 24), char(number >> 16), char(number >> 8), char(number)};
    struct stat st;
    // Offset 68 of the header: the application id.
    return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size >= 100 && ::pwrite(fd, bytes, 4, 68) == 4;
}

// The result is the file size in hex, a colon, and the SHA-256 hex of up to the first 64 KiB: a
// 200000-byte file gives "30d40:" and 64 hex digits. pread leaves the descriptor's position alone;
// EINTR is retried, and end of file stops early so a short file hashes what it has. A bad
// descriptor or read error gives an empty array.
QByteArray BackupSet::fingerprint(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return QByteArray();
    QByteArray head(FingerprintBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, size_t(head.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        got += n;
    }
    head.truncate(got);
    return QByteArray::number(qint64(st.st_size), 16) + ':' +
           QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex();
}

// A copy that cannot be opened gets an empty fingerprint.
QByteArray BackupSet::fingerprintOf(QByteArrayView name) const
{
    const int fd = m_root.openRead(name);
    const QByteArray out = fingerprint(fd);
    if (fd >= 0)
        ::close(fd);
    return out;
}

quint64 BackupSet::newId()
{
    // Zero never comes back, since the loop draws again until the id is non-zero.
    quint64 id = 0;
    while (id == 0)
        id = QRandomGenerator::system()->generate64();
    return id;
}

HeldFolder BackupSet::dirOf(QByteArrayView dir, bool create, QString *why) const
{
    return m_root.reach(dir, create, why);
}

bool BackupSet::holds(const SetItem &item, const SetItems &held) const
{
    // The descriptor openVersion gives is closed at once; only whether one was found matters.
    const int fd = openVersion(item, held);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

int BackupSet::openVersion(const SetItem &item, const SetItems &held) const
{
    // A version set aside has one name, the one the backup gave it: a second name means a file
    // of somewhere else linked in, whose bytes are nobody's picture.
    const auto sized = [&item](int fd, bool alone) {
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || qint64(st.st_size) != item.size ||
                        (alone && st.st_nlink != 1))) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    const HeldFolder &kept = m_kept.get(KeptDir, [this] { return dirOf(KeptDir); });
    const QByteArray aside = idText(item.id);
    // Any entry under the id's name, even one that fails the checks, decides the answer: there is
    // no fallback to the place then.
    if (kept.isOpen() && kept.stat(aside).kind != HeldFolder::Kind::Missing)
        return sized(kept.openRead(aside), true);
    // The file at the place counts only when the mirror passed in records this very id there.
    const auto there = held.constFind(item.path);
    if (there == held.cend() || there->id != item.id)
        return -1;
    const auto [dir, name] = splitSetPath(item.path);
    const QByteArray key = dir.toByteArray();
    const HeldFolder &folder = m_place.get(key, [this, &key] { return dirOf(key); });
    return folder.isOpen() ? sized(folder.openRead(name), false) : -1;
}

HeldFolder BackupSet::stagingDir(QByteArrayView itemPath, bool create, QString *why) const
{
    const auto [dir, name] = splitSetPath(itemPath);
    const qsizetype slash = dir.indexOf('/');
    // For "images/2021/a.jpg" the staging folder is "images" with PartSuffix appended, then
    // "/2021"; an item directly in "images" stages in "images" plus PartSuffix.
    const QByteArray staging = (slash < 0 ? dir : dir.first(slash)).toByteArray() +
                               QFile::encodeName(sf::PartSuffix) +
                               (slash < 0 ? QByteArray() : dir.sliced(slash).toByteArray());
    return dirOf(staging, create, why);
}

void BackupSet::removeStaging()
{
    for (const QByteArray &folder : DataFolderNames) {
        // Each staging tree goes whole.
        m_root.removeTree(folder + QFile::encodeName(sf::PartSuffix));
    }
}

void BackupSet::removeUnfinished()
{
    removeStaging();
    const QByteArray part = QFile::encodeName(sf::PartSuffix);
    QString why;
    // The empty name is the root itself; entries here containing the suffix are removed as whole
    // trees.
    for (const QByteArray &dir : {QByteArray(), Hidden, ListsDir}) {
        const HeldFolder folder = dirOf(dir);
        if (folder.isOpen())
            for (const HeldFolder::Entry &entry : folder.list(&why, MaxListItems))
                if (entry.name.contains(part))
                    folder.removeTree(entry.name);
    }
    const std::function<void(const QByteArray &, int)> walk = [&](const QByteArray &dir,
                                                                  int depth) {
        const HeldFolder &folder = dirOf(dir);
        if (!folder.isOpen())
            return;
        for (const HeldFolder::Entry &entry : folder.list(&why, MaxListItems)) {
            // Walking starts at depth 1, so the deepest folder walked is at depth 31; deeper
            // folders are neither walked nor removed.
            if (entry.kind == HeldFolder::Kind::Folder && depth + 1 < MaxPathParts)
                walk(dir + '/' + entry.name, depth + 1);
            else if (entry.kind == HeldFolder::Kind::File && entry.name.contains(part))
                folder.remove(entry.name);
        }
    };
    for (const QByteArray &folder : DataFolderNames)
        if (m_root.stat(folder).kind == HeldFolder::Kind::Folder)
            walk(folder, 1);
}

std::vector<HeldFolder::Entry> BackupSet::listFiles(HeldFolder *lists, QString *why) const
{
    // A set without lists (of an earlier version, or a copy on its own) has none to read.
    const HeldFolder &hidden = dirOf(Hidden);
    // No hidden folder, or no lists folder in it, is not an error: the result is empty and why is
    // left alone.
    if (!hidden.isOpen() || hidden.stat("lists").kind == HeldFolder::Kind::Missing)
        return {};
    QString failure;
    *lists = dirOf(ListsDir, false, &failure);
    std::vector<HeldFolder::Entry> entries;
    if (lists->isOpen())
        entries = lists->list(&failure, MaxListItems);
    if (!failure.isEmpty()) {
        *why = QStringLiteral("reading %1 (%2)").arg(pathOf(ListsDir), failure);
        return {};
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const HeldFolder::Entry &entry) {
                                     // Only names ending in the list suffix and not starting with
                                     // a dot are kept.
                                     return !entry.name.endsWith(ListSuffix) ||
                                            entry.name.startsWith('.');
                                 }),
                  entries.end());
    return entries;
}

std::optional<CopyList> BackupSet::readList(const HeldFolder &lists, const HeldFolder::Entry &entry,
                                            QString *why, bool *unreadable) const
{
    ListFault fault;
    std::optional<CopyList> list;
    // Wrong kind or size refuses the list without reading it.
    if (entry.kind != HeldFolder::Kind::File) {
        fault.what = QStringLiteral("it is not a file");
    } else if (entry.size > MaxListBytes) {
        fault.what = QStringLiteral("it is larger than %1 MB").arg(MaxListBytes >> 20);
    } else {
        QString unread;
        const int fd = lists.openRead(entry.name, &unread);
        QFile f;
        if (fd >= 0)
            f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        // At most one byte past MaxListBytes is read.
        const QByteArray bytes = fd >= 0 ? f.read(MaxListBytes + 1) : QByteArray();
        if (fd < 0 || f.error() != QFileDevice::NoError) {
            // Only an open or read failure sets unreadable; a wrong kind, size or content does
            // not.
            if (unreadable)
                *unreadable = true;
            fault.what =
                QStringLiteral("it could not be read (%1)").arg(fd < 0 ? unread : f.errorString());
        } else {
            list = parseList(bytes, false, &fault);
        }
    }
    if (list) {
        // The list remembers its file name, so prune can drop that file by it.
        list->file = entry.name;
        return list;
    }
    *why = QStringLiteral("%1 was refused (%2)")
               .arg(pathOf(ListsDir + '/' + entry.name), fault.text());
    qWarning("a picture list was refused: %s", qPrintable(*why));
    return std::nullopt;
}

QString BackupSet::tooManyLists() const
{
    return QStringLiteral("The picture lists in %1 (one for each dated copy in the backup folder) "
                          "come to more than %2 MB, more than the program reads. Move older dated "
                          "copies (the .zevra files) out of %3 and back up again, or choose "
                          "another folder for the backup.")
        .arg(pathOf(ListsDir))
        .arg(MaxListsBytes >> 20)
        .arg(native(m_root.path()));
}

// Lists are visited in listing order; on a false return earlier lists have already been visited,
// so callers act on nothing.
bool BackupSet::eachList(const std::function<void(const CopyList &)> &visit,
                         QByteArrayList *refused, QString *why) const
{
    HeldFolder lists;
    QString failure;
    const std::vector<HeldFolder::Entry> entries = listFiles(&lists, &failure);
    if (!failure.isEmpty()) {
        *why = failure;
        return false;
    }
    qint64 total = 0;
    for (const HeldFolder::Entry &entry : entries) {
        // Sizes are bounded one by one (readList), so the sum cannot overflow before the check.
        total += qMin(entry.size, MaxListBytes + 1);
        if (total > MaxListsBytes) {
            *why = tooManyLists();
            return false;
        }
        // One that cannot be read now (a read error) is passed over, not refused: it may read
        // next time.
        bool unreadable = false;
        if (std::optional<CopyList> list = readList(lists, entry, &failure, &unreadable))
            visit(*list);
        else if (!unreadable)
            refused->append(entry.name);
    }
    return true;
}

// Lists are told apart by their header lines only, and one whose copy is no longer a .zevra file
// in the root is removed. Lists whose header does not parse are left. A failed root listing
// removes nothing.
void BackupSet::pruneLists()
{
    QString why;
    QSet<QByteArray> present;
    for (const HeldFolder::Entry &entry : m_root.list(&why, MaxListItems))
        if (entry.kind == HeldFolder::Kind::File && entry.name.endsWith(".zevra"))
            present.insert(fingerprintOf(entry.name));
    HeldFolder lists;
    const std::vector<HeldFolder::Entry> entries =
        why.isEmpty() ? listFiles(&lists, &why) : std::vector<HeldFolder::Entry>();
    if (!why.isEmpty())
        return;
    // The lines before the files tell which copy a list is for: one whose copy is no longer in
    // the set goes before the lists are read whole.
    for (const HeldFolder::Entry &entry : entries) {
        if (entry.kind != HeldFolder::Kind::File)
            continue;
        const std::optional<QByteArray> start = readStart(lists, entry.name, HeaderBytes);
        const std::optional<CopyList> header = start ? parseList(*start, true) : std::nullopt;
        if (header && !present.contains(header->fingerprint))
            lists.remove(entry.name);
    }
}

std::optional<CopyList> BackupSet::listFor(QByteArrayView copyName, const QByteArray &print,
                                           QString *why) const
{
    // An empty fingerprint, as fingerprintOf gives for an unreadable copy, matches no list and
    // sets no why.
    if (print.isEmpty())
        return std::nullopt;
    HeldFolder lists;
    QString failure;
    const std::vector<HeldFolder::Entry> entries = listFiles(&lists, &failure);
    if (!failure.isEmpty()) {
        *why = failure;
        return std::nullopt;
    }
    // The lines before the files tell which copy a list is for; only such a list is read whole.
    // Every list is looked at, however many the set holds; what is read of them is bounded in
    // bytes, so many lists made to fail at their last line (or one file under many names) are
    // not each read whole.
    std::vector<const HeldFolder::Entry *> own, others;
    qint64 total = 0;
    for (const HeldFolder::Entry &entry : entries) {
        // One too large to read whole is still told apart by its first lines: if it is the
        // copy's, its refusal says so.
        if (entry.kind != HeldFolder::Kind::File)
            continue;
        // The first pass is bounded by header bytes; when the sum passes MaxListsBytes the
        // remaining lists are not looked at.
        total += qMin<qint64>(entry.size, HeaderBytes);
        if (total > MaxListsBytes)
            break;
        const std::optional<QByteArray> start = readStart(lists, entry.name, HeaderBytes);
        const std::optional<CopyList> header = start ? parseList(*start, true) : std::nullopt;
        // A list written for this copy name goes before one that only shares the fingerprint: for
        // "a.zevra", a matching list naming "a.zevra" is tried before one naming "b.zevra".
        if (header && header->fingerprint == print)
            (header->copyName == copyName ? own : others).push_back(&entry);
    }
    // The pointers point into entries, which does not change afterwards.
    own.insert(own.end(), others.begin(), others.end());
    for (const HeldFolder::Entry *entry : own) {
        // The total carries on from the header pass, so header bytes count against the same
        // budget.
        total += qMin(entry->size, MaxListBytes);
        if (total > MaxListsBytes) {
            *why = tooManyLists();
            break;
        }
        if (std::optional<CopyList> list = readList(lists, *entry, &failure))
            return list;
        // The first refusal is the one told: the copy's own list, when it has one.
        if (why->isEmpty())
            *why = failure;
    }
    // own now holds others too, so empty means no list matched; a cut-short header pass is then
    // reported as too many lists.
    if (own.empty() && total > MaxListsBytes)
        *why = tooManyLists();
    return std::nullopt;
}

// Any unreadable folder, more than MaxListItems files or a file over MaxItemBytes fails the whole
// walk. Entries that are neither files nor folders are skipped, as are staged part files and paths
// isSetPath rejects.
bool BackupSet::walkFolders(SetItems *items, QString *why) const
{
    const std::function<bool(const QByteArray &, int)> walk = [&](const QByteArray &dir,
                                                                  int depth) {
        QString failure;
        const HeldFolder &folder = dirOf(dir, false, &failure);
        const auto entries = folder.list(&failure, MaxListItems);
        if (!failure.isEmpty()) {
            *why = QStringLiteral("reading the folder %1 (%2)").arg(pathOf(dir), failure);
            return false;
        }
        for (const HeldFolder::Entry &entry : entries) {
            const QByteArray path = dir + '/' + entry.name;
            // Links are not followed; what a cut-off writer left is no data.
            if (entry.kind == HeldFolder::Kind::Folder && depth + 1 < MaxPathParts) {
                if (!walk(path, depth + 1))
                    return false;
            } else if (entry.kind == HeldFolder::Kind::File &&
                       !entry.name.contains(QFile::encodeName(sf::PartSuffix)) && isSetPath(path)) {
                // The check comes before the insert, so at most MaxListItems items are held.
                if (items->size() >= MaxListItems) {
                    *why = QStringLiteral("%1 holds more than %2 files")
                               .arg(native(m_root.path()))
                               .arg(MaxListItems);
                    return false;
                }
                if (entry.size > MaxItemBytes) {
                    *why = QStringLiteral("%1 is larger than any picture (%2 GB), so no backup "
                                          "made it: move it out of the backup folder")
                               .arg(pathOf(path))
                               .arg(MaxItemBytes >> 30);
                    return false;
                }
                // Items start with id 0; mirror gives them their ids.
                items->insert(path, {path, 0, entry.size, QByteArray()});
            }
        }
        return true;
    };
    for (const QByteArray &folder : DataFolderNames)
        if (m_root.stat(folder).kind == HeldFolder::Kind::Folder && !walk(folder, 1))
            return false;
    return true;
}

// A parsing mirror record is returned as it is with recorded true. Otherwise the set is rebuilt
// from the folders, recorded is false, and a failure is appended with an empty result; callers
// tell failure from an empty set by the growth of failures.
SetItems BackupSet::mirror(bool *recorded, QStringList *failures) const
{
    const HeldFolder &hidden = dirOf(Hidden);
    const std::optional<QByteArray> bytes =
        hidden.isOpen() ? sf::readWhole(hidden, MirrorName, MaxListBytes) : std::nullopt;
    if (std::optional<CopyList> list = bytes ? parseList(*bytes) : std::nullopt) {
        *recorded = true;
        return list->items;
    }
    *recorded = false;
    SetItems items;
    QString why;
    if (!walkFolders(&items, &why)) {
        failures->append(why);
        return {};
    }
    // Which version each file is: the lists' version at its place that is not set aside (a
    // backup sets a version aside before anything replaces it), when its size tells one alone.
    QSet<quint64> aside;
    if (const HeldFolder &kept = dirOf(KeptDir); kept.isOpen()) {
        for (const HeldFolder::Entry &entry : kept.list(&why, MaxListItems))
            if (const quint64 id = idOf(entry.name))
                aside.insert(id);
        if (!why.isEmpty()) {
            failures->append(QStringLiteral("reading %1 (%2)").arg(pathOf(KeptDir), why));
            return {};
        }
    }
    // For images/a.jpg of 500 bytes, lists naming it as id 7 and id 9 with that size give two
    // candidates and a fresh id; with id 9 in kept, only 7 remains and is used.
    QHash<QByteArray, QSet<quint64>> candidates;
    QByteArrayList refused;
    // Refused lists give no candidates here.
    const bool read = eachList(
        [&](const CopyList &list) {
            for (const SetItem &item : list.items) {
                const auto there = items.constFind(item.path);
                if (there != items.cend() && there->size == item.size && !aside.contains(item.id))
                    candidates[item.path].insert(item.id);
            }
        },
        &refused, &why);
    if (!read) {
        failures->append(why);
        return {};
    }
    for (SetItem &item : items) {
        const QSet<quint64> ids = candidates.value(item.path);
        item.id = ids.size() == 1 ? *ids.cbegin() : newId();
    }
    return items;
}

bool BackupSet::writeList(CopyList &list, QStringList *failures)
{
    if (list.file.isEmpty())
        list.file = idText(newId()) + ListSuffix;
    QString why;
    bool full = false;
    const QByteArray bytes = serialiseList(list);
    const HeldFolder &lists = dirOf(ListsDir, true, &why);
    // An oversized list is refused before any writing; the lists folder has been created already.
    if (bytes.size() > MaxListBytes)
        why = QStringLiteral("more than %1 MB").arg(MaxListBytes >> 20);
    else if (lists.isOpen() && sf::writeDurably(lists, list.file, bytes, &why, &full))
        return true;
    failures->append(writingFailed(pathOf(ListsDir + '/' + list.file), why, full));
    return false;
}

bool BackupSet::writeMirror(const SetItems &items, QStringList *failures)
{
    CopyList mirror;
    mirror.items = items;
    QString why;
    bool full = false;
    const HeldFolder &hidden = dirOf(Hidden, true, &why);
    if (hidden.isOpen() && sf::writeDurably(hidden, MirrorName, serialiseList(mirror), &why, &full))
        return true;
    failures->append(writingFailed(pathOf(Hidden + '/' + MirrorName), why, full));
    return false;
}

// The mirror must be a record, not one rebuilt from the folders, before anything moves. Writing
// the placing record durably before runPlacing is what lets finishPlacing redo a run cut off part
// way.
bool BackupSet::place(const SetItems &next, QStringList *failures)
{
    bool recorded = false;
    const qsizetype failed = failures->size();
    const SetItems before = mirror(&recorded, failures);
    // mirror reports failure only by appending, so growth of failures since the start is the test.
    if (failures->size() > failed)
        return false;
    if (!recorded) {
        failures->append(QStringLiteral("no record of %1").arg(pathOf(Hidden + '/' + MirrorName)));
        return false;
    }
    CopyList placing;
    placing.items = next;
    QString why;
    bool full = false;
    const HeldFolder &hidden = dirOf(Hidden, true, &why);
    if (!hidden.isOpen() ||
        !sf::writeDurably(hidden, PlacingName, serialiseList(placing), &why, &full)) {
        failures->append(writingFailed(pathOf(Hidden + '/' + PlacingName), why, full));
        return false;
    }
    return runPlacing(before, next, failures);
}

bool BackupSet::finishPlacing(QStringList *failures)
{
    const HeldFolder &hidden = dirOf(Hidden);
    // No hidden folder means no placement to finish.
    if (!hidden.isOpen())
        return true;
    const std::optional<QByteArray> bytes = sf::readWhole(hidden, PlacingName, MaxListBytes);
    const std::optional<CopyList> placing = bytes ? parseList(*bytes) : std::nullopt;
    if (!placing) {
        // An absent or unparseable placing record is removed and counts as done.
        hidden.removeTree(PlacingName);
        return true;
    }
    bool recorded = false;
    const qsizetype failed = failures->size();
    // recorded is not checked here, so a rebuilt mirror also serves as the state before. A cut
    // before writeMirror leaves the old mirror record, the same one the cut run began from.
    const SetItems before = mirror(&recorded, failures);
    return failures->size() == failed && runPlacing(before, placing->items, failures);
}

bool BackupSet::namedIds(QSet<quint64> *ids, QStringList *failures) const
{
    // Refused and unreadable lists add no ids.
    QByteArrayList refused;
    QString why;
    if (eachList(
            [ids](const CopyList &list) {
                for (const SetItem &item : list.items)
                    ids->insert(item.id);
            },
            &refused, &why))
        return true;
    failures->append(why);
    return false;
}

// Each step is done only where it is still to be done, so a run cut off anywhere is finished by
// running it again: a staged file still there has not been moved in, and until it is, the place
// holds the version before it.
bool BackupSet::runPlacing(const SetItems &before, const SetItems &next, QStringList *failures)
{
    QSet<quint64> named;
    // If the lists cannot all be read, nothing moves.
    if (!namedIds(&named, failures))
        return false;
    QString why;
    const HeldFolder &kept = dirOf(KeptDir, true, &why);
    if (!kept.isOpen()) {
        failures->append(QStringLiteral("creating the folder %1 (%2)").arg(pathOf(KeptDir), why));
        return false;
    }
    const auto isFile = [](const HeldFolder &folder, QByteArrayView name) {
        return folder.isOpen() && folder.stat(name).kind == HeldFolder::Kind::File;
    };
    LastFolder places, staging;
    // Failures opening places land in why for the messages below.
    const auto placeOf = [&](QByteArrayView dir, bool create) -> const HeldFolder & {
        const QByteArray key = dir.toByteArray();
        return places.get(key, [&] { return dirOf(key, create, &why); });
    };
    const auto stagingOf = [&](const QByteArray &path) -> const HeldFolder & {
        return staging.get(splitSetPath(path).first.toByteArray(),
                           [&] { return stagingDir(path, false); });
    };
    // Aside: what the places hold now and a list still names.
    for (const SetItem &old : before) {
        const auto now = next.constFind(old.path);
        const bool replaced = now != next.cend();
        if ((replaced && now->id == old.id) || !named.contains(old.id))
            continue;
        const QByteArray aside = idText(old.id);
        const auto [dir, name] = splitSetPath(old.path);
        const HeldFolder &place = placeOf(dir, false);
        if (kept.stat(aside).kind != HeldFolder::Kind::Missing || !isFile(place, name) ||
            (replaced && !isFile(stagingOf(old.path), name)))
            continue;
        if (!place.rename(name, kept, aside, &why)) {
            failures->append(QStringLiteral("keeping %1 (%2)").arg(pathOf(old.path), why));
            return false;
        }
    }
    // Kept is synced before anything moves in, so set-aside renames reach the disk first.
    if (!kept.sync(&why)) {
        failures->append(
            QStringLiteral("writing the folder %1 to the disk (%2)").arg(pathOf(KeptDir), why));
        return false;
    }
    // In: the staged versions take their places.
    QSet<QByteArray> touched;
    SetItems placed = next;
    for (const SetItem &item : next) {
        const auto old = before.constFind(item.path);
        if (old != before.cend() && old->id == item.id)
            continue;
        const auto [dir, name] = splitSetPath(item.path);
        const HeldFolder &staged = stagingOf(item.path);
        if (!isFile(staged, name)) {
            // Moved in before a cut; or lost (removed by hand), and then not recorded as there.
            const HeldFolder &place = placeOf(dir, false);
            const HeldFolder::Entry now = place.isOpen() ? place.stat(name) : HeldFolder::Entry{};
            if (now.kind != HeldFolder::Kind::File || now.size != item.size)
                placed.remove(item.path);
            continue;
        }
        // The seam is only checked once something has moved in, so a tested cut always leaves a
        // partly placed set.
        if (!touched.isEmpty() && g_cutHalfway.takeIf([](bool) { return true; })) {
            failures->append(QStringLiteral("cut off"));
            return false;
        }
        // The place may not exist yet for a new subfolder, so it is created.
        const HeldFolder &place = placeOf(dir, true);
        if (!place.isOpen() || !staged.rename(name, place, name, &why)) {
            failures->append(
                QStringLiteral("putting %1 in place (%2)").arg(pathOf(item.path), why));
            return false;
        }
        // Only folders something moved into are synced below.
        touched.insert(dir.toByteArray());
    }
    // Out: what the newest backup did not find any more, unless a list names it (set aside).
    for (const SetItem &old : before) {
        // A path still in next stays; an old path whose id a list names was set aside in the first
        // loop. Removal failures are ignored.
        if (next.contains(old.path) || named.contains(old.id))
            continue;
        const auto [dir, name] = splitSetPath(old.path);
        if (const HeldFolder &place = placeOf(dir, false); place.isOpen())
            place.remove(name);
    }
    for (const QByteArray &dir : std::as_const(touched))
        if (!dirOf(dir).sync(&why)) {
            failures->append(
                QStringLiteral("writing the folder %1 to the disk (%2)").arg(pathOf(dir), why));
            return false;
        }
    // The mirror records placed, not next, so items found lost are left out. The placing record
    // goes last: a cut after the mirror is written makes the rerun find before equal to next, move
    // nothing, and rewrite the mirror.
    if (!writeMirror(placed, failures))
        return false;
    dirOf(Hidden).remove(PlacingName);
    return true;
}

// Lists whose copy is no longer a .zevra file in the root are removed, along with refused lists,
// which eachList appends to the same drop list. Then kept entries whose name is not an id, or
// whose id no remaining list names, are removed. A failed root listing or eachList removes
// nothing. Lists passed over as unreadable add no ids to named.
void BackupSet::prune()
{
    QString why;
    QSet<QByteArray> present;
    for (const HeldFolder::Entry &entry : m_root.list(&why, MaxListItems))
        if (entry.kind == HeldFolder::Kind::File && entry.name.endsWith(".zevra"))
            present.insert(fingerprintOf(entry.name));
    if (!why.isEmpty())
        return;
    QSet<quint64> named;
    QByteArrayList drop;
    if (!eachList(
            [&](const CopyList &list) {
                if (present.contains(list.fingerprint)) {
                    for (const SetItem &item : list.items)
                        named.insert(item.id);
                } else {
                    drop.append(list.file);
                }
            },
            &drop, &why))
        return;
    const HeldFolder &lists = dirOf(ListsDir);
    for (const QByteArray &name : std::as_const(drop))
        lists.removeTree(name);
    const HeldFolder &kept = dirOf(KeptDir);
    if (!kept.isOpen())
        return;
    for (const HeldFolder::Entry &entry : kept.list(&why, MaxListItems))
        if (const quint64 id = idOf(entry.name); id == 0 || !named.contains(id))
            kept.removeTree(entry.name);
}

} // namespace backup
