#include "services/database.h"

#include "platform/program.h"
#include "platform/programend.h"
#include "services/databasecheck.h"
#include "services/databasefailure.h"
#include "services/runtimeerror.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {
// Reads and writes repeat the same few statements (a tab shown, a list filled, a row saved);
// parsing one costs more than running it, so a connection keeps the ones run most recently.
// SQLite prepares one again by itself when another copy has changed the tables under it.
constexpr int MaxStatements = 64;
constexpr int BusyWaitMs = 5000;

Fault faultOfResult(int resultCode);

QString message(sqlite3 *handle, int code)
{
    const char *text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
    return QString::fromUtf8(text ? text : sqlite3_errstr(code));
}

[[noreturn]] void fail(const QString &what, sqlite3 *handle, int code)
{
    throw failure(what, faultOfResult(code), message(handle, code));
}

QString timeText(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// The binds of one run, kept alive until the statement is reset.
class Binds
{
public:
    void bind(sqlite3 *handle, sqlite3_stmt *s, const QString &sql, const QVariantList &values)
    {
        const int wanted = sqlite3_bind_parameter_count(s);
        if (wanted != values.size())
            throw failure(
                sql +
                    QStringLiteral(": %1 values for %2 parameters").arg(values.size()).arg(wanted),
                Fault::Other);
        for (int i = 0; i < values.size(); ++i) {
            const int rc = bindOne(s, i + 1, values.at(i));
            if (rc != SQLITE_OK)
                fail(sql, handle, rc);
        }
    }

private:
    int bindText(sqlite3_stmt *s, int at, const QString &text)
    {
        // UTF-16 as it stands (its length given, so no terminating NUL is needed): SQLite turns
        // it into the file's encoding itself.
        return sqlite3_bind_text16(s, at, text.constData(), int(text.size() * sizeof(QChar)),
                                   SQLITE_STATIC);
    }
    int bindOwned(sqlite3_stmt *s, int at, QString text)
    {
        m_owned.push_back(std::move(text));
        return bindText(s, at, m_owned.back());
    }

    int bindOne(sqlite3_stmt *s, int at, const QVariant &v)
    {
        // A variant made of a type alone, such as QVariant(QMetaType(QMetaType::Int)), is NULL.
        if (v.isNull())
            return sqlite3_bind_null(s, at);
        switch (v.typeId()) {
        case QMetaType::QString: {
            const auto *text = static_cast<const QString *>(v.constData());
            return text->isNull() ? sqlite3_bind_null(s, at) : bindText(s, at, *text);
        }
        case QMetaType::QByteArray: {
            const auto *bytes = static_cast<const QByteArray *>(v.constData());
            if (bytes->isNull())
                return sqlite3_bind_null(s, at);
            return sqlite3_bind_blob(s, at, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
        }
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return sqlite3_bind_int64(s, at, v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(s, at, v.toDouble());
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            return d.isValid() ? bindOwned(s, at, d.toString(Qt::ISODate))
                               : sqlite3_bind_null(s, at);
        }
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            return t.isValid() ? bindOwned(s, at, timeText(t)) : sqlite3_bind_null(s, at);
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() ? bindOwned(s, at,
                                            dt.date().toString(Qt::ISODate) + QLatin1Char(' ') +
                                                timeText(dt.time()))
                                : sqlite3_bind_null(s, at);
        }
        default:
            return bindOwned(s, at, v.toString());
        }
    }

    std::vector<QString> m_owned;
};

// The file the program's connection has open, so that a file swapped in by another copy's
// restore is seen.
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

FileIdentity identityOf(const QByteArray &encodedPath)
{
    FileIdentity id;
    struct stat st;
    if (::stat(encodedPath.constData(), &st) == 0) {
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0)
        ::close(fd);
}
} // namespace

