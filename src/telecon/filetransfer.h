#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// The file-transfer wire and its rules, without widgets: one file per TCP connection, the size in
// decimal digits and ",", the name and ":", then exactly that many bytes.
namespace filetransfer {

constexpr int DefaultPort = 8866;
// The size is announced as a signed 32-bit length.
constexpr qint64 MaxFileSize = 2147483647;
// A header that has not ended within this many bytes is refused.
constexpr int HeaderLimit = 4096;
// Longest file name the receiver stores, in bytes as the file system sees it.
constexpr int MaxNameBytes = 255;

// The number at the start of a box's text: leading blanks skipped, read while the characters can
// continue a number, 0 when there is none, rounded to a whole number with halves to the even one.
double numberFromText(const QString &text);
// The same number as the box shows it after leaving it.
QString numberText(const QString &text);
// A port both windows can use; the receiver also takes 0 (the system chooses).
bool isPort(double number, bool zeroAllowed);

// The receiver's rule for a file name, as one function for both ends: the name made safe to
// keep. Control characters, separators and ":" become "_"; an empty name, "." and ".." and the
// receiver's own partial-file names get a "_" in front; a name too long for the file system is
// shortened before its extension. The sender sends what this gives; the receiver refuses every
// name that this would change.
QString safeFileName(const QString &name);
// The name the sender announces, and the receiver keeps: what follows the last "/" or "\", as
// it reads in Windows-1252, made safe.
QString sentName(const QString &path);

// The receiver's partial files in telecon: ".zevra-", 16 lower-case hexadecimal digits, ".part".
QString partialFileName(quint64 number);
bool isPartialFileName(const QString &name);
// Removes what killed transfers left in the folder: regular files named as partial files,
// never through a link and never one that a running transfer (of any copy of the program)
// still writes. Returns how many went.
int removeLeftoverParts(const QString &folder);
// A running transfer holds its partial file so; the lock goes with the process.
bool lockPartialFile(int fd);

// Size and name part of the stream, in Windows-1252.
QByteArray header(qint64 size, const QString &path);

struct Header
{
    enum Status { NeedMore, Ready, BadHeader, BadName };
    Status status = NeedMore;
    qint64 size = 0;
    QString name;         // reduced to its last component
    qsizetype length = 0; // bytes the header takes, ":" included
};
// Reads the header from the bytes gathered since the connection's first byte.
Header parseHeader(QByteArrayView gathered);

// "name (2).ext" for n = 2, the stem shortened so that it fits in MaxNameBytes; n = 1 gives
// the name itself.
QString numberedName(const QString &name, int n);

enum class RenameResult { Done, Taken, Failed };
// Renames a file without ever replacing one: a taken name is reported, never overwritten.
RenameResult renameNoReplace(const QString &from, const QString &to);

// Progress texts: the sender's "45.23% Done", the receiver's "45.67 %".
QString doneText(qint64 position, qint64 length);
QString receivedText(qint64 received, qint64 size);
// The sender's speed line. remaining is what is still to be read; with no file open every
// figure is 0.
QString speedText(qint64 position, qint64 moved, qint64 remaining, bool fileOpen);

// "Conn Stat." texts.
QString stateText(QAbstractSocket::SocketState state);
// The second line of "Unable to listen on port N.".
QString listenFailure(QAbstractSocket::SocketError error, const QString &errorString);

// Where a file window of `size` opens in `area`: a spot that covers none of `taken` (the room
// and the other file window), the nearest to `corner` (the room's top right) of those beside
// them. When there is none, the spot that covers the least, each rect counted by its area times
// its weight; where rects overlap their weights add (the room's controls weigh far more than the
// room around them). A window that fits in the area stays wholly inside it, its own title and
// controls in view, even where the room was dragged so that it must cover some of the room.
struct Taken
{
    QRect rect;
    int weight = 1;
};
QPoint windowSpot(const QRect &area, const QSize &size, const QList<Taken> &taken,
                  const QPoint &corner);

} // namespace filetransfer
