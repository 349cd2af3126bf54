/*
 * Seeds, reads and lists a word table's words, so a test can compare what the database holds with
 * what an editor window lists.
 */
#include "support/wordrows.h"

#include "reference/frmwordlisteditor.h"
#include "reference/wordlistmodel.h"
#include "services/database.h"
#include "services/wordtables.h"

namespace wordrows {

void seed(const char *table, const QStringList &words)
{
    // The word column is looked up for each table and quoted in the SQL, while the table name goes
    // in as given; each word is a bound value, with one insert per word.
    const QString column = wordtables::wordColumn(table);
    for (const QString &w : words)
        db::live().exec(
            QStringLiteral("INSERT INTO %1 (\"%2\") VALUES (?)").arg(QLatin1String(table), column),
            {w});
}

QStringList stored(const char *table)
{
    QStringList out;
    for (const auto &r : wordtables::readWordRows(table))
        out.append(r.word);
    return out;
}

QStringList listed(const frmwordlisteditor *editor)
{
    QStringList out;
    for (int i = 0; i < editor->words()->rowCount(); ++i)
        out.append(editor->words()->word(i));
    return out;
}

} // namespace wordrows
