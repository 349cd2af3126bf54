#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

// File steps that leave either the old file or the new one, never half of either: written beside
// the final name under a short name of fixed length, put in place by a rename that replaces a link
// of that name rather than following it, and made durable with the folder that holds the entry.
// Backup, restore and the picture writers share them.
namespace platform::safefile {

// Patient data are for the program's user only.
constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;

// True when something (a link included, whatever it points to) has that name.
bool exists(const QString &path);
// Replaces `to` by `from` in one step, so readers see the old entry or the new one.
bool replace(const QString &from, const QString &to, QString *error = nullptr);
// Makes renames and new entries in the folder durable. False, with the system's words in `error`
// (and in the log), when the disk did not confirm them.
bool syncFolder(const QString &path, QString *error = nullptr);

// Whatever is being written carries this in its name until it is complete.
extern const QString PartSuffix;
// The name a file is written under beside its final name: short and of one length, so a final
// name of the file system's longest still has one.
QString stagingName();
// True for a name stagingName() makes.
bool isStagingName(const QString &name);
// Removes the staged files of one folder that no writer holds: what a writer killed before its
// rename left. A writer of a file on its own (PendingFile) holds its staged file locked until the
// rename, in any copy of the program on any computer sharing the folder; a file is removed only
// while the sweep holds its lock.
void removeLeftovers(const QString &folder);

// A file written beside its final name and put in place by commit(). Dropping it uncommitted
// removes what was written and leaves the final name as it was.
class PendingFile
{
public:
    enum class Sync {
        None, // the caller flushes the file system before the copies count
        Data, // the content reaches the disk before the rename, the rename with its folder
        All,  // the same, and the file's attributes too
    };
    explicit PendingFile(const QString &finalPath, Sync sync = Sync::Data);
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Creates the file for the owner alone. A file written on its own (Data, All: a picture saved)
    // is locked until it is renamed or removed, so removeLeftovers passes it by; the many copies
    // of a backup or a restore (None) go into folders nobody sweeps, without a lock each. False
    // with error() set when it cannot.
    bool open();
    QFile &file() { return m_file; }
    // Writes out what is buffered and, as the Sync asks, puts it on the disk; commit() does it
    // when the caller has not. False with error() set on a failure, which removes the file.
    bool finish();
    // Closes and renames over the final name. False with error() set on a failure, which removes
    // the written file.
    bool commit();
    QString error() const { return m_error; }
    // The errno of the last failure (0 when the system gave none).
    int errorNumber() const { return m_errno; }

private:
    bool failed(const QString &why, int number);
    QString m_final;
    Sync m_sync;
    QFile m_file;
    QString m_error;
    int m_errno = 0;
    bool m_open = false;
    bool m_finished = false;
};

// Which file a path or an open file is, in which version: device, inode, size and the times of
// its last change. The change time cannot be set back by any program, so a file replaced or
// written since has another identity. Empty when it cannot be read.
QByteArray identity(int fd);
QByteArray identity(const QString &path);

struct CopyResult
{
    QString why; // empty when the copy worked
    bool diskFull = false;
    QByteArray source; // the identity of the file copied
};
// True when the two open files (read from their starts) hold exactly the same bytes.
bool sameContent(QFile &a, QFile &b);
// Copies what is left of `in` to `out`; the bytes written, with `error` set on a failure.
qint64 copyContent(QFile &in, QFile &out, QString *error);

// The entries of one folder in name order, read whole before anything is written (so a copy into
// the folder never copies itself); `error` names why the folder cannot be listed.
struct Entry
{
    enum class Kind { Folder, File, Other };
    QString path;
    QString name;
    Kind kind;
};
std::vector<Entry> listFolder(const QString &dir, QString *error);

// open(2) with the test seam below: -1 with errno set on a failure.
int openFile(const QString &path, int flags, int mode = 0);
namespace testing {
// Opening `path` through openFile() fails with `error` (EROFS, EPERM ...); 0 clears.
void failOpen(const QString &path, int error);
} // namespace testing

} // namespace platform::safefile
