#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

// The database file patientinfo.mdb in the program folder (an SQLite file; the name is kept).
// One connection per process, opened on first use and created with the whole schema when new.
// Every failure throws RuntimeError, for the calling handler to report.
namespace db {

using Row = QVector<QVariant>;

QString databasePath();
QSqlDatabase connection();
// Releases the connection (before the file is replaced, and between tests).
void close();

// Runs one statement with bound values; returns the number of rows changed.
int exec(const QString &sql, const QVariantList &binds = {});
// Runs a SELECT; rows in the order the statement gives.
QVector<Row> select(const QString &sql, const QVariantList &binds = {});
// Runs a SELECT and hands each row to visit, in order, without keeping them (long lists).
void each(const QString &sql, const QVariantList &binds, const std::function<void(const Row &)> &visit);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QString &sql, const QVariantList &binds = {});

// Several changes made by one action commit together or not at all.
class Transaction
{
public:
    // Immediate takes the write lock at the start (BEGIN IMMEDIATE), for a claim that reads a
    // value and writes what depends on it, such as a new patient number.
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Mode mode = Mode::Deferred);
    ~Transaction();
    void commit();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    bool m_done = false;
};

// The schema this build writes and reads; PRAGMA user_version holds the file's number.
int schemaVersion();
// Creates or migrates the schema of an open connection.
void ensureSchema(QSqlDatabase &database);

// Column names of a table, in order (for checks and tests).
QStringList columns(const QString &table);

} // namespace db
