#include "telecon/filetransfer.h"

#include "platform/windows1252.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdio> // renameat2
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filetransfer {
namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Blanks, then digits only; a partial text (no "," yet) needs no digit so far.
bool sizeTextValid(QByteArrayView text, bool complete, qint64 *value)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    qint64 v = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
        digits = true;
        v = v * 10 + (text[i] - '0');
        if (v > MaxFileSize)
            return false;
    }
    if (value)
        *value = v;
    return digits || !complete;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

const QLatin1String PartPrefix(".zevra-");
const QLatin1String PartSuffix(".part");
constexpr int PartDigits = 16;

// The stem cut, between characters, until stem and tail fit in MaxNameBytes as the file system
// stores them.
QString fitted(QString stem, const QString &tail)
{
    const qsizetype room = MaxNameBytes - QFile::encodeName(tail).size();
    while (!stem.isEmpty() && QFile::encodeName(stem).size() > room) {
        // Most of the excess goes at once; a pair of surrogates goes together.
        const qsizetype excess = QFile::encodeName(stem).size() - room;
        qsizetype cut = qMax<qsizetype>(1, excess / 4);
        if (stem.size() > cut && stem.at(stem.size() - cut).isLowSurrogate())
            ++cut;
        stem.chop(qMin(cut, stem.size()));
    }
    return stem + tail;
}

// The name shortened to MaxNameBytes as the file system stores it, keeping a short extension.
QString shortened(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    return fitted(name.left(name.size() - extension.size()), extension);
}
} // namespace

double numberFromText(const QString &text)
{
    const QByteArray s = text.toLatin1();
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    const qsizetype start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // An exponent counts only when a digit follows it.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    const double v = s.mid(start, i - start).toDouble(); // C notation, whatever the locale
    if (!std::isfinite(v))
        return v;
    return std::nearbyint(v); // the default rounding mode takes halves to the even number
}

QString numberText(const QString &text)
{
    const double v = numberFromText(text);
    return v == 0 ? QStringLiteral("0") : QString::number(v, 'f', 0);
}

bool isPort(double number, bool zeroAllowed)
{
    return number <= 65535 && (number >= 1 || (zeroAllowed && number == 0));
}

QString safeFileName(const QString &given)
{
    QString name = given;
    for (QChar &c : name) {
        // ":" would end the name on the wire; a Linux name may hold one.
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') ||
            c == QLatin1Char('\\') || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        isPartialFileName(name))
        name.prepend(QLatin1Char('_'));
    if (QFile::encodeName(name).size() > MaxNameBytes)
        name = shortened(name);
    return name;
}

QString sentName(const QString &path)
{
    const qsizetype cut =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // As the receiver will read it: characters the code page lacks become "?".
    return safeFileName(platform::fromWindows1252(platform::toWindows1252(path.mid(cut + 1))));
}

QByteArray header(qint64 size, const QString &path)
{
    return QByteArray::number(size) + ',' + platform::toWindows1252(sentName(path)) + ':';
}

QString partialFileName(quint64 number)
{
    return QStringLiteral(".zevra-%1.part").arg(number, PartDigits, 16, QLatin1Char('0'));
}

