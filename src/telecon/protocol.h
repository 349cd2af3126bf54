#pragma once

#include <QString>
#include <optional>

// The consultation room's line format: a tag up to its first "]", a body of 10-character number
// fields and free text, CR LF at the end. Rules only; the room acts on them.
namespace telecon {

// A number as a 10-character field: "0000000007", "-000000001".
QString sFormatSend(double value);
// The N-th 10-character field of a body (1-based), and the text from that field to the end.
QString sParam(const QString &body, int n);
QString sLongParam(const QString &body, int n);

struct TaggedLine
{
    QString tag;  // up to and including the first "]"; empty when there is none
    QString body; // the rest (the whole line when there is no "]")
};
TaggedLine splitTag(const QString &line);

// Number fields as the reader takes them; nothing when the field is missing, not a number or
// outside its range.
std::optional<qint16> indexField(const QString &body, int n);
// A count whose target fields all lie inside the body.
std::optional<qint16> countField(const QString &body, int n);
std::optional<double> coordinateField(const QString &body, int n);
std::optional<qint32> colourField(const QString &body, int n);

// Peer text as one line on screen: control characters become blanks.
QString shownText(const QString &peerText);
// Peer text as the room keeps and relays it: control and invisible format characters removed.
QString keptText(const QString &peerText);
// Two names a reader would take for one: case, and blanks around and between words, aside.
bool sameName(const QString &a, const QString &b);

// Bounds of what a peer may leave us holding.
constexpr qsizetype MaxUnfinishedLine = 1024 * 1024;
// Unsent bytes: for one member, and for the whole room, where what many members are sent is
// held once.
constexpr qint64 MaxUnsentPerPeer = 16 * 1024 * 1024;
constexpr qint64 RoomUnsentBudget = 32 * 1024 * 1024;
constexpr int MaxMembers = 256;
// Connections from one address, joined or not: generous for computers behind one router.
constexpr int MaxPerAddress = 64;
// What the system may hold unsent for one member's socket (it doubles the figure for its own
// bookkeeping): beyond it, what a member has yet to take waits in the room, within its budget.
constexpr int MemberSendBuffer = 64 * 1024;
// The host and its members: the most entries a member list holds, and so the most targets a
// private message can name.
constexpr int MaxListEntries = MaxMembers + 1;
// A name as the member list holds and sends it: as much as a list shows. The full name is in
// the host's status line when its member joins.
constexpr int MaxListedName = 128;
// What one pass of the event loop reads from one connection, so the window answers between
// passes however fast a peer sends.
constexpr qint64 ReadSlice = 256 * 1024;
// Back-pressure: while a member that keeps up has more than HighWater bytes unsent, the host
// stops reading from each member with more than HoldShare of its own among them, until that
// member is below LowWater.
constexpr qint64 HighWater = 1024 * 1024;
constexpr qint64 LowWater = 256 * 1024;
constexpr qint64 HoldShare = 256 * 1024;
// The room's own boxes stop here, so only a foreign peer sends more: a name, a message typed,
// and the text of a message line, which carries the sender's name ("*name*: text").
constexpr int MaxNameLength = 32767;
constexpr int MaxMessageLength = 32767;
constexpr int MaxMessageText = MaxNameLength + MaxMessageLength + 4;

} // namespace telecon
