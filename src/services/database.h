#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;
class RuntimeError;

// SQLite files reached through the engine's own C API: the program's database patientinfo.mdb
// (an SQLite file; the name is kept) and the files a backup or a restore reads. Every failure
// throws RuntimeError, for the calling handler to report.
namespace db {

// A row copied out of a read: INTEGER as qlonglong, REAL as double, TEXT as QString, BLOB as
// QByteArray, NULL as a null QString.
using Row = QVector<QVariant>;

// A row of a read in progress, its values read straight from the statement: for long lists,
// where a QVariant per value costs more than the engine itself. Valid only inside the visitor
// it is handed to; the bytes utf8() gives only until the next call on the same column.
class RowView
{
public:
    int size() const;
    // The storage class of a value.
    enum class Type { Integer, Real, Text, Blob, Null };
    Type type(int column) const;
    bool isNull(int column) const;
    // Text that holds no number reads as 0, NULL as 0.
    qint64 integer(int column) const;
    // The value when the column holds an INTEGER, nothing otherwise: type() and integer() in one
    // look-up of the column, for a list's number on every row.
    std::optional<qint64> storedInteger(int column) const;
    double real(int column) const;
    // The text as stored, with its length (it may hold NUL bytes, or bytes that are not UTF-8);
    // NULL reads as empty.
    QByteArrayView utf8(int column) const;
    // Bytes that are not UTF-8 read as replacement characters.
    QString text(int column) const;
    // The value as a Row holds it.
    QVariant value(int column) const;

private:
    friend class Connection;
    explicit RowView(sqlite3_stmt *statement) : m_statement(statement) {}
    sqlite3_stmt *m_statement;
};

// A connection to one SQLite file: the program's database (live()), a backup to check, a schema
// built in memory. Values are always bound; every failure throws RuntimeError with its Fault,
// after the same busy wait. Closed when it goes.
//
// Threads: a connection is opened without SQLite's own mutex, so it is used only by the thread
// that opened it: the program's connection by the window thread, a backup's by the thread that
// copies. Every statement checks this and ends the program when it is broken, since two
// threads in one connection would damage the file.
//
// The statements run most recently stay prepared (parsing one costs more than running it),
// each reset after use so none holds the file; a statement still being read is never handed to
// a nested call, which gets one of its own.
class Connection
{
public:
    enum class Mode {
        ReadOnly,
        ReadWrite, // an existing file only: a mistyped path never makes an empty database
        Memory,    // a fresh database in memory; the path is not used
        // Read-only, the file seen as it lies: no lock taken, no journal rolled back, no log
        // read, nothing made beside it. For a file the program did not leave, while it checks it.
        Immutable,
    };
    // Throws RuntimeError (with the Fault) when the file cannot be opened.
    explicit Connection(const QString &path, Mode mode = Mode::ReadOnly);
    // Never while one of its reads is in progress (a visitor that closes the connection it is
    // handed rows by): the program ends then, as for the thread rule, rather than read freed
    // memory.
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs one statement with bound values; returns the number of rows changed. A null QString
    // binds NULL, an empty one ''; integers bind as 64-bit integers, doubles as doubles, a
    // QByteArray as a blob, a QDate as yyyy-MM-dd, a QTime as HH:mm:ss, a QDateTime as
    // yyyy-MM-dd HH:mm:ss.
    int exec(const QString &sql, const QVariantList &binds = {});
    // Runs a SELECT; rows in the order the statement gives.
    QVector<Row> select(const QString &sql, const QVariantList &binds = {});
    // Runs a SELECT and hands each row to visit, in order, without keeping them.
    void each(const QString &sql, const QVariantList &binds,
              const std::function<void(const Row &)> &visit);
    // The same for long lists: each row as a view on the statement, no value copied; visit
    // (const RowView &) returns false to stop. It is called directly, not through a
    // std::function: a list of a million rows pays no call through one per row.
    template <class Visit> void read(const QString &sql, const QVariantList &binds, Visit &&visit)
    {
        const RowReader reader = readerOf(visit);
        run(sql, binds, Keep::Yes, &reader);
    }
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Column names of a table, in order (for checks and tests).
    QStringList columns(const QString &table);

    QString path() const;
    // For fixtures and measurements that drive the engine directly.
    sqlite3 *handle() const;

private:
    friend class Transaction;
    friend Connection &live();
    friend void close();
    friend void ensureSchema(Connection &connection);
    friend void backupTo(int fd, int pagesPerStep,
                         const std::function<bool(int copied, int total)> &step);
    struct State;
    class Use;
    enum class Keep { Yes, No };

