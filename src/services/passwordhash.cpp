#include "services/passwordhash.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <sodium.h>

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

bool isUsableHash(const QString &stored)
{
    // What crypto_pwhash_str writes: version, memory in KiB, passes, lanes, then a 16-byte salt
    // and a 32-byte hash in unpadded base64.
    static const QRegularExpression form(
        QStringLiteral(
            "^\\$argon2id\\$v=%1\\$m=%2,t=%3,p=1\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$")
            .arg(HashVersion)
            .arg(quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE) / 1024)
            .arg(quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE)));
    return form.match(stored).hasMatch();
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

} // namespace passwordhash
