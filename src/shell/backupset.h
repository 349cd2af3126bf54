#pragma once

#include "platform/heldfolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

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

// One file of a copy.
struct SetItem
{
    QByteArray path;   // relative to the set, '/' between names, the file system's bytes
    quint64 id = 0;    // the stored version
    qint64 size = 0;   // its bytes
    QByteArray source; // the identity of the live file it was copied from; empty when unknown
};
using SetItems = QMap<QByteArray, SetItem>;

// The files one copy was made with.
struct CopyList
{
    QByteArray file; // the list's own name in lists/
    QByteArray copyName;
    QByteArray fingerprint;
    bool legacy = false; // made from a set of an earlier version: its pictures may be newer
    SetItems items;
};

// What a list may hold, in proportion to a clinic's pictures (a photo and a few clinical images
// a patient, tens of thousands of patients): a list beyond either bound is refused unread.
inline constexpr qint64 MaxListBytes = qint64(64) << 20;
inline constexpr int MaxListItems = 300000;
// The lists of one set read together (one a copy); beyond these the set's record is not read.
inline constexpr int MaxLists = 4096;
inline constexpr qint64 MaxListsBytes = qint64(1) << 30;

// The one reader of a set's picture lists: exactly the form serialiseList() writes, every field
// in its form, every path a plain relative name under images/ or telecon/, no path or version
// twice. Any other byte refuses the whole list: better no pictures than wrong ones. With
// `headerOnly`, the lines before the files, from the start of a list.
std::optional<CopyList> parseList(QByteArrayView bytes, bool headerOnly = false);
QByteArray serialiseList(const CopyList &list);
// A path a set may hold: plain names joined by '/' under images/ or telecon/, within the file
// system's limits.
bool isSetPath(QByteArrayView path);
// A set path's folder ("images/old scans") and name ("3.bmp").
std::pair<QByteArrayView, QByteArrayView> splitSetPath(QByteArrayView path);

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
    static bool stamp(const QString &copyFile);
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
    // (a copy may have been renamed); one that does not read whole is passed over.
    std::optional<CopyList> listFor(QByteArrayView copyName, const QByteArray &print) const;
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
