#include "reference/referencetables.h"

#include "shell/database.h"
#include "shell/runtimeerror.h"
#include "shell/shelltables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cstring>

namespace referencetables {

const char *const Diseases = "diseases_and_conditions";
const char *const Symptoms = "symptoms_and_signs";
const char *const Procedures = "procedures_and_tests";
const char *const Medications = "medication";

namespace {
struct TableColumn
{
    const char *table;
    const char *column;
};

// Table and column names reach SQL only from this list.
const TableColumn WordTables[] = {
    {Diseases, "disease"},
    {Symptoms, "symptom"},
    {Procedures, "procedure"},
    {Medications, "drug"},
    {shelltables::GeneralWords, "word"},
    {shelltables::ClinicalWords, "word"},
    {shelltables::TestWords, "word"},
    {shelltables::ImageWords, "word"},
    {shelltables::MedicationWords, "word"},
};

const TableColumn &lookup(const char *table)
{
    for (const TableColumn &t : WordTables)
        if (table && std::strcmp(t.table, table) == 0)
            return t;
    throw RuntimeError(err::DatabaseFailure,
                       QStringLiteral("not a word table: ") + QString::fromUtf8(table));
}

// "procedure" is a keyword in some SQL dialects; quoting keeps the statements portable.
QString quoted(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}
} // namespace

QString wordColumn(const char *table)
{
    return QString::fromLatin1(lookup(table).column);
}

bool addWordIfAbsent(const char *table, const QString &word)
{
    const TableColumn &t = lookup(table);
    // The equality is SQLite's default BINARY collation: exact characters and case.
    return db::exec(QStringLiteral("INSERT INTO %1 (%2) SELECT ? WHERE NOT EXISTS"
                                   " (SELECT 1 FROM %1 WHERE %2 = ?)")
                        .arg(quoted(t.table), quoted(t.column)),
                    {word, word}) > 0;
}

std::vector<WordRow> readWordRows(const char *table)
{
    const TableColumn &t = lookup(table);
    const QString sql = QStringLiteral("SELECT rowid, %2 FROM %1 ORDER BY rowid")
                            .arg(quoted(t.table), quoted(t.column));
    // Read straight from the query: an editor may hold a very long list.
    QSqlQuery q(db::connection());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw RuntimeError(err::DatabaseFailure, sql + QStringLiteral(": ") + q.lastError().text());
    std::vector<WordRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return rows;
}

bool removeWordRow(const char *table, qint64 rowid, const QString &word)
{
    const TableColumn &t = lookup(table);
    return db::exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ? AND %2 = ?")
                        .arg(quoted(t.table), quoted(t.column)),
                    {rowid, word}) > 0;
}

} // namespace referencetables