namespace {
// A prepared statement, finalized when it goes.
struct Finalize
{
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Prepared = std::unique_ptr<sqlite3_stmt, Finalize>;

// A kept statement and when it was last let go: the least recently used goes first.
struct Kept
{
    Prepared statement;
    quint64 used = 0;
};
using Cache = std::unordered_map<QString, Kept>;

int flagsOf(Connection::Mode mode)
{
    switch (mode) {
    case Connection::Mode::ReadOnly:
        return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    case Connection::Mode::ReadWrite:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    case Connection::Mode::Memory:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY |
               SQLITE_OPEN_NOMUTEX;
    case Connection::Mode::Immutable:
        return SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    }
    return 0;
}

// The name SQLite opens: for an immutable view a URI, every byte of the path but the plain ones
// percent-encoded so that no '?', '#' or '%' in a folder's name is read as part of the URI.
QString openName(const QString &path, Connection::Mode mode)
{
    switch (mode) {
    case Connection::Mode::Memory:
        return QStringLiteral(":memory:");
    case Connection::Mode::Immutable:
        return QStringLiteral("file:") +
               QString::fromLatin1(
                   QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/")) +
               QStringLiteral("?immutable=1");
    case Connection::Mode::ReadOnly:
    case Connection::Mode::ReadWrite:
        break;
    }
    return path;
}
} // namespace

struct Connection::State
{
    QString path;
    sqlite3 *handle = nullptr;
    std::thread::id thread = std::this_thread::get_id();
    // Only statements at rest: one being run is taken out until it ends.
    Cache kept;
    quint64 clock = 0;
    int running = 0;
    // SQLite opens one at a time.
    Transaction *transaction = nullptr;

    // The thread rule, checked here alone. Two threads in a connection opened without SQLite's
    // mutex would damage the file: better the program ends.
    void checkThread() const
    {
        if (std::this_thread::get_id() != thread)
            qFatal("the database %s is used by a thread other than the one that opened it",
                   qPrintable(path));
    }

    Prepared prepare(const QString &sql, Keep keep)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *s = nullptr;
        const char *tail = nullptr;
        const int rc =
            sqlite3_prepare_v3(handle, text.constData(), int(text.size()),
                               keep == Keep::Yes ? SQLITE_PREPARE_PERSISTENT : 0, &s, &tail);
        if (rc != SQLITE_OK)
            fail(sql, handle, rc);
        Prepared out(s);
        // One statement at a time: a second one after it would silently not run.
        const char *end = text.constData() + text.size();
        if (tail && tail < end) {
            sqlite3_stmt *next = nullptr;
            const int more = sqlite3_prepare_v2(handle, tail, int(end - tail), &next, nullptr);
            if (more != SQLITE_OK || next) {
                sqlite3_finalize(next);
                throw failure(sql + QStringLiteral(": more than one statement"), Fault::Other);
            }
        }
        return out;
    }

    // The kept statement of sql, taken out of the cache while it runs; when it is running
    // already (a nested read of the same statement), or not to be kept, a fresh one.
    Cache::node_type take(const QString &sql, Keep keep)
    {
        if (keep == Keep::Yes) {
            const auto found = kept.find(sql);
            if (found != kept.end())
                return kept.extract(found);
        }
        Cache fresh;
        fresh.emplace(sql, Kept{prepare(sql, keep), 0});
        return fresh.extract(fresh.begin());
    }

    // A statement at rest again; the least recently used goes when there are too many.
    void putBack(Cache::node_type node)
    {
        node.mapped().used = ++clock;
        // A nested run had one of its own: the one in the cache is enough (this one goes).
        if (!kept.insert(std::move(node)).inserted || int(kept.size()) <= MaxStatements)
            return;
        auto oldest = kept.begin();
        for (auto i = kept.begin(); i != kept.end(); ++i)
            if (i->second.used < oldest->second.used)
                oldest = i;
        kept.erase(oldest);
    }
};

// A statement with its binds, for one run; reset and put back when the run ends.
class Connection::Use
{
public:
    Use(State &d, const QString &sql, const QVariantList &binds, Keep keep)
        : m_d(d), m_sql(sql), m_keep(keep)
    {
        d.checkThread();
        m_node = d.take(sql, keep);
        ++d.running;
        try {
            if (sqlite3_stmt *s = statement())
                m_binds.bind(d.handle, s, sql, binds);
            else if (!binds.isEmpty())
                throw failure(sql + QStringLiteral(": no statement to bind to"), Fault::Other);
        } catch (...) {
            release();
            throw;
        }
    }
    ~Use() { release(); }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    sqlite3_stmt *statement() const { return m_node.mapped().statement.get(); }

    // SQLITE_ROW or SQLITE_DONE; anything else throws.
    int step()
    {
        sqlite3_stmt *s = statement();
        if (!s)
            return SQLITE_DONE;
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(m_sql, m_d.handle, rc);
        return rc;
    }

private:
    void release()
    {
        --m_d.running;
        sqlite3_stmt *s = statement();
        if (!s)
            return;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (m_keep == Keep::Yes)
            m_d.putBack(std::move(m_node));
    }

