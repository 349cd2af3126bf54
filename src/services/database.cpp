#include "services/database.h"

#include "platform/program.h"
#include "services/runtimeerror.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace db {
namespace {
const char *const ConnectionName = "zevra";

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw RuntimeError(err::DatabaseFailure, what + QStringLiteral(": ") + error.text());
}

QSqlQuery prepared(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(sql, q.lastError());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        fail(sql, q.lastError());
    return q;
}
} // namespace

QString databasePath()
{
    return platform::programPath(QStringLiteral("patientinfo.mdb"));
}

QSqlDatabase connection()
{
    if (QSqlDatabase::contains(ConnectionName)) {
        QSqlDatabase d = QSqlDatabase::database(ConnectionName, false);
        if (d.isOpen() && d.databaseName() == databasePath())
            return d;
        d.close();
    }
    QSqlDatabase d = QSqlDatabase::contains(ConnectionName)
                         ? QSqlDatabase::database(ConnectionName, false)
                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    d.setDatabaseName(databasePath());
    // Another connection (a backup, a second program) may hold the file for a moment.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!d.open())
        fail(QStringLiteral("open ") + databasePath(), d.lastError());
    ensureSchema(d);
    return d;
}

void close()
{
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

void each(const QString &sql, const QVariantList &binds, const std::function<void(const Row &)> &visit)
{
    QSqlQuery q = prepared(sql, binds);
    const int n = q.record().count();
    Row r(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            r[i] = q.value(i);
        visit(r);
    }
}

QVariant scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = prepared(sql, binds);
    if (q.next())
        return q.value(0);
    return QVariant();
}

Transaction::Transaction(Mode mode)
{
    if (mode == Mode::Immediate) {
        // Takes the write lock at once, so what the claim reads cannot change before it writes.
        QSqlQuery q(connection());
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            fail(QStringLiteral("begin immediate"), q.lastError());
        return;
    }
    if (!connection().transaction())
        fail(QStringLiteral("begin"), connection().lastError());
}

Transaction::~Transaction()
{
    if (!m_done)
        connection().rollback();
}

void Transaction::commit()
{
    if (!connection().commit())
        fail(QStringLiteral("commit"), connection().lastError());
    m_done = true;
}

QStringList columns(const QString &table)
{
    QStringList out;
    QSqlQuery q(connection());
    // table_info takes no bound parameter; table names come only from the program's constants.
    if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        fail(table, q.lastError());
    while (q.next())
        out.append(q.value(1).toString());
    return out;
}

} // namespace db
