#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The shell's tables: the account, the audit log and the five completion word lists.
namespace shelltables {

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

// The five completion tables, by the names the log-in reads them in.
extern const char *const GeneralWords;  // autocomplete_dictionary
extern const char *const ImageWords;    // autocomplete_dictionaryi
extern const char *const MedicationWords; // autocomplete_dictionarym
extern const char *const ClinicalWords; // autocomplete_dictionaryc
extern const char *const TestWords;     // autocomplete_dictionaryt

// Column 0 of every row as text, in stored order.
QStringList readWords(const char *table);

// Adds a row holding word to one of the completion tables unless a row holds exactly that text
// (same characters and case, nothing trimmed). True when the row was added.
bool addWordIfAbsent(const char *table, const QString &word);

// What the practice summary panel shows: the patient count, the names of the most recently
// added patients (newest first, "first middle last") and the clinic's staff and bed numbers.
struct PracticeSummary
{
    int patients = 0;
    QStringList latest;
    bool haveProfile = false;
    QString nurses;
    QString otherStaff;
    QString beds;
};
PracticeSummary readPracticeSummary(int latest = 5);

// The audit log as the viewer shows it: column names and every row in stored order.
struct AuditLog
{
    QStringList columns;
    QList<QList<QVariant>> rows;
};
AuditLog readAuditLog();
// Deletes every audit row; the reset wraps it in one transaction with the row that records it.
void clearAuditLog();

} // namespace shelltables
