#pragma once

#include <QString>
#include <QStringList>

// The add-word procedures: each adds a word to its table unless a row holds exactly that text.
// The four completion tables take it silently; the four medical lists answer "Already exists".
namespace Auocomplete {

void AddGeneralWord(const QString &word);
void AddClinicalWord(const QString &word);
void AddTestWord(const QString &word);
void AddImageWord(const QString &word);
// Several words for one completion table in one commit: on its own each new word would be a
// commit of its own, with its own waits for the disk.
void AddGeneralWords(const QStringList &words);
void AddTestWords(const QStringList &words);
void AddImageWords(const QStringList &words);

void AddDisease(const QString &word);
void AddSymptom(const QString &word);
void AddProcedure(const QString &word);
void AddDrug(const QString &word);

// One procedure's table and manner.
struct WordTable
{
    const char *procedure;                                       // "AddGeneralWord"
    const char *table;                                           // the table it writes
    bool (*addIfAbsent)(const char *table, const QString &word); // the table's store
    bool answersAlreadyExists; // a word already there is answered with a message
};

// The eight procedures in the order declared above.
const WordTable *wordTables(int *count);

// The one algorithm behind all eight. Empty text is ignored; a database failure throws
// RuntimeError for the caller's handling.
void addWord(const WordTable &table, const QString &word);

} // namespace Auocomplete
