#include "services/database.h"

#include "platform/program.h"
#include "services/runtimeerror.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <unordered_map>

#include <sys/stat.h>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace db {
namespace {
const char *const ConnectionName = "zevra";

// The file the connection has open, so that a file swapped in by another copy's restore is seen.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool valid = false;
    bool operator==(const FileIdentity &o) const
    {
        return valid && o.valid && device == o.device && inode == o.inode;
    }
};
FileIdentity g_opened;
int g_transactions = 0;

// Reads repeat the same few statements (a tab shown, a list filled); parsing one costs more than
// running it, so they stay prepared while the connection lives. Each is reset after use, so none
// holds the file. Only reads that name their columns are kept: a "*" widens when a column is
// added (by this copy or another), and the driver cannot take a statement changing width.
// They are let go before the application ends (the driver must outlive them), never at exit.
constexpr int MaxStatements = 64;
using Statements = std::unordered_map<QString, std::shared_ptr<QSqlQuery>>;
Statements &statements()
{
    static Statements *kept = [] {
        qAddPostRoutine([] { statements().clear(); });
        return new Statements;
    }();
    return *kept;
}

void forgetStatements()
{
    statements().clear();
}

FileIdentity identityOf(const QString &path)
{
    FileIdentity id;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.device = quint64(st.st_dev);
        id.inode = quint64(st.st_ino);
        id.valid = true;
    }
    return id;
}

// Patient data are for the program's user only: a new file is made readable by its owner alone
// (SQLite gives its journals the same mode).
void createPrivateFile(const QString &path)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0)
        ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

QSqlQuery prepared(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw failure(sql, q.lastError());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw failure(sql, q.lastError());
    return q;
}

// Runs a read through its kept statement; one still being read (a nested read of the same
// statement) gets a fresh one instead. Call finish() on the result when done.
class Read
{
public:
    Read(const QString &sql, const QVariantList &binds)
    {
        QSqlDatabase d = connection();
        Statements &kept = statements();
        const auto found = kept.find(sql);
        if (found != kept.end() && !found->second->isActive()) {
            m_query = found->second;
        } else {
            const bool widens = sql.contains(QLatin1Char('*'));
            // The driver sizes a row by the columns seen at prepare time: a "*" prepared on a
            // table another copy has since widened would overrun it. A read of the schema table
            // brings this connection's idea of the tables up to date first.
            if (widens)
                Read(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"), {});
            m_query = std::make_shared<QSqlQuery>(d);
            m_query->setForwardOnly(true);
            if (!m_query->prepare(sql))
                throw failure(sql, m_query->lastError());
            if (found == kept.end() && !widens) {
                if (kept.size() >= MaxStatements)
                    kept.clear();
                kept.emplace(sql, m_query);
            }
        }
        for (const QVariant &v : binds)
            m_query->addBindValue(v);
        if (!m_query->exec()) {
            const QSqlError e = m_query->lastError();
            m_query->finish();
            throw failure(sql, e);
        }
    }
    ~Read() { m_query->finish(); }
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;
    QSqlQuery &query() { return *m_query; }

private:
    // Shared with the cache, which may let it go while this read still runs.
    std::shared_ptr<QSqlQuery> m_query;
};

void run(const QString &sql)
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw failure(sql, q.lastError());
}
} // namespace

QString databasePath()
{
    return platform::programPath(QStringLiteral("patientinfo.mdb"));
}

QSqlDatabase connection()
{
    const QString path = databasePath();
    if (QSqlDatabase::contains(ConnectionName)) {
        QSqlDatabase d = QSqlDatabase::database(ConnectionName, false);
        if (d.isOpen() && d.databaseName() == path) {
            // Inside a transaction the file stays the one it began on.
            if (g_transactions > 0)
                return d;
            const FileIdentity now = identityOf(path);
            if (!now.valid || now == g_opened)
                return d;
        }
        forgetStatements();
        d.close();
    }
    QSqlDatabase d = QSqlDatabase::contains(ConnectionName)
                         ? QSqlDatabase::database(ConnectionName, false)
                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    d.setDatabaseName(path);
    // Another connection (a backup, a second program) may hold the file for a moment.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!QFileInfo::exists(path))
        createPrivateFile(path);
    if (!d.open())
        throw failure(QStringLiteral("open ") + path, d.lastError());
    try {
        ensureSchema(d);
    } catch (...) {
        // Never left open on a file it refused: the next operation checks it again.
        forgetStatements();
        d.close();
        throw;
    }
    g_opened = identityOf(path);
    g_transactions = 0;
    return d;
}

