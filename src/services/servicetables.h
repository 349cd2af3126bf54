#pragma once

#include <QString>
#include <optional>

// The account and the audit log: the tables every subsystem's guarded actions touch.
namespace servicetables {

struct Account
{
    QString userid;
    QString username;
    QString usertype;
    QString password;
};

// The first row of User_Control, the only account; nothing when the table has no row.
std::optional<Account> readAccount();
// Writes the account into the first row, adding the row when the table has none.
void writeAccount(const Account &account);
// Replaces the stored password of the first row (the one-time upgrade to a hash).
void writeAccountPassword(const QString &password);

void appendAudit(const QString &user, const QString &event, const QString &date,
                 const QString &time);

} // namespace servicetables
