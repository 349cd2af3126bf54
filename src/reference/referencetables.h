#pragma once

#include <QString>
#include <vector>

// The reference data's word tables: the four medical word lists, and the rows every word-list
// editor shows and removes (the general completion table included).
namespace referencetables {

// The medical word lists; each has one text column.
extern const char *const Diseases;    // diseases_and_conditions (disease)
extern const char *const Symptoms;    // symptoms_and_signs (symptom)
extern const char *const Procedures;  // procedures_and_tests (procedure)
extern const char *const Medications; // medication (drug)

// The one column of a word table this module knows (the four lists above and the five
// completion tables); throws RuntimeError for any other name.
QString wordColumn(const char *table);

// Adds a row holding word to a medical list unless a row holds exactly that text (same
// characters and case, nothing trimmed). True when the row was added.
bool addWordIfAbsent(const char *table, const QString &word);

struct WordRow
{
    qint64 rowid = 0;
    QString word; // a row without a value reads as the empty text
};

// Every row of a word table, in stored order.
std::vector<WordRow> readWordRows(const char *table);

// Deletes the row rowid, and only while it still holds word. True when a row went.
bool removeWordRow(const char *table, qint64 rowid, const QString &word);

} // namespace referencetables
