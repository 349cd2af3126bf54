#include "shell/backupset.h"

#include "platform/program.h"
#include "platform/safefile.h"
#include "platform/seam.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

namespace backup {
namespace {

namespace sf = platform::safefile;

const QString Hidden = QStringLiteral(".zevra-pictures");
const QByteArray Header = QByteArrayLiteral("zevra picture list 1");
platform::Seam<bool> g_cutHalfway;

// The first pages of a database copy: its header and schema, with the change counter that every
// committed write moves on.
constexpr qint64 FingerprintBytes = 64 * 1024;

QString hex(quint64 id)
{
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0'));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString &text)
{
    return QFile::encodeName(text).toPercentEncoding();
}

QString decoded(const QByteArray &text)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(text));
}

QByteArray serialise(const CopyList &list)
{
    QByteArray out = Header + '\n';
    if (!list.copyName.isEmpty())
        out += "copy " + encoded(list.copyName) + '\n';
    if (!list.fingerprint.isEmpty())
        out += "fingerprint " + list.fingerprint + '\n';
    if (list.legacy)
        out += "legacy\n";
    for (const SetItem &item : list.items)
        out += hex(item.id).toLatin1() + ' ' + QByteArray::number(item.size) + ' ' +
               (item.source.isEmpty() ? QByteArray("-") : item.source) + ' ' + encoded(item.path) +
               '\n';
    return out;
}

std::optional<CopyList> readList(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return std::nullopt;
    CopyList list;
    list.file = file;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.startsWith("copy ")) {
            list.copyName = decoded(line.mid(5));
        } else if (line.startsWith("fingerprint ")) {
            list.fingerprint = line.mid(12);
        } else if (line == "legacy") {
            list.legacy = true;
        } else if (!line.isEmpty()) {
            const QList<QByteArray> fields = line.split(' ');
            bool idOk = false, sizeOk = false;
            SetItem item;
            if (fields.size() == 4) {
                item.id = fields[0].toULongLong(&idOk, 16);
                item.size = fields[1].toLongLong(&sizeOk);
                item.source = fields[2] == "-" ? QByteArray() : fields[2];
                item.path = decoded(fields[3]);
            }
            // A list that cannot be read whole names nothing: better no pictures than wrong ones.
            if (!idOk || !sizeOk || item.path.isEmpty())
                return std::nullopt;
            list.items.insert(item.path, item);
        }
    }
    return list;
}

QSet<quint64> idsOf(const QVector<CopyList> &lists)
{
    QSet<quint64> ids;
    for (const CopyList &list : lists)
        for (const SetItem &item : list.items)
            ids.insert(item.id);
    return ids;
}

} // namespace

namespace testing {
void cutPlacingHalfway(bool cut)
{
    g_cutHalfway.set(cut ? std::optional<bool>(true) : std::nullopt);
}
} // namespace testing

BackupSet::BackupSet(const QString &folder) : m_folder(folder) {}

bool BackupSet::stamp(const QString &copyFile)
{
    QFile f(copyFile);
    const quint32 number = QRandomGenerator::system()->generate();
    const char bytes[4] = {char(number >> 24), char(number >> 16), char(number >> 8), char(number)};
    // Offset 68 of the header: the application id.
    return f.open(QIODevice::ReadWrite) && f.size() >= 100 && f.seek(68) &&
           f.write(bytes, 4) == 4 && f.flush();
}

QByteArray BackupSet::fingerprint(const QString &copyFile)
{
    QFile f(copyFile);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QByteArray::number(f.size(), 16) + ':' +
           QCryptographicHash::hash(f.read(FingerprintBytes), QCryptographicHash::Sha256).toHex();
}

quint64 BackupSet::newId()
{
    quint64 id = 0;
    while (id == 0)
        id = QRandomGenerator::system()->generate64();
    return id;
}

QString BackupSet::hidden(const QString &name) const
{
    return QDir(m_folder).filePath(Hidden + QLatin1Char('/') + name);
}

QString BackupSet::locate(const SetItem &item, const SetItems &held) const
{
    const QFileInfo aside(hidden(QStringLiteral("kept/") + hex(item.id)));
    if (aside.exists())
        return aside.isFile() && aside.size() == item.size ? aside.filePath() : QString();
    const auto there = held.constFind(item.path);
    const QFileInfo place(QDir(m_folder).filePath(item.path));
    if (there == held.cend() || there->id != item.id || !place.isFile() ||
        place.size() != item.size)
        return QString();
    return place.filePath();
}

QString BackupSet::stagedPath(const QString &itemPath) const
{
    return QDir(m_folder).filePath(itemPath.section(QLatin1Char('/'), 0, 0) + sf::PartSuffix +
                                   QLatin1Char('/') + itemPath.section(QLatin1Char('/'), 1));
}

QVector<CopyList> BackupSet::lists() const
{
    QVector<CopyList> out;
    const QDir folder(hidden(QStringLiteral("lists")));
    for (const QString &name : folder.entryList({QStringLiteral("*.list")}, QDir::Files))
        if (std::optional<CopyList> list = readList(folder.filePath(name)))
            out.append(*list);
    return out;
}

std::optional<CopyList> BackupSet::listFor(const QString &copyFile) const
{
    const QByteArray print = fingerprint(copyFile);
    if (print.isEmpty())
        return std::nullopt;
    std::optional<CopyList> found;
    for (const CopyList &list : lists()) {
        if (list.fingerprint != print)
            continue;
        if (list.copyName == QFileInfo(copyFile).fileName())
            return list;
        found = list;
    }
    return found;
}

