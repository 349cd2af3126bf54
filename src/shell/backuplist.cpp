/*
 * Reads and writes a copy's picture list. serialiseList writes the header, the optional copy,
 * fingerprint and legacy lines, then one line per file. parseList walks the bytes line by line
 * with a stage that only moves forward, and hands each file line to parseItem, which splits four
 * fields and checks each one. percentDecoded accepts only the spelling toPercentEncoding()
 * produces, so each byte of a name has one form. isSetPath checks the paths of both files and
 * lists.
 */
#include "shell/backuplist.h"

#include "platform/heldfolder.h"

#include <QSet>

namespace backup {
namespace {

namespace sf = platform::safefile;

// The first line must equal this exactly, with nothing after it but the line feed.
const QByteArray Header = QByteArrayLiteral("zevra picture list 1");
const QByteArray DataFolderNames[] = {QByteArrayLiteral("images"), QByteArrayLiteral("telecon")};

// What a path in a set may be: the system's longest path, a folder depth no clinic reaches.
constexpr qsizetype MaxPathBytes = 4096;
// isSetPath counts the folder names and the file name together against this.
constexpr int MaxPathParts = 32;
constexpr qsizetype MaxSourceBytes = 160;

// Upper-case digits are refused, so the form idText writes is the only one accepted; an empty view
// is refused too.
bool isLowerHex(QByteArrayView s)
{
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return !s.isEmpty();
}

// The bytes toPercentEncoding() leaves as they are by default; every other byte must arrive as
// %XX.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Only upper-case hex digits, as toPercentEncoding() writes them; -1 tells the caller to refuse.
int upperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly as QByteArray::toPercentEncoding() writes it, and nothing else: each byte one way only.
std::optional<QByteArray> percentDecoded(QByteArrayView field, qsizetype maxBytes)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (isUnreserved(c)) {
            out += c;
        } else if (c == '%' && i + 2 < field.size()) {
            const int hi = upperHexValue(field[i + 1]), lo = upperHexValue(field[i + 2]);
            // An escape of an unreserved byte, such as "%41" for 'A', is refused because the
            // writer would have written 'A' itself.
            if (hi < 0 || lo < 0 || isUnreserved(char(hi * 16 + lo)))
                return std::nullopt;
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            return std::nullopt;
        }
        // The bound is checked after each decoded byte, so an oversized field is given up early
        // instead of decoded whole.
        if (out.size() > maxBytes)
            return std::nullopt;
    }
    return out;
}

// "<16 hex> <size> <source or -> <path>", each field in its form; otherwise what is wrong.
std::optional<SetItem> parseItem(QByteArrayView line, QString *why)
{
    const auto refused = [why](const char *text) {
        *why = QString::fromLatin1(text);
        return std::nullopt;
    };
    QByteArrayView fields[4];
    qsizetype at = 0;
    // The fourth field runs to the line's end. A space inside the path cannot belong there, since
    // the writer encodes it as %20, so percentDecoded refuses it.
    for (int i = 0; i < 4; ++i) {
        const qsizetype end = i == 3 ? line.size() : line.indexOf(' ', at);
        if (end < 0)
            return refused("a file's line has fewer than four fields");
        fields[i] = line.sliced(at, end - at);
        at = end + 1;
        // Two spaces in a row, or a trailing space, leave an empty field.
        if (fields[i].isEmpty())
            return refused("a file's line has an empty field");
    }
    SetItem item;
    item.id = idOf(fields[0]);
    // idOf gives 0 for any malformed text, and an id of 0 is refused as well.
    if (item.id == 0)
        return refused("the version is not 16 lower-case hex digits other than 0");
    const QByteArrayView size = fields[1];
    for (const char c : size)
        if (c < '0' || c > '9')
            return refused("the size is not a whole number of bytes");
    // "0" alone is allowed, but "012" is refused, so each size has one spelling.
    if (size.size() > 1 && size[0] == '0')
        return refused("the size starts with 0");
    bool ok = false;
    // More than 15 digits are not converted and ok stays false. Fifteen digits stay below 10^15,
    // which fits in a qint64.
    item.size = size.size() <= 15 ? size.toLongLong(&ok) : -1;
    if (!ok || item.size > MaxItemBytes)
        return refused("the size is larger than any picture (1 TiB)");
    // "-" stands for no known source and leaves item.source empty.
    if (fields[2] != "-") {
        if (fields[2].size() > MaxSourceBytes)
            return refused("the source is longer than a file's identity");
        for (const char c : fields[2])
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.' ||
                  c == '-'))
                return refused("the source is not a file's identity");
        item.source = fields[2].toByteArray();
    }
    std::optional<QByteArray> path = percentDecoded(fields[3], MaxPathBytes);
    if (!path)
        return refused("the path is not percent-encoded as the program writes it");
    if (!isSetPath(*path))
        return refused("the path is not a plain name under images/ or telecon/");
    item.path = std::move(*path);
    return item;
}

} // namespace

QString ListFault::text() const
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
}

QByteArray idText(quint64 id)
{
    // For example, 255 gives "00000000000000ff".
    return QByteArray::number(id, 16).rightJustified(16, '0');
}

quint64 idOf(QByteArrayView text)
{
    // For example, "00000000000000FF" gives 0 because of its upper-case letters.
    return text.size() == 16 && isLowerHex(text) ? text.toULongLong(nullptr, 16) : 0;
}

