#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The word tables: the five completion lists and the four medical word lists. Table and column
// names reach SQL only from this module's own list.
namespace wordtables {

// The five completion tables, by the names the log-in reads them in.
extern const char *const GeneralWords;    // autocomplete_dictionary
extern const char *const ImageWords;      // autocomplete_dictionaryi
extern const char *const MedicationWords; // autocomplete_dictionarym
extern const char *const ClinicalWords;   // autocomplete_dictionaryc
extern const char *const TestWords;       // autocomplete_dictionaryt

// The medical word lists; each has one text column.
extern const char *const Diseases;    // diseases_and_conditions (disease)
extern const char *const Symptoms;    // symptoms_and_signs (symptom)
extern const char *const Procedures;  // procedures_and_tests (procedure)
extern const char *const Medications; // medication (drug)

// The one column of a word table; throws RuntimeError for any other name.
QString wordColumn(const char *table);

// Adds a row holding word unless a row holds exactly that text (same characters and case,
// nothing trimmed). True when the row was added.
bool addWordIfAbsent(const char *table, const QString &word);

struct WordRow
{
    qint64 rowid = 0;
    QString word; // a row without a value reads as the empty text
};

// Every row of a word table, in stored order.
std::vector<WordRow> readWordRows(const char *table);
// The same, each row handed to visit with its word as the database holds it (UTF-8, empty for a
// row without a value), valid only during the call: for the long lists.
void eachWordRow(const char *table,
                 const std::function<void(qint64 rowid, QByteArrayView word)> &visit);
// Column 0 of every row as text, in stored order.
QStringList readWords(const char *table);

// Deletes the row rowid, and only while it still reads as shown (as eachWordRow's word decoded
// from UTF-8), whatever the value's type. True when a row went.
bool removeWordRow(const char *table, qint64 rowid, const QString &shown);

} // namespace wordtables
