#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What a backup set keeps of its pictures, so that each dated copy comes back with the pictures
// it was made with. The set's images and telecon folders hold the files as the newest backup
// found them; a hidden folder beside them holds the list of files of every copy and, set aside,
// the older versions those lists still name. A version unchanged from one backup to the next is
// stored once.
//
//   backup zevra/.zevra-pictures/lists/<id>.list  one per copy: its name, fingerprint and files
//   backup zevra/.zevra-pictures/kept/<id>        a version that images or telecon no longer hold
//   backup zevra/.zevra-pictures/mirror.list      what images and telecon hold
//   backup zevra/.zevra-pictures/placing.list     while a backup puts its files in place
//
// A version is found in kept/ under its id, else in its place in images or telecon when the
// mirror says the place holds it: a backup sets a version aside before anything replaces or
// removes it, and records the mirror anew only when its files are in place, so a version a list
// names is always in one of the two.
namespace backup {

// One file of a copy.
struct SetItem
{
    QString path;      // relative to the set, '/' between names: "images/12.bmp"
    quint64 id = 0;    // the stored version
    qint64 size = 0;   // its bytes
    QByteArray source; // the identity of the live file it was copied from; empty when unknown
};
using SetItems = QMap<QString, SetItem>;

// The files one copy was made with.
struct CopyList
{
    QString file; // the list's own file
    QString copyName;
    QByteArray fingerprint;
    bool legacy = false; // made from a set of an earlier version: its pictures may be newer
    SetItems items;
};

class BackupSet
{
public:
    explicit BackupSet(const QString &folder);

    // Gives a new database copy a number of its own in its header's application id, which SQLite
    // keeps for the program's use: copies of one database state, say made on two days with no
    // change between, are then still told apart by their fingerprints.
    static bool stamp(const QString &copyFile);
    // A database copy told apart from any other by its size and first pages.
    static QByteArray fingerprint(const QString &copyFile);
    static quint64 newId();

    QString folder() const { return m_folder; }
    // Where a version lies now: set aside, or in its place when `held` (the mirror) says the place
    // holds it; checked by its size. Empty when it is missing.
    QString locate(const SetItem &item, const SetItems &held) const;
    // The file a staged version waits in: <folder>.part~/<rest of the path>.
    QString stagedPath(const QString &itemPath) const;

    // The lists of the copies, as found in the set.
    QVector<CopyList> lists() const;
    // The list the copy was made with: found by its fingerprint, the one of its own name first
    // (a copy may have been renamed).
    std::optional<CopyList> listFor(const QString &copyFile) const;
    // What images and telecon hold; in a set of an earlier version, their files as they are, each
    // under a new id (*recorded false then).
    SetItems mirror(bool *recorded) const;

    // Writes a list of its own, durably; sets list.file.
    bool writeList(CopyList &list, QStringList *failures);
    bool writeMirror(const SetItems &items, QStringList *failures);
    // Puts the staged versions in place so that images and telecon hold `next`: what they hold
    // now and a list still names is set aside first. Recorded before it starts, so that a backup
    // cut off in the middle (or failing there) is finished by finishPlacing(), which needs the
    // staged versions still there.
    bool place(const SetItems &next, QStringList *failures);
    bool finishPlacing(QStringList *failures);
    // Drops the lists of copies no longer in the set and the versions no list names.
    void prune();

private:
    QString hidden(const QString &name) const;
    bool runPlacing(const SetItems &before, const SetItems &next, QStringList *failures);

    QString m_folder;
};

namespace testing {
// The next backup stops half way through putting its pictures in place, as a kill would leave it.
void cutPlacingHalfway(bool cut);
} // namespace testing

} // namespace backup
