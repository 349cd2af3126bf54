#include "services/databasecheck.h"

#include "platform/heldfolder.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "services/databasefailure.h"
#include "services/folderlock.h"
#include "services/passwordhash.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace db {
namespace {

namespace sf = platform::safefile;

int g_wholeChecks = 0;

// Exactly one account with a user name and a password someone can type: an Argon2id hash, or
// clear text long enough for the log-in's rule (the next log-in replaces it by its hash).
bool holdsOneAccount(Connection &c)
{
    const QVector<Row> rows =
        c.select(QStringLiteral("SELECT username, password FROM User_Control"));
    if (rows.size() != 1)
        return false;
    const QString user = rows[0][0].toString();
    const QString password = rows[0][1].toString();
    // A hash only within safe bounds: others could hang the log-in or refuse the right password.
    return !user.trimmed().isEmpty() &&
           (password.startsWith(QLatin1String("$argon2")) ? passwordhash::isUsableHash(password)
                                                          : password.size() >= 6);
}

// Throws RuntimeError when a page cannot be read; the caller takes that as damage.
FileFault inspect(Connection &c, Unnumbered unnumbered)
{
    // The schema before the integrity check: that check evaluates the file's own index
    // expressions on every row, and in a file this program did not make they could cost hours.
    switch (checkSchema(c, unnumbered)) {
    case SchemaFault::None:
        break;
    case SchemaFault::Newer:
        return FileFault::Newer;
    case SchemaFault::Foreign:
        return FileFault::Foreign;
    case SchemaFault::TriggersOrViews:
        return FileFault::TriggersOrViews;
    case SchemaFault::Altered:
        return FileFault::Altered;
    }
    // Every page read once: an index whose storage was pointed at another's, or a table read
    // from another table's pages, shows as entries missing from an index or pages used twice.
    QStringList report;
    c.each(QStringLiteral("PRAGMA integrity_check"), {},
           [&report](const Row &r) { report.append(r[0].toString()); });
    if (report != QStringList{QStringLiteral("ok")})
        return FileFault::Damaged;
    // At the start a file without an account (one the program has just made, or one from before
    // the version number without the table) is given one at the first log-in.
    if (unnumbered == Unnumbered::Accepted) {
        const bool accountTable =
            c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                    "name = 'User_Control'"))
                .toLongLong() > 0;
        if (!accountTable ||
            c.scalar(QStringLiteral("SELECT count(*) FROM User_Control")).toLongLong() == 0)
            return FileFault::None;
    }
    if (!holdsOneAccount(c))
        return FileFault::NoAccount;
    return FileFault::None;
}

// Something at name, whatever it is (a link to nowhere included).
bool lies(const QString &name)
{
    struct stat st;
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0;
}

// What opening the file would apply to it: a rollback journal is rolled back into it, a
// write-ahead log read as part of it (and an index file made for it).
bool changeBeside(const QString &path)
{
    return lies(path + QStringLiteral("-journal")) || lies(path + QStringLiteral("-wal"));
}

// ---- what the program left ----
//
// One small file beside the database says what the program last left: "closed" with the file's
// identity (device, inode, size, modification and change times) and SQLite's change counter as a
// copy closed it, or "held" with the device and inode of the file a copy has open. Any other file
// in its place, or the same one changed since, is checked whole at its next open.

const char StampName[] = "zevra.stamp";
const char StampHead[] = "zevra database stamp 1";

QString stampPath(const QString &database)
{
    return QFileInfo(database).absoluteDir().filePath(QLatin1String(StampName));
}

// Header bytes 24 to 27: SQLite counts every committed change there.
QByteArray changeCounter(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(24))
        return QByteArray();
    const QByteArray bytes = f.read(4);
    return bytes.size() == 4 ? bytes.toHex() : QByteArray();
}

// Device and inode, the first two fields of an identity.
QByteArray whichFile(const QByteArray &identity)
{
    const QList<QByteArray> parts = identity.split(':');
    return parts.size() >= 2 ? parts[0] + ':' + parts[1] : QByteArray();
}

struct Stamp
{
    QByteArray state; // "closed" or "held"; empty when there is none that reads
    QByteArray identity;
    QByteArray counter;
};

Stamp readStamp(const QString &database)
{
    QFile f(stampPath(database));
    // A few hundred bytes at most; anything else is not a stamp this program wrote.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4096)
        return {};
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.size() != 5 || lines[0] != StampHead || !lines[4].isEmpty())
        return {};
    if (lines[1] == "closed" && !lines[2].isEmpty() && !lines[3].isEmpty())
        return {lines[1], lines[2], lines[3]};
    if (lines[1] == "held" && !lines[2].isEmpty() && lines[3].isEmpty())
        return {lines[1], lines[2], QByteArray()};
    return {};
}

void writeStamp(const QString &database, const Stamp &stamp)
{
    const QByteArray text = QByteArray(StampHead) + '\n' + stamp.state + '\n' + stamp.identity +
                            '\n' + stamp.counter + '\n';
    // Without it the next open checks the file whole: slower, never less safe. So "held" need not
    // reach the disk before the file changes: lost at a power cut, what stays is an older
    // "closed" whose counter no longer matches, or no stamp, and either means the whole check.
    // "closed" is what spares the next start that check, so it goes to the disk.
    const sf::HeldFolder folder = sf::HeldFolder::open(QFileInfo(database).absolutePath());
    const bool written =
        folder.isOpen() && (stamp.state == "closed" ? sf::writeDurably(folder, StampName, text)
                                                    : sf::writeWhole(folder, StampName, text));
    if (!written)
        qWarning("could not record the state of %s in %s", qPrintable(database),
                 qPrintable(stampPath(database)));
}

