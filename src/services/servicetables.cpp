/*
 * Reads and writes the one account kept in User_Control, and appends rows to the log_viewer audit
 * table, all through db::live() with bound parameters. Each account function picks its row by
 * "ORDER BY rowid LIMIT 1", so all three agree on which row is the account even when the table
 * holds more than one.
 */
#include "services/servicetables.h"

#include "services/database.h"

namespace servicetables {

std::optional<Account> readAccount()
{
    const auto rows = db::live().select(QStringLiteral(
        "SELECT userid, username, usertype, password FROM User_Control ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const auto &r = rows.first();
    // The columns come back in the SELECT's order (userid, username, usertype, password), which is
    // also Account's field order.
    return Account{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()};
}

void writeAccount(const Account &a)
{
    const QVariant first =
        db::live().scalar(QStringLiteral("SELECT rowid FROM User_Control ORDER BY rowid LIMIT 1"));
    // When the rowid query gives no valid value, the table is taken as empty and a row is
    // inserted; otherwise the first row is updated in place.
    if (first.isValid())
        db::live().exec(
            QStringLiteral("UPDATE User_Control SET userid = ?, username = ?, usertype = ?,"
                           " password = ? WHERE rowid = ?"),
            {a.userid, a.username, a.usertype, a.password, first});
    else
        db::live().exec(
            QStringLiteral("INSERT INTO User_Control (userid, username, usertype, password)"
                           " VALUES (?, ?, ?, ?)"),
            {a.userid, a.username, a.usertype, a.password});
}

void writeAccountPassword(const QString &password)
{
    // On an empty table the subquery yields NULL, so no row matches and nothing is written.
    db::live().exec(QStringLiteral("UPDATE User_Control SET password = ? WHERE rowid ="
                                   " (SELECT rowid FROM User_Control ORDER BY rowid LIMIT 1)"),
                    {password});
}

void appendAudit(const QString &user, const QString &event, const QString &date,
                 const QString &time)
{
    db::live().exec(
        QStringLiteral(
            "INSERT INTO log_viewer (username, event, eventdate, eventtime) VALUES (?, ?, ?, ?)"),
        {user, event, date, time});
}

} // namespace servicetables
