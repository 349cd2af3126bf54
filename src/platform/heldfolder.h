#pragma once

#include "platform/safefile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform::safefile {

// A folder held open, and what lies inside it reached from there one plain name at a time, never
// through a link: a name read from outside (a backup set's lists) can neither climb out of the
// folder nor be led elsewhere by a link planted in it. Names are the file system's own bytes, so
// a name that is not UTF-8 is kept as it is.
class HeldFolder
{
public:
    enum class Kind { Missing, File, Folder, Link, Other };
    struct Entry
    {
        QByteArray name;
        Kind kind = Kind::Missing;
        qint64 size = 0; // of a file
    };

    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // The folder at `path` as the user or the program names it (links on the way followed).
    static HeldFolder open(const QString &path, QString *why = nullptr);
    // A folder inside this one: `path` is plain names joined by '/' (empty: this folder again). A
    // link, a file or a name that is not plain on the way is refused. With `create`, missing
    // folders are made for the owner alone.
    HeldFolder reach(QByteArrayView path, bool create = false, QString *why = nullptr) const;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // For messages, and for what only takes a path (SQLite).
    QString path() const { return m_path; }
    QString pathOf(QByteArrayView name) const;
    // True when `other` is this very folder.
    bool isSame(const HeldFolder &other) const;

    // The entry `name` itself: a link is a Link whatever it points to.
    Entry stat(QByteArrayView name) const;
    // The folder `name` in this one, a link to a folder followed: for the program's own folders,
    // which the user may have put elsewhere through a link. Never for a set.
    HeldFolder follow(QByteArrayView name, QString *why = nullptr) const;
    // Where the link `name` points, for messages.
    QString linkTarget(QByteArrayView name) const;

    // Opens the regular file `name` for reading. A link is refused unless `followLink`; a FIFO or
    // a device is refused without waiting on it. -1, with `why`, when it cannot be.
    int openRead(QByteArrayView name, QString *why = nullptr, bool followLink = false) const;
    // Opens the regular file `name` (no link followed) for reading and writing.
    int openReadWrite(QByteArrayView name, QString *why = nullptr) const;
    // Makes the new file `name` for the owner alone and opens it for reading and writing; fails
    // when anything has the name.
    int create(QByteArrayView name, QString *why = nullptr) const;
    // Which file `name` is, in which version (see identity()); empty when it cannot be told.
    QByteArray identityOf(QByteArrayView name, bool followLink) const;
    // The entries in byte order, "." and ".." left out. More than `limit` entries (when given)
    // is a failure: `why` says why the folder could not be listed.
    std::vector<Entry> list(QString *why, qsizetype limit = -1) const;

    // Gives `name` the name `toName` in `to`, replacing a file or a link of that name there.
    bool rename(QByteArrayView name, const HeldFolder &to, QByteArrayView toName,
                QString *why = nullptr) const;
    // A second name for the file `name` (a link stays a link) as `toName` in `to`.
    bool link(QByteArrayView name, const HeldFolder &to, QByteArrayView toName) const;
    // Removes a file or a link (never a folder); true when nothing has the name any more.
    bool remove(QByteArrayView name) const;
    // Removes an entry with all it holds; links are removed, never followed.
    void removeTree(QByteArrayView name) const;
    // Renames and new entries here reach the disk; false, with the system's words, when the
    // disk did not confirm them.
    bool sync(QString *why = nullptr) const;
    // Everything written on the file system holding this folder reaches the disk: one flush
    // before the renames that make many copies count costs far less than one per copy.
    bool syncFileSystem(QString *why = nullptr) const;

private:
    HeldFolder(int fd, QString path);
    int m_fd = -1;
    QString m_path;
};

// One entry's name: not empty, "." or "..", without '/' or NUL, at most 255 bytes.
bool isPlainName(QByteArrayView name);
// A name for messages: the file system's bytes as the user's system shows them.
QString shownName(QByteArrayView bytes);

// Copies an open file, from its start, into `to` as `name` through a staged name, replacing a
// file of that name; created for the owner alone whatever the source's mode (a copy from
// read-only media must still be writable by the program later). Not flushed: the caller flushes
// the file system before it counts.
CopyResult copyInto(QFile &in, const HeldFolder &to, QByteArrayView name);
// A small file written whole or not at all, durable with its folder entry when this returns;
// otherwise `why` in the system's words, and *diskFull when there was no room.
bool writeDurably(const HeldFolder &folder, QByteArrayView name, const QByteArray &bytes,
                  QString *why = nullptr, bool *diskFull = nullptr);
// The same, whole or not at all, but left to the system to put on the disk: for a file whose
// loss at a power cut is as safe as its being there.
bool writeWhole(const HeldFolder &folder, QByteArrayView name, const QByteArray &bytes,
                QString *why = nullptr, bool *diskFull = nullptr);
// The regular file `name` whole (no link followed) when it holds at most `limit` bytes; else
// nothing, with *tooLarge set when it is larger.
std::optional<QByteArray> readWhole(const HeldFolder &folder, QByteArrayView name, qint64 limit,
                                    bool *tooLarge = nullptr);

// Copies a folder's content into another, replacing files of the same name. Links to folders are
// left out (they could lead in a circle); links to files are copied as files.
struct TreeCopy
{
    QStringList *failures = nullptr;
    bool ok = true;
    bool diskFull = false;
    bool link = false; // hard links where the file system allows, else copies

    void fail(const QString &line);
    void run(const HeldFolder &from, const HeldFolder &to) { run(from, to, 0); }

private:
    void run(const HeldFolder &from, const HeldFolder &to, int depth);
};

namespace testing {
// Every folder sync fails with `error` (EIO ...); 0 clears.
void failFolderSync(int error);
} // namespace testing

} // namespace platform::safefile