    State &m_d;
    const QString &m_sql;
    Keep m_keep;
    Cache::node_type m_node;
    Binds m_binds;
};

Connection::Connection(const QString &path, int flags) : d(std::make_unique<State>())
{
    d->path = path;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &d->handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = message(d->handle, rc);
        sqlite3_close_v2(d->handle);
        throw failure(QStringLiteral("open ") + path, faultOfResult(rc), why);
    }
    sqlite3_extended_result_codes(d->handle, 1);
    // Another connection (a backup, a second program) may hold the file for a moment.
    sqlite3_busy_timeout(d->handle, BusyWaitMs);
}

Connection::Connection(const QString &path, Mode mode)
    : Connection(openName(path, mode), flagsOf(mode))
{
    if (mode == Mode::Immutable)
        d->path = path;
}

Connection::~Connection()
{
    // The statement being read and its visitor's row would point into freed memory.
    if (d->running != 0)
        qFatal("the database %s is closed while one of its reads is in progress",
               qPrintable(d->path));
    if (d->transaction)
        d->transaction->m_connection = nullptr;
    d->kept.clear();
    sqlite3_close_v2(d->handle);
}

bool Connection::run(const QString &sql, const QVariantList &binds, Keep keep,
                     const RowReader *read)
{
    Use use(*d, sql, binds, keep);
    if (!use.statement())
        return false;
    const RowView row(use.statement());
    while (use.step() == SQLITE_ROW)
        if (read && !read->call(read->visit, row))
            break;
    return true;
}

bool Connection::inUse() const
{
    return d->running > 0 || d->transaction;
}

int Connection::exec(const QString &sql, const QVariantList &binds)
{
    return run(sql, binds, Keep::Yes, nullptr) ? sqlite3_changes(d->handle) : 0;
}

QVector<Row> Connection::select(const QString &sql, const QVariantList &binds)
{
    QVector<Row> rows;
    each(sql, binds, [&rows](const Row &r) { rows.append(r); });
    return rows;
}

void Connection::each(const QString &sql, const QVariantList &binds,
                      const std::function<void(const Row &)> &visit)
{
    Row r;
    const auto copy = [&r, &visit](const RowView &view) {
        // Counted at each row: SQLite prepares the statement again when the table changed.
        const int n = view.size();
        if (r.size() != n)
            r.resize(n);
        for (int i = 0; i < n; ++i)
            r[i] = view.value(i);
        visit(r);
        return true;
    };
    read(sql, binds, copy);
}

QVariant Connection::scalar(const QString &sql, const QVariantList &binds)
{
    QVariant out;
    read(sql, binds, [&out](const RowView &row) {
        out = row.value(0);
        return false;
    });
    return out;
}

QStringList Connection::columns(const QString &table)
{
    QStringList out;
    // table_info takes no bound parameter; table names come only from the program's constants.
    read(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), {}, [&out](const RowView &r) {
        out.append(r.text(1));
        return true;
    });
    return out;
}

QString Connection::path() const
{
    return d->path;
}

sqlite3 *Connection::handle() const
{
    return d->handle;
}

Transaction::Transaction(Connection &connection, Mode mode) : m_connection(&connection)
{
    connection.exec(mode == Mode::Immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                            : QStringLiteral("BEGIN"));
    connection.d->transaction = this;
}