    // A visitor of rows as a plain function and what it visits with.
    struct RowReader
    {
        bool (*call)(void *visit, const RowView &row);
        void *visit;
    };
    template <class Visit> static RowReader readerOf(Visit &visit)
    {
        using V = std::remove_reference_t<Visit>;
        return {[](void *v, const RowView &row) { return bool((*static_cast<V *>(v))(row)); },
                const_cast<void *>(static_cast<const void *>(std::addressof(visit)))};
    }

    Connection(const QString &path, int flags);
    // Every statement runs here: binds, steps, hands rows to read (when given) until it returns
    // false. False when sql holds no statement (blanks or a comment alone).
    bool run(const QString &sql, const QVariantList &binds, Keep keep, const RowReader *read);
    // A read or a Transaction in progress.
    bool inUse() const;

    std::unique_ptr<State> d;
};

QString databasePath();
// The program's connection to patientinfo.mdb in the program folder, opened on first use and
// created with the whole schema when new; a file another copy replaced is opened afresh, unless
// a read or a Transaction is in progress on it. A file the program did not leave gets the whole
// check first (databasecheck.h); a file refused is left untouched, nothing beside it applied or
// made. Hold the reference no longer than the call at hand.
Connection &live();
// Releases the program's connection (before the file is replaced, and between tests).
void close();

// Several changes made by one action commit together or not at all. Immediate takes the write
// lock at once: for claims such as a new patient number, read and written by one copy at a time.
// A connection closed under it has rolled it back.
class Transaction
{
public:
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Connection &connection, Mode mode = Mode::Deferred);
    // Rolls back when not committed; a failed rollback is logged, never thrown.
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    friend class Connection;
    Connection *m_connection;
    bool m_done = false;
};
// Why the database failed, in the terms the user can act on.
enum class Fault : int {
    Other,
    Damaged,     // the file's content is corrupt
    NotDatabase, // not an SQLite file, or not this program's tables
    Newer,       // written by a later version of the program
    ReadOnly,    // the file or its folder cannot be written
    DiskFull,
    Locked,          // another connection held it past the wait
    CannotOpen,      // missing, or no permission
    Io,              // the disk failed to read or write
    TriggersOrViews, // it holds triggers or views, which this program's files never have
    Altered,         // its tables or indexes are not those this program makes
    NoAccount,       // not exactly one account with a user name and a password
    Unfinished,      // a journal or a log the program did not leave lies beside it
};
Fault faultOf(const RuntimeError &e);
// The line naming the cause, shown under the catch-all message; empty for Other.
QString faultText(Fault fault);

// The schema this build writes and reads; PRAGMA user_version holds the file's number.
int schemaVersion();

// Creates or migrates the schema of an open connection. The file's schema is checked first
// (checkSchema): a file that fails throws with its Fault, nothing written.
void ensureSchema(Connection &connection);

// Why a file's schema is not one this program may use.
enum class SchemaFault {
    None,
    Newer,           // made by a later version of the program
    Foreign,         // none of this program's tables
    TriggersOrViews, // this program's files never hold triggers or views
    Altered,         // tables, columns, constraints or indexes this program does not make
};
// A file from before the version number (user_version 0): the tables it has must be the
// program's own, the migrations make the others (one that has them all is not such a file).
// The restore takes numbered files only.
enum class Unnumbered { Accepted, Refused };
// Exactly this program's tables, each made by the very statement the program uses (columns,
// types, constraints and options alike); of the indexes only the program's own (a missing one is
// made again); no trigger or view, whatever its name. SQLite's own tables are its business. Reads
// the file's list of objects and its version alone: cheap enough for every open, and a trigger
// living only in a write-ahead log beside the file is seen as the engine would use it.
SchemaFault checkSchema(Connection &connection, Unnumbered unnumbered);

// Writes a consistent copy of the live database through SQLite's online backup, a few hundred
// pages a step, into the open empty file `fd`: reached through the descriptor alone, never by a
// name, so a folder renamed or replaced meanwhile cannot lead it elsewhere. Between steps the
// live file is free, so a save in another copy of the program waits at most one step. The file is
// made readable by its owner alone and is on the disk when this returns; a failure throws
// RuntimeError with the Fault, and the caller removes what was written. `step`, when given,
// hears after each step how many pages are copied of how many; false stops the copy there, as a
// failure.
void backupTo(int fd, int pagesPerStep = 256,
              const std::function<bool(int copied, int total)> &step = {});

// The SQL expression for the file name of a stored picture path in column (what follows the last
// '/' or '\'), ASCII letters in lower case. The picture-path indexes are made on it: a look-up
// comparing it with lower(?) reads an index.
QString fileNameExpression(const QString &column);

} // namespace db
