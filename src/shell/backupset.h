#pragma once

#include "platform/heldfolder.h"
#include "shell/backuplist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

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
//
// A set comes from outside (a stick handed over, a shared drive): its lists are read by one
// strict reader, every name in them stays inside the set, and nothing in the set is reached
// through a link.
namespace backup {

// The bytes of the lists of one set read together (one list a copy); beyond these the set's
// record is not read, and the user is told to move older copies out.
inline constexpr qint64 MaxListsBytes = qint64(1) << 30;

// A failed write into a set, as a message line: what, why, and what to do when the drive is full.
QString writingFailed(const QString &path, const QString &why, bool diskFull);

class BackupSet
{
public:
    explicit BackupSet(platform::safefile::HeldFolder root);

    bool isOpen() const { return m_root.isOpen(); }
    QString folder() const { return m_root.path(); }
    const platform::safefile::HeldFolder &root() const { return m_root; }
    // A path of the set, as a message shows it.
    QString pathOf(QByteArrayView itemPath) const;

    // Gives a new database copy a number of its own in its header's application id, which SQLite
    // keeps for the program's use: copies of one database state, say made on two days with no
    // change between, are then still told apart by their fingerprints.
    static bool stamp(int fd);
    // A database copy told apart from any other by its size and first pages.
    static QByteArray fingerprint(int fd);
    // The fingerprint of the copy `name` in the set; empty when it is no file.
    QByteArray fingerprintOf(QByteArrayView name) const;
    static quint64 newId();

    // The folder `dir` ("images/old scans") of the set.
    platform::safefile::HeldFolder dirOf(QByteArrayView dir, bool create = false,
                                         QString *why = nullptr) const;
    // Where a version lies now: set aside, or in its place when `held` (the mirror) says the place
    // holds it; checked by its size. An open file to read it from, -1 when it is missing.
    int openVersion(const SetItem &item, const SetItems &held) const;
    bool holds(const SetItem &item, const SetItems &held) const;
    // The folder a staged version waits in (<folder>.part~/<rest of the path>) and its name there.
    platform::safefile::HeldFolder stagingDir(QByteArrayView itemPath, bool create,
                                              QString *why = nullptr) const;
    // Removes the staging folders, once nothing waits in them any more.
    void removeStaging();
    // What a backup into this set cut off (a kill, a full disk) left: its database copy and
    // journal, its staged folders and lists, and single files that older versions copied in place.
    void removeUnfinished();

    // Every list of the set that reads whole, one at a time, and the names of those that do not.
    // False when the lists go beyond what is read of a set (`why` says so).
    bool eachList(const std::function<void(const CopyList &)> &visit, QByteArrayList *refused,
                  QString *why) const;
    // The list the copy was made with: found by its fingerprint, the one of its own name first
    // (a copy may have been renamed); one that does not read whole is passed over. Without one,
    // `why` says what was refused or could not be read (empty: the set has no list of the copy).
    std::optional<CopyList> listFor(QByteArrayView copyName, const QByteArray &print,
                                    QString *why) const;
    // Removes the lists of copies no longer in the set, from the lines before their files alone:
    // moving old copies out of a set makes room for the lists of new ones.
    void pruneLists();
    // The files the set's images and telecon folders hold (ids left 0); no link followed.
    bool walkFolders(SetItems *items, QString *why) const;
    // What images and telecon hold. Without a record of it (a set of an earlier version, or one
    // whose record was lost), their files as they are: each the version the lists name there and
    // have not set aside, when that tells it, else under a new id; *recorded is false then.
    SetItems mirror(bool *recorded, QStringList *failures) const;

    // Writes a list of its own, durably; sets list.file.
    bool writeList(CopyList &list, QStringList *failures);
    bool writeMirror(const SetItems &items, QStringList *failures);
    // Puts the staged versions in place so that images and telecon hold `next`: what they hold
    // now and a list still names is set aside first. Recorded before it starts, so that a backup
    // cut off in the middle (or failing there) is finished by finishPlacing(), which needs the
    // staged versions still there.
    bool place(const SetItems &next, QStringList *failures);
    bool finishPlacing(QStringList *failures);
    // Drops the lists of copies no longer in the set, those that do not read, and the versions
    // no list names.
    void prune();

private:
    // The folder last reached, kept while the next path lies in it too: a list's paths come
    // sorted, so most follow one another in one folder.
    struct LastFolder
    {
        QByteArray key;
        platform::safefile::HeldFolder folder;
        const platform::safefile::HeldFolder &
        get(const QByteArray &dir, const std::function<platform::safefile::HeldFolder()> &open);
    };

    // The list files of lists/ (none in a set without lists); `why` when it cannot be read.
    std::vector<platform::safefile::HeldFolder::Entry>
    listFiles(platform::safefile::HeldFolder *lists, QString *why) const;
    // One list read whole by the strict reader; nothing, with `why` (logged), when it is refused,
    // and *unreadable when it could not be read at all.
    std::optional<CopyList> readList(const platform::safefile::HeldFolder &lists,
                                     const platform::safefile::HeldFolder::Entry &entry,
                                     QString *why, bool *unreadable = nullptr) const;
    // What to do when the lists come to more than the program reads.
    QString tooManyLists() const;
    bool runPlacing(const SetItems &before, const SetItems &next, QStringList *failures);
    bool namedIds(QSet<quint64> *ids, QStringList *failures) const;

    platform::safefile::HeldFolder m_root;
    mutable LastFolder m_kept, m_place;
};

namespace testing {
// The next backup stops half way through putting its pictures in place, as a kill would leave it.
void cutPlacingHalfway(bool cut);
} // namespace testing

} // namespace backup