Stamp closedStamp(const QString &database)
{
    const QByteArray counter = changeCounter(database);
    const QByteArray identity = sf::identity(database);
    // Read again: a change between the two reads would pair one version's counter with another.
    if (identity.isEmpty() || counter.isEmpty() || sf::identity(database) != identity)
        return {};
    return {"closed", identity, counter};
}

} // namespace

Left leftByProgram(const QString &path)
{
    // The file before the record: a copy records that it holds the file before it writes, so a
    // file changed since it was read here is found held.
    const Stamp now = closedStamp(path);
    const bool beside = changeBeside(path);
    const Stamp stamp = readStamp(path);
    if (stamp.state == "held")
        return whichFile(sf::identity(path)) == stamp.identity ? Left::Held : Left::No;
    if (stamp.state != "closed" || beside)
        return Left::No;
    return now.identity == stamp.identity && now.counter == stamp.counter ? Left::AsItWas
                                                                          : Left::No;
}

void rollBackCutOff(const QString &path)
{
    if (!lies(path + QStringLiteral("-journal")) || lies(path + QStringLiteral("-wal")))
        return;
    // The first read takes the file's lock, and with it the engine rolls the journal back.
    Connection recover(path, Connection::Mode::ReadWrite);
    recover.scalar(QStringLiteral("PRAGMA user_version"));
}

bool aloneOnFolder(const QString &path)
{
    // Asked only in the folder the process works in: a test moving on to another folder meets no
    // other copy in the previous one.
    if (QFileInfo(path).absolutePath() != QDir(platform::programFolder()).absolutePath())
        return true;
    // Every copy of the program holds the folder's lock from its start: a process holding none
    // (a tool) meets no copy through it, and makes no lock file where there is none.
    if (folderlock::process().state() == folderlock::Lock::State::None)
        return true;
    const folderlock::Exclusive alone;
    return alone.result() != folderlock::Result::Busy;
}

void recordHeld(const QString &path)
{
    const QByteArray file = whichFile(sf::identity(path));
    if (file.isEmpty())
        return;
    const Stamp stamp = readStamp(path);
    if (stamp.state == "held" && stamp.identity == file)
        return;
    writeStamp(path, {"held", file, QByteArray()});
}

void recordClosed(const QString &path)
{
    // Another copy still has the file open and goes on changing it: the held stamp stays, and
    // the last copy to close records the file.
    if (!aloneOnFolder(path))
        return;
    const Stamp stamp = closedStamp(path);
    if (!stamp.state.isEmpty())
        writeStamp(path, stamp);
}

void adoptLiveFile()
{
    const Stamp stamp = closedStamp(databasePath());
    if (!stamp.state.isEmpty())
        writeStamp(databasePath(), stamp);
}

FileFault checkHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileFault::Unreadable;
    const QByteArray h = f.read(100);
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
        return FileFault::NotDatabase;
    const auto byte = [&h](int i) { return quint32(quint8(h.at(i))); };
    const auto big32 = [&](int i) {
        return (byte(i) << 24) | (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3);
    };
    // The file format's read and write versions: 1 for a rollback journal, 2 for a write-ahead
    // log. SQLite opens a higher one read-only or not at all.
    for (const int at : {18, 19})
        if (byte(at) != 1 && byte(at) != 2)
            return FileFault::Damaged;
    qint64 pageSize = qint64((byte(16) << 8) | byte(17));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return FileFault::Damaged;
    const qint64 size = f.size();
    if (size < pageSize || size % pageSize != 0)
        return FileFault::Damaged;
    // The page count is valid when its version number equals the change counter.
    if (big32(92) == big32(24) && big32(28) != 0 && qint64(big32(28)) * pageSize != size)
        return FileFault::Damaged;
    return FileFault::None;
}

FileFault checkFile(const QString &path, Unnumbered unnumbered)
{
    ++g_wholeChecks;
    if (changeBeside(path))
        return FileFault::Unfinished;
    const FileFault header = checkHeader(path);
    if (header != FileFault::None)
        return header;
    try {
        Connection file(path, Connection::Mode::Immutable);
        try {
            return inspect(file, unnumbered);
        } catch (const RuntimeError &) {
            // Opened, but a page could not be read: a damaged file.
            return FileFault::Damaged;
        }
    } catch (const RuntimeError &) {
        return FileFault::Unreadable;
    }
}

Fault faultOf(FileFault fault)
{
    switch (fault) {
    case FileFault::None:
        return Fault::Other;
    case FileFault::Unreadable:
        return Fault::CannotOpen;
    case FileFault::NotDatabase:
    case FileFault::Foreign:
        return Fault::NotDatabase;
    case FileFault::Damaged:
        return Fault::Damaged;
    case FileFault::Newer:
        return Fault::Newer;
    case FileFault::TriggersOrViews:
        return Fault::TriggersOrViews;
    case FileFault::Altered:
        return Fault::Altered;
    case FileFault::NoAccount:
        return Fault::NoAccount;
    case FileFault::Unfinished:
        return Fault::Unfinished;
    }
    return Fault::Other;
}

namespace testing {
int wholeChecks()
{
    return g_wholeChecks;
}
} // namespace testing

} // namespace db