Transaction::~Transaction()
{
    // Closing the connection rolled it back already.
    if (m_done || !m_connection)
        return;
    m_connection->d->transaction = nullptr;
    // A destructor may run while an exception is on its way: it must not throw one of its own.
    try {
        m_connection->exec(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &e) {
        qWarning("rollback failed: %s", e.what());
    } catch (...) {
        qWarning("rollback failed");
    }
}

void Transaction::commit()
{
    if (!m_connection)
        throw failure(QStringLiteral("COMMIT: the connection was closed"), Fault::Other);
    m_connection->exec(QStringLiteral("COMMIT"));
    m_done = true;
    m_connection->d->transaction = nullptr;
}

// ---- the program's connection ----

namespace {
std::unique_ptr<Connection> g_live;
FileIdentity g_opened;

// The live database's path, as text and for the file system; made again only when the program
// folder changes, as every statement asks for it.
struct LivePath
{
    QString folder, path;
    QByteArray encoded;
};
const LivePath &livePath()
{
    static LivePath live;
    const QString folder = platform::programFolder();
    if (live.path.isEmpty() || folder != live.folder) {
        live.folder = folder;
        live.path = databasePath();
        live.encoded = QFile::encodeName(live.path);
    }
    return live;
}
} // namespace

Connection &live()
{
    const LivePath &lp = livePath();
    if (g_live) {
        g_live->d->checkThread();
        if (g_live->path() == lp.path) {
            // A read or a transaction in progress stays on the file it began on.
            if (g_live->inUse())
                return *g_live;
            const FileIdentity now = identityOf(lp.encoded);
            if (!now.valid || now == g_opened)
                return *g_live;
        }
    }
    close();
    // A file made here is the program's own; any other is checked whole first, unless the program
    // left it as it is now or another copy holds it open: nothing may read or write it, nor roll
    // back what lies beside it, before it has passed.
    const bool made = !QFileInfo::exists(lp.path);
    if (made)
        createPrivateFile(lp.path);
    Left left = made ? Left::AsItWas : leftByProgram(lp.path);
    if (left == Left::Held && aloneOnFolder(lp.path)) {
        // A copy was cut off holding it: the journal beside it is that copy's own, which the
        // engine rolls back as after any crash; then the file is checked whole, as any file the
        // program did not close.
        rollBackCutOff(lp.path);
        left = Left::No;
    }
    if (left == Left::No) {
        const FileFault found = checkFile(lp.path, Unnumbered::Accepted);
        if (found != FileFault::None)
            throw failure(QStringLiteral("check of ") + lp.path, faultOf(found));
    }
    static const bool closedAtEnd = [] {
        qAddPostRoutine(&db::close);
        // The program's own end skips the post routines: closing records how the file was left,
        // so the next start takes the cheap check. A read in progress (an end from inside it)
        // keeps the file held: that start checks it whole.
        platform::atProgramEnd([] {
            if (g_live && !g_live->inUse())
                close();
        });
        return true;
    }();
    Q_UNUSED(closedAtEnd);
    std::unique_ptr<Connection> fresh(
        new Connection(lp.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX));
    // A file refused is left as it was found: closing it must not fold a write-ahead log lying
    // beside it into it. Never left open on a file it refused: the next call checks it again.
    sqlite3_db_config(fresh->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Recorded before anything is written: another copy starting meanwhile finds it held.
    recordHeld(lp.path);
    ensureSchema(*fresh);
    sqlite3_db_config(fresh->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    g_live = std::move(fresh);
    g_opened = identityOf(lp.encoded);
    return *g_live;
}

void close()
{
    if (!g_live)
        return;
    const QString path = g_live->path();
    g_live.reset();
    g_opened = FileIdentity();
    recordClosed(path);
}

int RowView::size() const
{
    return sqlite3_column_count(m_statement);
}

RowView::Type RowView::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Real;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        return Type::Null;
    }
}

bool RowView::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 RowView::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double RowView::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

// Saves: with read()'s direct call, 6 % of a Go's press (bench_search, Go Smith*: 70 to 66
// million instructions); a long list's read looks each column up once, not twice.
// A column's value is looked up once and read as sqlite3_column_type, _int64, _text and _bytes
// read it. The engine calls such a value unprotected: it may be read only under the
// connection's own lock, which the thread rule stands for here (one thread per connection).
std::optional<qint64> RowView::storedInteger(int column) const
{
    sqlite3_value *v = sqlite3_column_value(m_statement, column);
    if (sqlite3_value_type(v) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_value_int64(v);
}

QByteArrayView RowView::utf8(int column) const
{
    sqlite3_value *v = sqlite3_column_value(m_statement, column);
    // The bytes are asked for after the text, as SQLite wants.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (!p)
        return QByteArrayView();
    return QByteArrayView(p, sqlite3_value_bytes(v));
}

QString RowView::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QVariant RowView::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QVariant(QByteArray(p, sqlite3_column_bytes(m_statement, column)));
    }
    case SQLITE_NULL:
        // As the rows always read: a null text, which callers test with isNull().
        return QVariant(QMetaType::fromType<QString>());
    default:
        return QVariant(text(column));
    }
}

QString databasePath()
{
    return platform::programPath(QStringLiteral("patientinfo.mdb"));
}

// ---- backup ----

namespace {
Fault faultOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Fault::DiskFull;
    case EROFS:
        return Fault::ReadOnly;
    case EIO:
        return Fault::Io;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
        return Fault::CannotOpen;
    default:
        return Fault::Other;
    }
}

[[noreturn]] void failFile(const QString &what, int error)
{
    throw failure(what, faultOfErrno(error), QString::fromLocal8Bit(std::strerror(error)));
}