bool isPartialFileName(const QString &name)
{
    if (name.size() != PartPrefix.size() + PartDigits + PartSuffix.size() ||
        !name.startsWith(PartPrefix) || !name.endsWith(PartSuffix))
        return false;
    for (qsizetype i = PartPrefix.size(); i < PartPrefix.size() + PartDigits; ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

bool lockPartialFile(int fd)
{
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

int removeLeftoverParts(const QString &folder)
{
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!isPartialFileName(name))
            continue;
        const QByteArray n = QFile::encodeName(name);
        struct stat seen = {};
        if (::fstatat(dir, n.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode))
            continue;
        const int fd = ::openat(dir, n.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened = {};
        // Only the file looked at, and only when no transfer holds it.
        if (::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev &&
            opened.st_ino == seen.st_ino && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now = {};
            if (::fstatat(dir, n.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
                ::unlinkat(dir, n.constData(), 0) == 0)
                ++removed;
        }
        ::close(fd);
    }
    ::close(dir);
    return removed;
}

Header parseHeader(QByteArrayView gathered)
{
    Header h;
    const qsizetype comma = gathered.indexOf(',');
    if (comma < 0) {
        // A ":" or any other text before the first "," fails at once.
        if (!sizeTextValid(gathered, false, nullptr) || gathered.size() >= HeaderLimit)
            h.status = Header::BadHeader;
        return h;
    }
    if (!sizeTextValid(gathered.first(comma), true, &h.size)) {
        h.status = Header::BadHeader;
        return h;
    }
    const qsizetype colon = gathered.indexOf(':', comma + 1);
    if (colon < 0 || colon >= HeaderLimit) {
        if (gathered.size() >= HeaderLimit || colon >= HeaderLimit)
            h.status = Header::BadHeader;
        return h;
    }
    const QString sent = platform::fromWindows1252(gathered.sliced(comma + 1, colon - comma - 1));
    const qsizetype cut =
        qMax(sent.lastIndexOf(QLatin1Char('/')), sent.lastIndexOf(QLatin1Char('\\')));
    h.name = sent.mid(cut + 1);
    h.length = colon + 1;
    h.status = Header::Ready;
    // The sender makes its names safe by the same rule; any other name is refused.
    if (safeFileName(h.name) != h.name)
        h.status = Header::BadName;
    return h;
}

QString numberedName(const QString &name, int n)
{
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString tag = QStringLiteral(" (%1)").arg(n);
    // The stem gives way so that the numbered name fits as the name did; an extension too long
    // to leave a stem goes with it.
    if (dot > 0) {
        const QString tail = tag + name.mid(dot);
        const QString numbered = fitted(name.left(dot), tail);
        if (numbered.size() > tail.size())
            return numbered;
    }
    // No extension, or a name that only starts with a dot.
    return fitted(name, tag);
}

RenameResult renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return RenameResult::Done;
    if (errno == EEXIST)
        return RenameResult::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return RenameResult::Failed;
    // A file system without the flag: a hard link never replaces either.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return RenameResult::Done;
    }
    return errno == EEXIST ? RenameResult::Taken : RenameResult::Failed;
}

QString doneText(qint64 position, qint64 length)
{
    const double percent = length > 0 ? 100.0 * double(position) / double(length) : 100.0;
    return QLocale().toString(percent, 'f', 2) + QStringLiteral("% Done");
}

QString receivedText(qint64 received, qint64 size)
{
    const double percent = size > 0 ? 100.0 * double(received) / double(size) : 100.0;
    return QLocale().toString(percent, 'f', 2) + QStringLiteral(" %");
}

QString speedText(qint64 position, qint64 moved, qint64 remaining, bool fileOpen)
{
    if (!fileOpen)
        position = moved = remaining = 0;
    const QLocale grouped;
    QLocale plain = grouped;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    QString left;
    if (fileOpen && moved <= 0) {
        left = QStringLiteral("--:--:--"); // nothing moved: no estimate
    } else {
        const qint64 t = moved > 0 ? qint64(std::nearbyint(double(remaining) / double(moved))) : 0;
        left = twoDigits(t / 3600) + QLatin1Char(':') + twoDigits((t / 60) % 60) +
               QLatin1Char(':') + twoDigits(t % 60);
    }
    return grouped.toString(double(position) / 1024.0, 'f', 2) + QStringLiteral(" KBytes Sent, ") +
           plain.toString(double(moved) / 1024.0, 'f', 2) + QStringLiteral(" Kb/Sec, ") +
           QStringLiteral("Time left: ") + left;
}

QString stateText(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        return QStringLiteral("Closed");
    case QAbstractSocket::BoundState:
        return QStringLiteral("Open");
    case QAbstractSocket::ListeningState:
        return QStringLiteral("Listening");
    case QAbstractSocket::HostLookupState:
        return QStringLiteral("Resolving host");
    case QAbstractSocket::ConnectingState:
        return QStringLiteral("Connecting");
    case QAbstractSocket::ConnectedState:
        return QStringLiteral("Connected");
    case QAbstractSocket::ClosingState:
        return QStringLiteral("Server is disconnecting");
    }
    return QStringLiteral("Error");
}

QString listenFailure(QAbstractSocket::SocketError error, const QString &errorString)
{
    switch (error) {
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Ports below 1024 need administrator rights on this computer. Choose "
                              "a port of 1024 or above; senders must use the same port.");
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("Another program is using this port.");
    default:
        return errorString;
    }
}

QPoint windowSpot(const QRect &area, const QSize &size, const QList<Taken> &taken,
                  const QPoint &corner)
{
    // The window stays inside the area, its title and every control in view, however far the
    // room was dragged: where nothing inside leaves what is taken clear, it covers the least.
    constexpr int OutsideWeight = 8;
    // Candidates: against the area's edges, and against each side of what is taken.
    QList<int> xs{corner.x(), area.left(), area.right() - size.width() + 1};
    QList<int> ys{corner.y(), area.top(), area.bottom() - size.height() + 1};
    for (const Taken &t : taken) {
        const QRect &r = t.rect;
        xs << r.left() << r.right() + 1 << r.left() - size.width() << r.right() - size.width() + 1;
        ys << r.top() << r.bottom() + 1 << r.top() - size.height()
           << r.bottom() - size.height() + 1;
    }
    const auto covered = [&](const QRect &spot) {
        const QRect seen = spot.intersected(area);
        qint64 sum = qint64(OutsideWeight) *
                     (qint64(spot.width()) * spot.height() - qint64(seen.width()) * seen.height());
        for (const Taken &t : taken) {
            const QRect both = spot.intersected(t.rect);
            sum += qint64(t.weight) * both.width() * both.height();
        }
        return sum;
    };
    const auto distance = [&](const QPoint &p) {
        const qint64 dx = p.x() - corner.x(), dy = p.y() - corner.y();
        return dx * dx + dy * dy;
    };
    // The area's top left wins when the window is larger than the area.
    const auto inside = [&](int x, int y) {
        return QPoint(qMax(area.left(), qMin(x, area.right() - size.width() + 1)),
                      qMax(area.top(), qMin(y, area.bottom() - size.height() + 1)));
    };
    QPoint best = inside(corner.x(), corner.y());
    qint64 bestCovered = covered(QRect(best, size)), bestDistance = distance(best);
    for (int x : std::as_const(xs)) {
        for (int y : std::as_const(ys)) {
            const QPoint p = inside(x, y);
            const qint64 c = covered(QRect(p, size)), d = distance(p);
            if (c < bestCovered || (c == bestCovered && d < bestDistance)) {
                best = p;
                bestCovered = c;
                bestDistance = d;
            }
        }
    }
    return best;
}

} // namespace filetransfer
