#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

class QSqlError;
class RuntimeError;

// The database file patientinfo.mdb in the program folder (an SQLite file; the name is kept).
// One connection per process, opened on first use and created with the whole schema when new.
// Every failure throws RuntimeError, for the calling handler to report.
namespace db {

using Row = QVector<QVariant>;

QString databasePath();
// The open connection. A file that another copy of the program replaced (a restore) is opened
// afresh; a file that is damaged, foreign or of a newer version is refused untouched.
QSqlDatabase connection();
// Releases the connection (before the file is replaced, and between tests).
void close();

// Runs one statement with bound values; returns the number of rows changed.
int exec(const QString &sql, const QVariantList &binds = {});
// Runs a SELECT; rows in the order the statement gives.
QVector<Row> select(const QString &sql, const QVariantList &binds = {});
// Runs a SELECT and hands each row to visit, in order, without keeping them (long lists).
void each(const QString &sql, const QVariantList &binds,
          const std::function<void(const Row &)> &visit);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QString &sql, const QVariantList &binds = {});

// Several changes made by one action commit together or not at all. Immediate takes the write
// lock at once: for claims such as a new patient number, read and written by one copy at a time.
class Transaction
{
public:
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Mode mode = Mode::Deferred);
    // Rolls back when not committed; a failed rollback is logged, never thrown.
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    bool m_done = false;
};

// Why the database failed, in the terms the user can act on.
enum class Fault {
    Other,
    Damaged,     // the file's content is corrupt
    NotDatabase, // not an SQLite file, or not this program's tables
    Newer,       // written by a later version of the program
    ReadOnly,    // the file or its folder cannot be written
    DiskFull,
    Locked,     // another connection held it past the wait
    CannotOpen, // missing, or no permission
    Io,         // the disk failed to read or write
};
Fault faultOf(const RuntimeError &e);
// The line naming the cause, shown under the catch-all message; empty for Other.
QString faultText(Fault fault);
// The RuntimeError for a driver error, its cause taken from SQLite's result code.
RuntimeError failure(const QString &what, const QSqlError &error);
RuntimeError failure(const QString &what, Fault fault);

// The schema this build writes and reads; PRAGMA user_version holds the file's number.
int schemaVersion();
// Creates or migrates the schema of an open connection. Throws (changing nothing) for a file
// that is not this program's database or is of a newer version.
void ensureSchema(QSqlDatabase &database);

// The SQL expression for the file name of a stored picture path in column (what follows the last
// '/' or '\'), ASCII letters in lower case. The picture-path indexes are made on it: a look-up
// comparing it with lower(?) reads an index.
QString fileNameExpression(const QString &column);

// Column names of a table, in order (for checks and tests).
QStringList columns(const QString &table);

} // namespace db
