#include "shell/restore.h"

#include "services/database.h"
#include "services/passwordhash.h"
#include "services/runtimeerror.h"

#include <QFile>

// The restore's check of a database file: nothing is copied for a file that cannot be restored,
// and nothing is swapped in that this program would not have written.
namespace backup {
namespace {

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
    // The schema before the integrity check: that check evaluates the file's own index
    // expressions on every row, and in a file this program did not make they could cost hours.
    switch (db::checkSchema(c, db::Unnumbered::Refused)) {
    case db::SchemaFault::None:
        break;
    case db::SchemaFault::Newer:
        return Refusal::Newer;
    case db::SchemaFault::Foreign:
        return Refusal::Foreign;
    case db::SchemaFault::TriggersOrViews:
        return Refusal::TriggersOrViews;
    case db::SchemaFault::Altered:
        return Refusal::Altered;
    }
    QStringList report;
    c.each(QStringLiteral("PRAGMA integrity_check"), {},
           [&report](const db::Row &r) { report.append(r[0].toString()); });
    if (report != QStringList{QStringLiteral("ok")})
        return Refusal::Damaged;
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
