#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// The picture lists of a backup set as they are stored: one reader and one writer for a copy's
// list, the record of what the set's folders hold and the record of a placing in progress. How a
// set uses them is in backupset.h.
//
//   zevra picture list 1
//   copy <the copy's file name, percent-encoded>        (optional)
//   fingerprint <size in hex>:<sha-256 of its first pages> (optional)
//   legacy                                               (optional)
//   <16 hex id> <size> <source identity or -> <path, percent-encoded>   (one a file)
//
// Every line ends in a line feed. A list comes from outside (a stick handed over, a shared
// drive), so it is read strictly: exactly this form, every field in its form, every path a plain
// relative name under images/ or telecon/, no path or id twice. Any other byte refuses the whole
// list, and the refusal says where and why.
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
// The largest size a list may give a file: far beyond any picture, and small enough that the
// sizes of every file of the largest list add up without overflow.
inline constexpr qint64 MaxItemBytes = qint64(1) << 40;

// Why a list was refused: its line (1 for the first, 0 for the list as a whole) and what was
// wrong there.
struct ListFault
{
    qsizetype line = 0;
    QString what;
    // "line 7: the size is not a whole number of bytes", for messages and the log.
    QString text() const;
};

// Reads a list; nothing when any part of it is not exactly as serialiseList() writes it, with
// `fault` saying why. With `headerOnly`, the lines before the files, from the start of a list.
std::optional<CopyList> parseList(QByteArrayView bytes, bool headerOnly = false,
                                  ListFault *fault = nullptr);
QByteArray serialiseList(const CopyList &list);

// A path a set may hold: plain names joined by '/' under images/ or telecon/, within the file
// system's limits.
bool isSetPath(QByteArrayView path);
// A set path's folder ("images/old scans") and name ("3.bmp").
std::pair<QByteArrayView, QByteArrayView> splitSetPath(QByteArrayView path);

// A version's id as lists and kept/ write it (16 lower-case hex digits), and back; 0, which no
// version has, for anything else.
QByteArray idText(quint64 id);
quint64 idOf(QByteArrayView text);

} // namespace backup
