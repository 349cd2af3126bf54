/*
 * Each public add procedure hands one row of Tables to addWord. addWord asks that row's store to
 * add the word and answers "Already exists" only for rows that ask for it. The plural procedures
 * run many addWord calls inside one transaction.
 */
#include "services/auocomplete.h"

#include "platform/msgbox.h"
#include "services/database.h"
#include "services/wordtables.h"

namespace Auocomplete {
namespace {
const WordTable Tables[] = {
    {"AddGeneralWord", wordtables::GeneralWords, &wordtables::addWordIfAbsent, false},
    {"AddClinicalWord", wordtables::ClinicalWords, &wordtables::addWordIfAbsent, false},
    {"AddTestWord", wordtables::TestWords, &wordtables::addWordIfAbsent, false},
    {"AddImageWord", wordtables::ImageWords, &wordtables::addWordIfAbsent, false},
    {"AddDisease", wordtables::Diseases, &wordtables::addWordIfAbsent, true},
    {"AddSymptom", wordtables::Symptoms, &wordtables::addWordIfAbsent, true},
    {"AddProcedure", wordtables::Procedures, &wordtables::addWordIfAbsent, true},
    {"AddDrug", wordtables::Medications, &wordtables::addWordIfAbsent, true},
};
// Follows the array's length, so a row added above is counted without another edit.
constexpr int TableCount = int(sizeof Tables / sizeof Tables[0]);
} // namespace

const WordTable *wordTables(int *count)
{
    // count may be null when only the array is wanted.
    if (count)
        *count = TableCount;
    return Tables;
}

void addWord(const WordTable &t, const QString &word)
{
    // Only the empty text is empty: a word of blanks is stored as typed.
    if (word.isEmpty())
        return;
    // The store returns true when it added the word; false means a row already held exactly that
    // text.
    if (t.addIfAbsent(t.table, word))
        return;
    if (t.answersAlreadyExists)
        platform::msgBox(QStringLiteral("Already exists"), QMessageBox::Ok,
                         platform::Icon::Information);
}

void AddGeneralWord(const QString &word)
{
    addWord(Tables[0], word);
}

namespace {
void addWords(const WordTable &t, const QStringList &words)
{
    // Only completion tables get a batch form, and their rows never answer "Already exists", so no
    // message box opens while the transaction is held.
    db::Transaction commit(db::live(), db::Transaction::Mode::Immediate);
    for (const QString &w : words)
        addWord(t, w);
    // Reached only when every addWord returned; a throw leaves commit uncalled.
    commit.commit();
}
} // namespace

void AddGeneralWords(const QStringList &words)
{
    addWords(Tables[0], words);
}
void AddTestWords(const QStringList &words)
{
    addWords(Tables[2], words);
}
void AddImageWords(const QStringList &words)
{
    addWords(Tables[3], words);
}
void AddClinicalWord(const QString &word)
{
    addWord(Tables[1], word);
}
void AddTestWord(const QString &word)
{
    addWord(Tables[2], word);
}
void AddImageWord(const QString &word)
{
    addWord(Tables[3], word);
}
void AddDisease(const QString &word)
{
    addWord(Tables[4], word);
}
void AddSymptom(const QString &word)
{
    addWord(Tables[5], word);
}
void AddProcedure(const QString &word)
{
    addWord(Tables[6], word);
}
void AddDrug(const QString &word)
{
    addWord(Tables[7], word);
}

} // namespace Auocomplete