SetItems BackupSet::mirror(bool *recorded) const
{
    if (std::optional<CopyList> list = readList(hidden(QStringLiteral("mirror.list")))) {
        *recorded = true;
        return list->items;
    }
    *recorded = false;
    SetItems items;
    for (const char *folder : {"images", "telecon"}) {
        QDirIterator it(QDir(m_folder).filePath(QLatin1String(folder)),
                        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            if (fi.isSymLink() || !fi.isFile() || fi.fileName().contains(sf::PartSuffix))
                continue;
            const QString path = QDir(m_folder).relativeFilePath(fi.filePath());
            items.insert(path, {path, newId(), fi.size(), QByteArray()});
        }
    }
    return items;
}

bool BackupSet::writeList(CopyList &list, QStringList *failures)
{
    if (list.file.isEmpty())
        list.file = hidden(QStringLiteral("lists/") + hex(newId()) + QStringLiteral(".list"));
    if (platform::makePrivateFolder(QFileInfo(list.file).absolutePath()) &&
        sf::writeDurably(list.file, serialise(list)))
        return true;
    failures->append(QStringLiteral("writing %1").arg(native(list.file)));
    return false;
}

bool BackupSet::writeMirror(const SetItems &items, QStringList *failures)
{
    CopyList mirror;
    mirror.file = hidden(QStringLiteral("mirror.list"));
    mirror.items = items;
    return writeList(mirror, failures);
}

bool BackupSet::place(const SetItems &next, QStringList *failures)
{
    bool recorded = false;
    const SetItems before = mirror(&recorded);
    if (!recorded) {
        failures->append(QStringLiteral("no record of %1").arg(native(hidden("mirror.list"))));
        return false;
    }
    CopyList placing;
    placing.file = hidden(QStringLiteral("placing.list"));
    placing.items = next;
    return writeList(placing, failures) && runPlacing(before, next, failures);
}

bool BackupSet::finishPlacing(QStringList *failures)
{
    const std::optional<CopyList> placing = readList(hidden(QStringLiteral("placing.list")));
    if (!placing) {
        QFile::remove(hidden(QStringLiteral("placing.list")));
        return true;
    }
    bool recorded = false;
    const SetItems before = mirror(&recorded);
    return runPlacing(recorded ? before : SetItems(), placing->items, failures);
}

// Each step is done only where it is still to be done, so a run cut off anywhere is finished by
// running it again: a staged file still there has not been moved in, and until it is, the place
// holds the version before it.
bool BackupSet::runPlacing(const SetItems &before, const SetItems &next, QStringList *failures)
{
    const QSet<quint64> named = idsOf(lists());
    const QDir set(m_folder);
    const QString kept = hidden(QStringLiteral("kept"));
    if (!platform::makePrivateFolder(kept)) {
        failures->append(QStringLiteral("creating the folder %1").arg(native(kept)));
        return false;
    }
    QString why;
    // Aside: what the places hold now and a list still names.
    for (const SetItem &old : before) {
        const auto now = next.constFind(old.path);
        const bool replaced = now != next.cend();
        if ((replaced && now->id == old.id) || !named.contains(old.id))
            continue;
        const QString place = set.filePath(old.path);
        const QString aside = QDir(kept).filePath(hex(old.id));
        if (sf::exists(aside) || !QFileInfo(place).isFile() ||
            (replaced && !sf::exists(stagedPath(old.path))))
            continue;
        if (!sf::replace(place, aside, &why)) {
            failures->append(QStringLiteral("keeping %1 (%2)").arg(native(place), why));
            return false;
        }
    }
    sf::syncFolder(kept);
    // In: the staged versions take their places.
    QSet<QString> touched;
    SetItems placed = next;
    for (const SetItem &item : next) {
        const auto old = before.constFind(item.path);
        if (old != before.cend() && old->id == item.id)
            continue;
        const QString staged = stagedPath(item.path);
        const QString place = set.filePath(item.path);
        if (!sf::exists(staged)) {
            // Moved in before a cut; or lost (removed by hand), and then not recorded as there.
            if (!QFileInfo(place).isFile() || QFileInfo(place).size() != item.size)
                placed.remove(item.path);
            continue;
        }
        if (!touched.isEmpty() && g_cutHalfway.takeIf([](bool) { return true; })) {
            failures->append(QStringLiteral("cut off"));
            return false;
        }
        const QString parent = QFileInfo(place).absolutePath();
        if (!platform::makePrivateFolder(parent) || !sf::replace(staged, place, &why)) {
            failures->append(QStringLiteral("putting %1 in place (%2)").arg(native(place), why));
            return false;
        }
        touched.insert(parent);
    }
    // Out: what the newest backup did not find any more, unless a list names it (set aside).
    for (const SetItem &old : before)
        if (!next.contains(old.path) && !named.contains(old.id))
            QFile::remove(set.filePath(old.path));
    for (const QString &folder : std::as_const(touched))
        sf::syncFolder(folder);
    if (!writeMirror(placed, failures))
        return false;
    QFile::remove(hidden(QStringLiteral("placing.list")));
    return true;
}

void BackupSet::prune()
{
    const QDir set(m_folder);
    QSet<QByteArray> present;
    for (const QString &copy : set.entryList({QStringLiteral("*.zevra")}, QDir::Files))
        present.insert(fingerprint(set.filePath(copy)));
    QVector<CopyList> kept;
    for (const CopyList &list : lists()) {
        if (present.contains(list.fingerprint))
            kept.append(list);
        else
            QFile::remove(list.file);
    }
    const QSet<quint64> named = idsOf(kept);
    const QDir aside(hidden(QStringLiteral("kept")));
    for (const QString &name : aside.entryList(QDir::Files | QDir::Hidden)) {
        bool ok = false;
        const quint64 id = name.toULongLong(&ok, 16);
        if (!ok || name.size() != 16 || !named.contains(id))
            QFile::remove(aside.filePath(name));
    }
}

} // namespace backup