// The backup's target: a file the caller made and opened, written through its descriptor alone.
// The engine's own VFS reaches files by name only (and refuses "/proc/self/fd/N"), and a name
// can be made to lead elsewhere between two uses; this one reaches nothing by name. It serves a
// single connection with its journal off, so there is no journal, lock or second file to keep.
struct DescriptorFile
{
    sqlite3_file base;
    int fd;
};

int descriptorOf(sqlite3_file *file)
{
    return reinterpret_cast<DescriptorFile *>(file)->fd;
}

const sqlite3_io_methods DescriptorMethods = {
    1,
    [](sqlite3_file *file) { // xClose
        ::close(descriptorOf(file));
        return SQLITE_OK;
    },
    [](sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) { // xRead
        auto *to = static_cast<char *>(buffer);
        int got = 0;
        while (got < amount) {
            const ssize_t n =
                ::pread(descriptorOf(file), to + got, size_t(amount - got), offset + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return SQLITE_IOERR_READ;
            if (n == 0)
                break;
            got += int(n);
        }
        if (got == amount)
            return SQLITE_OK;
        std::memset(to + got, 0, size_t(amount - got));
        return SQLITE_IOERR_SHORT_READ;
    },
    [](sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) { // xWrite
        const auto *from = static_cast<const char *>(buffer);
        int put = 0;
        while (put < amount) {
            const ssize_t n =
                ::pwrite(descriptorOf(file), from + put, size_t(amount - put), offset + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 && (errno == ENOSPC || errno == EDQUOT) ? SQLITE_FULL
                                                                     : SQLITE_IOERR_WRITE;
            put += int(n);
        }
        return SQLITE_OK;
    },
    [](sqlite3_file *file, sqlite3_int64 size) { // xTruncate
        return ::ftruncate(descriptorOf(file), off_t(size)) == 0 ? SQLITE_OK
                                                                 : SQLITE_IOERR_TRUNCATE;
    },
    [](sqlite3_file *file, int) { // xSync
        return ::fsync(descriptorOf(file)) == 0 ? SQLITE_OK : SQLITE_IOERR_FSYNC;
    },
    [](sqlite3_file *file, sqlite3_int64 *size) { // xFileSize
        struct stat st;
        if (::fstat(descriptorOf(file), &st) != 0)
            return SQLITE_IOERR_FSTAT;
        *size = st.st_size;
        return SQLITE_OK;
    },
    [](sqlite3_file *, int) { return SQLITE_OK; }, // xLock: the file is this connection's alone
    [](sqlite3_file *, int) { return SQLITE_OK; }, // xUnlock
    [](sqlite3_file *, int *reserved) {            // xCheckReservedLock
        *reserved = 0;
        return SQLITE_OK;
    },
    [](sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; }, // xFileControl
    [](sqlite3_file *) { return 4096; },                         // xSectorSize
    [](sqlite3_file *) { return 0; },                            // xDeviceCharacteristics
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

constexpr QByteArrayView DescriptorPrefix = "descriptor:";

const char *descriptorVfs()
{
    static const char *const registered = [] {
        static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
        vfs.zName = "zevra-descriptor";
        vfs.szOsFile = int(sizeof(DescriptorFile));
        // "descriptor:<n>", the main file only: a journal or any other name is refused.
        vfs.xOpen = [](sqlite3_vfs *, const char *name, sqlite3_file *file, int flags,
                       int *outFlags) {
            file->pMethods = nullptr;
            const QByteArrayView text = name ? QByteArrayView(name) : QByteArrayView();
            bool ok = false;
            const int given = text.startsWith(DescriptorPrefix) && (flags & SQLITE_OPEN_MAIN_DB)
                                  ? text.sliced(DescriptorPrefix.size()).toByteArray().toInt(&ok)
                                  : -1;
            const int fd = ok && given >= 0 ? ::fcntl(given, F_DUPFD_CLOEXEC, 0) : -1;
            if (fd < 0)
                return SQLITE_CANTOPEN;
            reinterpret_cast<DescriptorFile *>(file)->fd = fd;
            file->pMethods = &DescriptorMethods;
            if (outFlags)
                *outFlags = flags;
            return SQLITE_OK;
        };
        vfs.xDelete = [](sqlite3_vfs *, const char *, int) { return SQLITE_IOERR_DELETE; };
        vfs.xAccess = [](sqlite3_vfs *, const char *, int, int *result) {
            *result = 0; // no journal, no log: nothing beside the file
            return SQLITE_OK;
        };
        vfs.xFullPathname = [](sqlite3_vfs *, const char *path, int size, char *out) {
            const qsizetype length = qstrlen(path);
            if (length >= size)
                return SQLITE_CANTOPEN;
            std::memcpy(out, path, size_t(length) + 1);
            return SQLITE_OK;
        };
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return registered;
}
} // namespace

void backupTo(int fd, int pagesPerStep, const std::function<bool(int copied, int total)> &step)
{
    const QString what = QStringLiteral("backup to descriptor %1").arg(fd);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        failFile(what, fd < 0 ? EBADF : errno);
    if (!S_ISREG(st.st_mode))
        failFile(what, EISDIR);
    // An older file keeps its mode: patient data are the owner's alone.
    if (::fchmod(fd, 0600) != 0)
        failFile(what, errno);
    if (!descriptorVfs())
        failFile(what, ENOSYS);
    // The live file as it stands, its committed content only: a connection of its own, so the
    // program's connection and its kept statements are left alone.
    Connection from(databasePath(), Connection::Mode::ReadOnly);
    {
        Connection to(QStringLiteral("file:%1%2?vfs=%3")
                          .arg(QLatin1String(DescriptorPrefix))
                          .arg(fd)
                          .arg(QLatin1String(descriptorVfs())),
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
        // A fresh file written once and synced at the end: it needs no journal of its own (nor
        // could it have one: nothing is made beside a descriptor).
        to.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        to.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        sqlite3_backup *b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
        if (!b)
            fail(what, to.handle(), sqlite3_extended_errcode(to.handle()));
        QElapsedTimer waiting;
        int rc;
        // A write by another connection makes the copy start over. Each time that happens the
        // steps grow, and after a few the rest goes in one step (writers wait for it as for any
        // save), so the copy ends however often other copies of the program save.
        int pages = std::max(1, pagesPerStep);
        int restarts = 0;
        int remaining = -1;
        for (;;) {
            rc = sqlite3_backup_step(b, pages);
            if (rc == SQLITE_OK) {
                const int left = sqlite3_backup_remaining(b);
                if (remaining >= 0 && left > remaining && pages > 0)
                    pages = ++restarts >= 4 ? -1 : pages * 8;
                remaining = left;
                const int total = sqlite3_backup_pagecount(b);
                if (step && !step(total - left, total)) {
                    rc = SQLITE_INTERRUPT;
                    break;
                }
                waiting.invalidate();
                // The file is free between steps: a writer in another copy gets its turn here.
                std::this_thread::yield();
                continue;
            }
            // A lock the busy wait could not get, or a table this process is writing.
            if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
                if (!waiting.isValid())
                    waiting.start();
                if (waiting.elapsed() < BusyWaitMs) {
                    sqlite3_sleep(10);
                    continue;
                }
            }
            break;
        }
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            fail(what, nullptr, rc);
    }
    // On the disk before the copy counts.
    if (::fsync(fd) != 0)
        failFile(what, errno);
}

// ---- faults ----

Fault faultOf(const RuntimeError &e)
{
    return e.reason();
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
    case Fault::TriggersOrViews:
        return QStringLiteral("Cause: patientinfo.mdb holds triggers or views, which this "
                              "program's database never has.");
    case Fault::Altered:
        return QStringLiteral("Cause: the tables of patientinfo.mdb differ from those this "
                              "program makes.");
    case Fault::NoAccount:
        return QStringLiteral("Cause: patientinfo.mdb does not hold exactly one user account "
                              "with a user name and a password.");
    case Fault::Unfinished:
        return QStringLiteral("Cause: beside patientinfo.mdb lies an unfinished change (a "
                              "journal or a log) that this program did not leave.");
    }
    return QString();
}

RuntimeError failure(const QString &what, Fault fault, const QString &said)
{
    return RuntimeError(err::DatabaseFailure,
                        said.isEmpty() ? what : what + QStringLiteral(": ") + said,
                        faultText(fault), fault, said);
}

namespace {
Fault faultOfResult(int resultCode)
{
    // The low byte of an extended code is the primary one.
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Fault::Locked;
    case SQLITE_READONLY:
        return Fault::ReadOnly;
    case SQLITE_IOERR:
        return Fault::Io;
    case SQLITE_CORRUPT:
        return Fault::Damaged;
    case SQLITE_FULL:
        return Fault::DiskFull;
    case SQLITE_CANTOPEN:
        return Fault::CannotOpen;
    case SQLITE_NOTADB:
        return Fault::NotDatabase;
    default:
        return Fault::Other;
    }
}
} // namespace

} // namespace db