void close()
{
    forgetStatements();
    g_transactions = 0;
    g_opened = FileIdentity();
    if (!QSqlDatabase::contains(ConnectionName))
        return;
    {
        QSqlDatabase d = QSqlDatabase::database(ConnectionName, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName);
}

int exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = prepared(sql, binds);
    return q.numRowsAffected();
}

QVector<Row> select(const QString &sql, const QVariantList &binds)
{
    QVector<Row> rows;
    each(sql, binds, [&rows](const Row &r) { rows.append(r); });
    return rows;
}

void each(const QString &sql, const QVariantList &binds,
          const std::function<void(const Row &)> &visit)
{
    Read read(sql, binds);
    QSqlQuery &q = read.query();
    const int n = q.record().count();
    Row r(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            r[i] = q.value(i);
        visit(r);
    }
    // A page that fails to read ends the rows early: an error, not a short list.
    if (q.lastError().isValid())
        throw failure(sql, q.lastError());
}

QVariant scalar(const QString &sql, const QVariantList &binds)
{
    Read read(sql, binds);
    QSqlQuery &q = read.query();
    if (q.next())
        return q.value(0);
    if (q.lastError().isValid())
        throw failure(sql, q.lastError());
    return QVariant();
}

Transaction::Transaction(Mode mode)
{
    run(mode == Mode::Immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    ++g_transactions;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (g_transactions > 0)
        --g_transactions;
    // A destructor may run while an exception is on its way: it must not throw one of its own.
    try {
        if (!QSqlDatabase::contains(ConnectionName))
            return;
        QSqlDatabase d = QSqlDatabase::database(ConnectionName, false);
        if (!d.isOpen())
            return;
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("ROLLBACK")))
            qWarning("rollback failed: %s", qPrintable(q.lastError().text()));
    } catch (const std::exception &e) {
        qWarning("rollback failed: %s", e.what());
    } catch (...) {
        qWarning("rollback failed");
    }
}

void Transaction::commit()
{
    run(QStringLiteral("COMMIT"));
    m_done = true;
    if (g_transactions > 0)
        --g_transactions;
}

QStringList columns(const QString &table)
{
    QStringList out;
    QSqlQuery q(connection());
    // table_info takes no bound parameter; table names come only from the program's constants.
    if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        throw failure(table, q.lastError());
    while (q.next())
        out.append(q.value(1).toString());
    return out;
}

Fault faultOf(const RuntimeError &e)
{
    return e.number() == err::DatabaseFailure ? Fault(e.detail()) : Fault::Other;
}

QString faultText(Fault fault)
{
    switch (fault) {
    case Fault::Other:
        return QString();
    case Fault::Damaged:
        return QStringLiteral("Cause: the database file patientinfo.mdb is damaged.");
    case Fault::NotDatabase:
        return QStringLiteral("Cause: patientinfo.mdb is damaged or is not this program's "
                              "database.");
    case Fault::Newer:
        return QStringLiteral("Cause: patientinfo.mdb was written by a newer version of this "
                              "program.");
    case Fault::ReadOnly:
        return QStringLiteral("Cause: the database file or its folder is read-only, so nothing "
                              "can be saved.");
    case Fault::DiskFull:
        return QStringLiteral("Cause: the disk is full; free some space so the data can be "
                              "saved.");
    case Fault::Locked:
        return QStringLiteral("Cause: another program kept the database locked for too long.");
    case Fault::CannotOpen:
        return QStringLiteral("Cause: the database file could not be opened (it is missing, or "
                              "its folder cannot be read or written).");
    case Fault::Io:
        return QStringLiteral("Cause: the disk could not read or write the database file.");
    }
    return QString();
}

RuntimeError failure(const QString &what, Fault fault)
{
    return RuntimeError(err::DatabaseFailure, what, faultText(fault), int(fault));
}

RuntimeError failure(const QString &what, const QSqlError &error)
{
    // The driver reports SQLite's result code; the low byte is the primary code.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    Fault fault = Fault::Other;
    if (numeric) {
        switch (code) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            fault = Fault::Locked;
            break;
        case 8: // SQLITE_READONLY
            fault = Fault::ReadOnly;
            break;
        case 10: // SQLITE_IOERR
            fault = Fault::Io;
            break;
        case 11: // SQLITE_CORRUPT
            fault = Fault::Damaged;
            break;
        case 13: // SQLITE_FULL
            fault = Fault::DiskFull;
            break;
        case 14: // SQLITE_CANTOPEN
            fault = Fault::CannotOpen;
            break;
        case 26: // SQLITE_NOTADB
            fault = Fault::NotDatabase;
            break;
        default:
            break;
        }
    }
    return failure(what + QStringLiteral(": ") + error.text(), fault);
}

} // namespace db
