#include "services/wordtables.h"

#include "services/database.h"
#include "services/runtimeerror.h"

#include <cstring>

namespace wordtables {

const char *const GeneralWords = "autocomplete_dictionary";
const char *const ImageWords = "autocomplete_dictionaryi";
const char *const MedicationWords = "autocomplete_dictionarym";
const char *const ClinicalWords = "autocomplete_dictionaryc";
const char *const TestWords = "autocomplete_dictionaryt";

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
    {Diseases, "disease"}, {Symptoms, "symptom"},  {Procedures, "procedure"},
    {Medications, "drug"}, {GeneralWords, "word"}, {ClinicalWords, "word"},
    {TestWords, "word"},   {ImageWords, "word"},   {MedicationWords, "word"},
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
    return db::live().exec(QStringLiteral("INSERT INTO %1 (%2) SELECT ? WHERE NOT EXISTS"
                                          " (SELECT 1 FROM %1 WHERE %2 = ?)")
                               .arg(quoted(t.table), quoted(t.column)),
                           {word, word}) > 0;
}

QStringList readWords(const char *table)
{
    QStringList out;
    for (const WordRow &r : readWordRows(table))
        out.append(r.word);
    return out;
}

std::vector<WordRow> readWordRows(const char *table)
{
    std::vector<WordRow> out;
    eachWordRow(table, [&out](qint64 rowid, QByteArrayView word) {
        out.push_back({rowid, QString::fromUtf8(word)});
    });
    return out;
}

void eachWordRow(const char *table,
                 const std::function<void(qint64 rowid, QByteArrayView word)> &visit)
{
    const TableColumn &t = lookup(table);
    db::live().read(QStringLiteral("SELECT rowid, %2 FROM %1 ORDER BY rowid")
                        .arg(quoted(t.table), quoted(t.column)),
                    {}, [&visit](const db::RowView &r) {
                        visit(r.integer(0), r.utf8(1));
                        return true;
                    });
}

bool removeWordRow(const char *table, qint64 rowid, const QString &shown)
{
    const TableColumn &t = lookup(table);
    db::Transaction tx(db::live(), db::Transaction::Mode::Immediate);
    // The row is read as the lists read it, so a row without a value, of text that is not UTF-8
    // or of bytes goes like any other; one that holds another word since it was listed stays.
    bool same = false;
    db::live().read(
        QStringLiteral("SELECT %2 FROM %1 WHERE rowid = ?").arg(quoted(t.table), quoted(t.column)),
        {rowid}, [&](const db::RowView &r) {
            same = QString::fromUtf8(r.utf8(0)) == shown;
            return false;
        });
    if (!same)
        return false;
    const int removed = db::live().exec(
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(t.table)), {rowid});
    tx.commit();
    return removed > 0;
}

} // namespace wordtables
