#include "shell/shelltables.h"

#include "shell/database.h"

namespace shelltables {

const char *const GeneralWords = "autocomplete_dictionary";
const char *const ImageWords = "autocomplete_dictionaryi";
const char *const MedicationWords = "autocomplete_dictionarym";
const char *const ClinicalWords = "autocomplete_dictionaryc";
const char *const TestWords = "autocomplete_dictionaryt";

std::optional<Account> readAccount()
{
    const auto rows = db::select(QStringLiteral(
        "SELECT userid, username, usertype, password FROM User_Control ORDER BY rowid LIMIT 1"));
    if (rows.isEmpty())
        return std::nullopt;
    const auto &r = rows.first();
    return Account{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()};
}

void writeAccount(const Account &a)
{
    const QVariant first =
        db::scalar(QStringLiteral("SELECT rowid FROM User_Control ORDER BY rowid LIMIT 1"));
    if (first.isValid())
        db::exec(QStringLiteral("UPDATE User_Control SET userid = ?, username = ?, usertype = ?,"
                                " password = ? WHERE rowid = ?"),
                 {a.userid, a.username, a.usertype, a.password, first});
    else
        db::exec(QStringLiteral("INSERT INTO User_Control (userid, username, usertype, password)"
                                " VALUES (?, ?, ?, ?)"),
                 {a.userid, a.username, a.usertype, a.password});
}

void writeAccountPassword(const QString &password)
{
    db::exec(QStringLiteral("UPDATE User_Control SET password = ? WHERE rowid ="
                            " (SELECT rowid FROM User_Control ORDER BY rowid LIMIT 1)"),
             {password});
}

void appendAudit(const QString &user, const QString &event, const QString &date,
                 const QString &time)
{
    db::exec(QStringLiteral(
                 "INSERT INTO log_viewer (username, event, eventdate, eventtime) VALUES (?, ?, ?, ?)"),
             {user, event, date, time});
}

QStringList readWords(const char *table)
{
    QStringList out;
    const auto rows = db::select(
        QStringLiteral("SELECT word FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
    out.reserve(rows.size());
    for (const auto &r : rows)
        out.append(r[0].toString());
    return out;
}

bool addWordIfAbsent(const char *table, const QString &word)
{
    // The equality is SQLite's default BINARY collation: exact characters and case.
    return db::exec(QStringLiteral("INSERT INTO %1 (word) SELECT ? WHERE NOT EXISTS"
                                   " (SELECT 1 FROM %1 WHERE word = ?)")
                        .arg(QLatin1String(table)),
                    {word, word}) > 0;
}

PracticeSummary readPracticeSummary(int latest)
{
    PracticeSummary out;
    out.patients = db::scalar(QStringLiteral("SELECT COUNT(*) FROM generalinfo")).toInt();
    // The last rows in stored order are the patients added most recently.
    const auto rows = db::select(QStringLiteral("SELECT firstname, middlename, lastname"
                                                " FROM generalinfo ORDER BY rowid DESC LIMIT ?"),
                                 {latest});
    for (const auto &r : rows)
        out.latest.append(r[0].toString() + QLatin1Char(' ') + r[1].toString() +
                          QLatin1Char(' ') + r[2].toString());
    const auto profile = db::select(QStringLiteral(
        "SELECT nurses, otherstaff, beds FROM clinical_profile ORDER BY rowid LIMIT 1"));
    if (!profile.isEmpty()) {
        out.haveProfile = true;
        out.nurses = profile.first()[0].toString();
        out.otherStaff = profile.first()[1].toString();
        out.beds = profile.first()[2].toString();
    }
    return out;
}

AuditLog readAuditLog()
{
    AuditLog out;
    out.columns = db::columns(QStringLiteral("log_viewer"));
    for (const auto &r : db::select(QStringLiteral("SELECT * FROM log_viewer ORDER BY rowid")))
        out.rows.append(QList<QVariant>(r.begin(), r.end()));
    return out;
}

void clearAuditLog() { db::exec(QStringLiteral("DELETE FROM log_viewer")); }

} // namespace shelltables
