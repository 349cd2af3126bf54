#include "shell/restore.h"

#include "services/database.h"
#include "services/passwordhash.h"
#include "services/runtimeerror.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

// The restore's check of a database file: nothing is copied for a file that cannot be restored,
// and nothing is swapped in that this program would not have written.
namespace backup {
namespace {

// One entry of a schema: a table or an index with the statement that made it.
struct SchemaEntry
{
    QString type;
    QString sql;
    QString table;
};
using Schema = QMap<QString, SchemaEntry>;

QString normalised(const QString &sql)
{
    return sql.simplified();
}

Schema readSchema(db::Connection &c)
{
    Schema out;
    c.each(QStringLiteral("SELECT type, name, sql, tbl_name FROM sqlite_master"), {},
           [&out](const db::Row &r) {
               out.insert(r[1].toString(),
                          {r[0].toString(), normalised(r[2].toString()), r[3].toString()});
           });
    return out;
}

// The tables and indexes this build makes, read from a fresh in-memory database so the check
// never drifts from the schema.
const Schema &expectedSchema()
{
    static const Schema schema = [] {
        db::Connection memory(QString(), db::Connection::Mode::Memory);
        db::ensureSchema(memory);
        return readSchema(memory);
    }();
    return schema;
}

// SQLite's own objects, by their exact names: its sequence and statistics tables, and the indexes
// it makes for the UNIQUE and PRIMARY KEY constraints of the program's own tables. A "sqlite_"
// prefix alone proves nothing: a file can be edited to carry any name.
bool isEnginesOwn(const QString &name, const SchemaEntry &entry, const Schema &want)
{
    static const QRegularExpression stat(QStringLiteral("^sqlite_stat[1-4]$"));
    if (name == QLatin1String("sqlite_sequence") || stat.match(name).hasMatch())
        return entry.type == QLatin1String("table") && entry.table == name;
    static const QRegularExpression autoIndex(
        QStringLiteral("^sqlite_autoindex_(.+)_[1-9][0-9]*$"));
    const QRegularExpressionMatch m = autoIndex.match(name);
    if (!m.hasMatch() || entry.type != QLatin1String("index") || !entry.sql.isEmpty())
        return false;
    const auto table = want.constFind(m.captured(1));
    return entry.table == m.captured(1) && table != want.cend() &&
           table->type == QLatin1String("table");
}

// Exactly one account with a user name and a password someone can type: an Argon2id hash, or
// clear text long enough for the log-in's rule (the next log-in replaces it by its hash).
bool holdsOneAccount(db::Connection &c)
{
    const QVector<db::Row> rows =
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

// Throws RuntimeError when the file cannot be read; the caller takes that as damage.
Refusal inspect(db::Connection &c)
{
    QStringList report;
    c.each(QStringLiteral("PRAGMA integrity_check"), {},
           [&report](const db::Row &r) { report.append(r[0].toString()); });
    if (report != QStringList{QStringLiteral("ok")})
        return Refusal::Damaged;

    const int version = c.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version > db::schemaVersion())
        return Refusal::Newer;

    const Schema have = readSchema(c);
    const Schema &want = expectedSchema();
    bool anyOurs = false;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        anyOurs = anyOurs || (it->type == QLatin1String("table") && have.contains(it.key()));
    if (!anyOurs || version < 1)
        return Refusal::Foreign;
    // Exactly this program's tables, each made by the very statement the program uses (columns,
    // types, constraints and options alike); of the indexes only the program's own. SQLite's
    // internal tables are its own business.
    for (auto it = have.cbegin(); it != have.cend(); ++it) {
        if (it->type == QLatin1String("trigger") || it->type == QLatin1String("view"))
            return Refusal::TriggersOrViews;
        if (isEnginesOwn(it.key(), *it, want))
            continue;
        const auto ours = want.constFind(it.key());
        if (ours == want.cend() || ours->type != it->type || ours->sql != it->sql)
            return Refusal::Altered;
    }
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        if (it->type == QLatin1String("table") && !have.contains(it.key()))
            return Refusal::Altered;
    if (!holdsOneAccount(c))
        return Refusal::NoAccount;
    return Refusal::None;
}

} // namespace

Refusal checkHeader(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Refusal::Unreadable;
    const QByteArray h = f.read(100);
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
        return Refusal::NotDatabase;
    const auto byte = [&h](int i) { return quint32(quint8(h.at(i))); };
    const auto big32 = [&](int i) {
        return (byte(i) << 24) | (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3);
    };
    // The file format's read and write versions: 1 for a rollback journal, 2 for a write-ahead
    // log. SQLite opens a higher one read-only or not at all.
    for (const int at : {18, 19})
        if (byte(at) != 1 && byte(at) != 2)
            return Refusal::Damaged;
    qint64 pageSize = qint64((byte(16) << 8) | byte(17));
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return Refusal::Damaged;
    const qint64 size = f.size();
    if (size < pageSize || size % pageSize != 0)
        return Refusal::Damaged;
    // The page count is valid when its version number equals the change counter.
    if (big32(92) == big32(24) && big32(28) != 0 && qint64(big32(28)) * pageSize != size)
        return Refusal::Damaged;
    return Refusal::None;
}

Refusal checkDatabaseFile(const QString &path)
{
    const Refusal header = checkHeader(path);
    if (header != Refusal::None)
        return header;
    try {
        db::Connection file(path, db::Connection::Mode::ReadOnly);
        try {
            return inspect(file);
        } catch (const RuntimeError &) {
            // Opened, but a page could not be read: a damaged file.
            return Refusal::Damaged;
        }
    } catch (const RuntimeError &) {
        return Refusal::Unreadable;
    }
}

QString refusalText(Refusal refusal)
{
    const char *text = "";
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Unreadable:
        text = "The selected backup file could not be read.";
        break;
    case Refusal::NotDatabase:
        text = "The selected file is not a database backup.";
        break;
    case Refusal::Damaged:
        text = "The selected backup file is damaged or incomplete.";
        break;
    case Refusal::Foreign:
        text = "The selected file is not a backup of this program's database.";
        break;
    case Refusal::Newer:
        text = "The selected backup was made by a newer version of this program.";
        break;
    case Refusal::TriggersOrViews:
        text = "The selected backup file holds triggers or views, which this program's database "
               "never has.";
        break;
    case Refusal::Altered:
        text = "The tables of the selected backup file differ from those this program makes.";
        break;
    case Refusal::NoAccount:
        text = "The selected backup does not hold exactly one user account with a user name and "
               "a password, so nobody could log in safely after restoring it.";
        break;
    case Refusal::DiskFull:
        text = "The disk of the program folder is full: there is no room for the restored data.";
        break;
    case Refusal::InUse:
        text = "Another copy of the program uses this program folder. Close every other copy of "
               "the program that works on it (on this computer or another), then restore again.";
        break;
    }
    return QString::fromUtf8(text) +
           QStringLiteral(" Nothing was restored; the current data are unchanged.");
}

} // namespace backup