std::pair<QByteArrayView, QByteArrayView> splitSetPath(QByteArrayView path)
{
    // With no slash, slash is -1: the folder is empty and the name is the whole path. "images/old
    // scans/3.bmp" splits into "images/old scans" and "3.bmp".
    const qsizetype slash = path.lastIndexOf('/');
    return {path.first(qMax<qsizetype>(slash, 0)), path.sliced(slash + 1)};
}

bool isSetPath(QByteArrayView path)
{
    if (path.isEmpty() || path.size() > MaxPathBytes)
        return false;
    int parts = 0;
    // The loop also runs at path.size(), so a trailing '/' hands an empty last part to
    // isPlainName.
    for (qsizetype at = 0; at <= path.size();) {
        qsizetype end = path.indexOf('/', at);
        if (end < 0)
            end = path.size();
        const QByteArrayView part = path.sliced(at, end - at);
        if (!sf::isPlainName(part) || ++parts > MaxPathParts)
            return false;
        if (parts == 1 && part != DataFolderNames[0] && part != DataFolderNames[1])
            return false;
        at = end + 1;
    }
    // A data folder alone, such as "images", is not a file path.
    return parts >= 2;
}

QByteArray serialiseList(const CopyList &list)
{
    // Lines go out in the order parseList's stages require. An empty copy name or fingerprint
    // leaves its line out.
    QByteArray out = Header + '\n';
    if (!list.copyName.isEmpty())
        out += "copy " + list.copyName.toPercentEncoding() + '\n';
    if (!list.fingerprint.isEmpty())
        out += "fingerprint " + list.fingerprint + '\n';
    if (list.legacy)
        out += "legacy\n";
    for (const SetItem &item : list.items)
        out += idText(item.id) + ' ' + QByteArray::number(item.size) + ' ' +
               (item.source.isEmpty() ? QByteArray("-") : item.source) + ' ' +
               item.path.toPercentEncoding() + '\n';
    return out;
}

std::optional<CopyList> parseList(QByteArrayView bytes, bool headerOnly, ListFault *fault)
{
    // refused reads this count, so a fault found before any line is read reports 0, meaning the
    // whole list.
    qsizetype lineNumber = 0;
    const auto refused = [&](const QString &what) {
        if (fault)
            *fault = ListFault{lineNumber, what};
        return std::nullopt;
    };
    // A list over the limit is refused before a byte of it is read.
    if (bytes.size() > MaxListBytes)
        return refused(QStringLiteral("it is larger than %1 MB").arg(MaxListBytes >> 20));
    CopyList list;
    QSet<quint64> ids;
    QByteArrayView rest = bytes;
    // The lines come in the order serialiseList() writes them, each at most once.
    enum Stage { Start, Copy, Fingerprint, Legacy, Items } stage = Start;
    QString why;
    while (!rest.isEmpty()) {
        ++lineNumber;
        const qsizetype end = rest.indexOf('\n');
        if (end < 0) { // a last line without its end: cut off, or not a list
            // A header-only read may be given just the start of a file, so a cut-off line after
            // the header ends the read instead of failing it.
            if (headerOnly && lineNumber > 1)
                return list;
            return refused(QStringLiteral("the line does not end (the list was cut off)"));
        }
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(end + 1);
        if (lineNumber == 1) {
            if (line != Header)
                return refused(QStringLiteral("it does not start as a picture list"));
        } else if (stage < Copy && line.startsWith("copy ")) {
            std::optional<QByteArray> name = percentDecoded(line.sliced(5), 255);
            if (!name || !sf::isPlainName(*name))
                return refused(QStringLiteral("the copy's name is not a plain file name"));
            list.copyName = std::move(*name);
            stage = Copy;
        } else if (stage < Fingerprint && line.startsWith("fingerprint ")) {
            const QByteArrayView print = line.sliced(12);
            const qsizetype colon = print.indexOf(':');
            // The size part holds 1 to 16 hex digits and the hash exactly 64.
            if (colon < 1 || colon > 16 || !isLowerHex(print.first(colon)) ||
                print.size() - colon - 1 != 64 || !isLowerHex(print.sliced(colon + 1)))
                return refused(QStringLiteral("the fingerprint is not a size and a SHA-256"));
            list.fingerprint = print.toByteArray();
            stage = Fingerprint;
        } else if (stage < Legacy && line == "legacy") {
            list.legacy = true;
            stage = Legacy;
        } else {
            // A header-only read stops at the first file line without checking it.
            if (headerOnly)
                return list;
            stage = Items;
            std::optional<SetItem> item = parseItem(line, &why);
            if (!item)
                return refused(why);
            // The count is checked before the insert, so exactly MaxListItems files are accepted.
            if (list.items.size() >= MaxListItems)
                return refused(QStringLiteral("it names more than %1 files").arg(MaxListItems));
            if (list.items.contains(item->path))
                return refused(QStringLiteral("the path is named twice"));
            if (ids.contains(item->id))
                return refused(QStringLiteral("the version is named twice"));
            ids.insert(item->id);
            list.items.insert(item->path, std::move(*item));
        }
    }
    if (lineNumber == 0)
        return refused(QStringLiteral("it is empty"));
    return list;
}

} // namespace backup
