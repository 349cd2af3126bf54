#include "shell/restore.h"

#include "services/databasecheck.h"

// The restore's check of a database file is the one every database file gets (the start's for a
// file the program did not leave): nothing is copied for a file that cannot be restored, and
// nothing is swapped in that this program would not have written.
namespace backup {
namespace {

Refusal refusalOf(db::FileFault fault)
{
    switch (fault) {
    case db::FileFault::None:
        return Refusal::None;
    case db::FileFault::Unreadable:
        return Refusal::Unreadable;
    case db::FileFault::NotDatabase:
        return Refusal::NotDatabase;
    case db::FileFault::Damaged:
    case db::FileFault::Unfinished: // a copy in the middle of a change
        return Refusal::Damaged;
    case db::FileFault::Foreign:
        return Refusal::Foreign;
    case db::FileFault::Newer:
        return Refusal::Newer;
    case db::FileFault::TriggersOrViews:
        return Refusal::TriggersOrViews;
    case db::FileFault::Altered:
        return Refusal::Altered;
    case db::FileFault::NoAccount:
        return Refusal::NoAccount;
    }
    return Refusal::Damaged;
}

} // namespace

Refusal checkHeader(const QString &path)
{
    return refusalOf(db::checkHeader(path));
}

Refusal checkDatabaseFile(const QString &path)
{
    return refusalOf(db::checkFile(path, db::Unnumbered::Refused));
}

QString refusalText(Refusal refusal)
{
    const char *text = "";
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Unreadable:
        text = "The selected backup file could not be read.";
        break;
    case Refusal::NotDatabase:
        text = "The selected file is not a database backup.";
        break;
    case Refusal::Damaged:
        text = "The selected backup file is damaged or incomplete.";
        break;
    case Refusal::Foreign:
        text = "The selected file is not a backup of this program's database.";
        break;
    case Refusal::Newer:
        text = "The selected backup was made by a newer version of this program.";
        break;
    case Refusal::TriggersOrViews:
        text = "The selected backup file holds triggers or views, which this program's database "
               "never has.";
        break;
    case Refusal::Altered:
        text = "The tables of the selected backup file differ from those this program makes.";
        break;
    case Refusal::NoAccount:
        text = "The selected backup does not hold exactly one user account with a user name and "
               "a password, so nobody could log in safely after restoring it.";
        break;
    case Refusal::DiskFull:
        text = "The disk of the program folder is full: there is no room for the restored data.";
        break;
    case Refusal::InUse:
        text = "Another copy of the program uses this program folder. Close every other copy of "
               "the program that works on it (on this computer or another), then restore again.";
        break;
    }
    return QString::fromUtf8(text) +
           QStringLiteral(" Nothing was restored; the current data are unchanged.");
}

} // namespace backup
