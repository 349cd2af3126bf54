/*
 * Adds a typed word to one of eight word tables, driven by a table with one entry per public Add
 * function. Each entry names the table, the function that inserts the word unless it is already
 * present, and whether a duplicate is reported. The Add functions index Tables by position, so
 * reordering the entries changes which table each one writes to.
 */
#include "shell/auocomplete.h"

#include "platform/msgbox.h"
#include "reference/referencetables.h"
#include "shell/shelltables.h"

namespace Auocomplete {
namespace {
const WordTable Tables[] = {
    {"AddGeneralWord", shelltables::GeneralWords, &shelltables::addWordIfAbsent, false},
    {"AddClinicalWord", shelltables::ClinicalWords, &shelltables::addWordIfAbsent, false},
    {"AddTestWord", shelltables::TestWords, &shelltables::addWordIfAbsent, false},
    {"AddImageWord", shelltables::ImageWords, &shelltables::addWordIfAbsent, false},
    {"AddDisease", referencetables::Diseases, &referencetables::addWordIfAbsent, true},
    {"AddSymptom", referencetables::Symptoms, &referencetables::addWordIfAbsent, true},
    {"AddProcedure", referencetables::Procedures, &referencetables::addWordIfAbsent, true},
    {"AddDrug", referencetables::Medications, &referencetables::addWordIfAbsent, true},
};
// The number of entries in Tables (eight), handed out through wordTables.
constexpr int TableCount = int(sizeof Tables / sizeof Tables[0]);
} // namespace

const WordTable *wordTables(int *count)
{
    if (count)
        *count = TableCount;
    return Tables;
}

void addWord(const WordTable &t, const QString &word)
{
    // Only the empty text is empty: a word of blanks is stored as typed.
    if (word.isEmpty())
        return;
    // A true result means the row was added. Otherwise only the medical lists, whose flag is set,
    // tell the user with a message box; the completion lists stay silent.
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
