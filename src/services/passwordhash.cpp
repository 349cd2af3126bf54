#include "services/passwordhash.h"

#include "platform/worker.h"

#include <QLineEdit>
#include <sodium.h>

#include <optional>

namespace passwordhash {
namespace {
// The version field crypto_pwhash_str writes (0x13).
constexpr int HashVersion = 19;
bool ready()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

Secret::~Secret()
{
    wipe();
}

Secret::Secret(Secret &&other) noexcept : m_bytes(std::move(other.m_bytes)) {}

Secret &Secret::operator=(Secret &&other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
    }
    return *this;
}

void Secret::wipe()
{
    // Through the shared buffer itself: detaching first would wipe a fresh copy only.
    if (!m_bytes.isEmpty())
        sodium_memzero(const_cast<char *>(m_bytes.constData()), size_t(m_bytes.size()));
    m_bytes.clear();
}

Secret Secret::take(QLineEdit *box)
{
    Secret s(box->text().toUtf8());
    box->clear();
    return s;
}

Secret Secret::fromText(const QString &text)
{
    return Secret(text.toUtf8());
}

int Secret::length() const
{
    // Code points: every byte that does not continue a UTF-8 sequence starts one.
    int n = 0;
    for (const char c : m_bytes)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

bool Secret::operator==(const Secret &other) const
{
    return m_bytes.size() == other.m_bytes.size() &&
           sodium_memcmp(m_bytes.constData(), other.m_bytes.constData(), size_t(m_bytes.size())) ==
               0;
}

bool isHashed(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

namespace {
// Bounds of a stored hash the check may run: enough memory and passes that it is a real slow
// hash, not so many that the log-in takes minutes or more memory than a clinic computer has.
constexpr quint64 MinMemoryKiB = 8 * 1024;
constexpr quint64 MaxMemoryKiB = 1024 * 1024;
constexpr quint64 MinPasses = 1;
constexpr quint64 MaxPasses = 10;

// A decimal number as the encoder writes it: digits only, no leading zero, within max.
bool readNumber(QStringView text, quint64 max, quint64 *value)
{
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.front() == u'0'))
        return false;
    quint64 n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + quint64(c.unicode() - u'0');
    }
    *value = n;
    return n <= max;
}

// Unpadded base64 of exactly `bytes` bytes, in the one spelling that decodes to them: the bits
// past the last byte are zero.
bool isCanonicalBase64(QStringView text, int bytes)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    if (text.size() != (bytes * 4 + 2) / 3)
        return false;
    int last = 0;
    for (const QChar c : text) {
        last = int(alphabet.indexOf(c));
        if (last < 0)
            return false;
    }
    const int spareBits = int(text.size()) * 6 - bytes * 8;
    return (last & ((1 << spareBits) - 1)) == 0;
}

struct Parameters
{
    quint64 memoryKiB = 0;
    quint64 passes = 0;
};

// The parameters of a hash in the form crypto_pwhash_str writes, matched to its very end:
// $argon2id$v=19$m=<KiB>,t=<passes>,p=1$<16-byte salt>$<32-byte hash>.
std::optional<Parameters> parse(const QString &stored)
{
    const QList<QStringView> parts = QStringView(stored).split(u'$');
    if (parts.size() != 6 || !parts[0].isEmpty() || parts[1] != u"argon2id" ||
        parts[2] != QStringLiteral("v=%1").arg(HashVersion))
        return std::nullopt;
    const QList<QStringView> costs = parts[3].split(u',');
    if (costs.size() != 3 || !costs[0].startsWith(u"m=") || !costs[1].startsWith(u"t=") ||
        costs[2] != u"p=1")
        return std::nullopt;
    Parameters p;
    if (!readNumber(costs[0].mid(2), MaxMemoryKiB, &p.memoryKiB) || p.memoryKiB < MinMemoryKiB ||
        !readNumber(costs[1].mid(2), MaxPasses, &p.passes) || p.passes < MinPasses)
        return std::nullopt;
    if (!isCanonicalBase64(parts[4], 16) || !isCanonicalBase64(parts[5], 32))
        return std::nullopt;
    return p;
}
} // namespace

bool isUsableHash(const QString &stored)
{
    return parse(stored).has_value();
}

bool needsRehash(const QString &stored)
{
    const std::optional<Parameters> p = parse(stored);
    return p && (p->memoryKiB != quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE) / 1024 ||
                 p->passes != quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE));
}

bool isDamaged(const QString &stored)
{
    return isHashed(stored) && !isUsableHash(stored);
}

QString hash(const Secret &password)
{
    if (!ready())
        return QString();
    char out[crypto_pwhash_STRBYTES];
    const QByteArray &clear = password.utf8();
    if (crypto_pwhash_str(out, clear.constData(), quint64(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(out);
}

QString hash(const QString &password)
{
    return hash(Secret::fromText(password));
}

bool verify(const QString &stored, const Secret &typed)
{
    if (!isHashed(stored))
        return !stored.isNull() && Secret::fromText(stored) == typed;
    if (!ready() || !isUsableHash(stored))
        return false;
    const QByteArray h = stored.toLatin1();
    const QByteArray &clear = typed.utf8();
    return crypto_pwhash_str_verify(h.constData(), clear.constData(), quint64(clear.size())) == 0;
}

bool verify(const QString &stored, const QString &typed)
{
    return verify(stored, Secret::fromText(typed));
}

Checked checkAnswering(const QString &stored, Secret typed, bool rehash)
{
    Checked out;
    // Nothing to show: the caller's window says that it checks.
    platform::runAndWait(QString(), [&out, &stored, &typed, rehash](platform::Progress &) {
        out.match = verify(stored, typed);
        if (out.match && rehash)
            out.rehashed = hash(typed);
    });
    typed.wipe();
    return out;
}

} // namespace passwordhash
