#include "services/passwordhash.h"

#include <QByteArray>
#include <sodium.h>

namespace passwordhash {
namespace {
bool ready()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}
} // namespace

bool isHashed(const QString &stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

QString hash(const QString &password)
{
    if (!ready())
        return QString();
    QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, clear.constData(), quint64(clear.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    wipe(clear);
    if (rc != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &typed)
{
    if (!isHashed(stored))
        return !stored.isNull() && stored == typed;
    if (!ready())
        return false;
    QByteArray clear = typed.toUtf8();
    const QByteArray h = stored.toLatin1();
    const bool ok = crypto_pwhash_str_verify(h.constData(), clear.constData(),
                                             quint64(clear.size())) == 0;
    wipe(clear);
    return ok;
}

void wipe(QString &text)
{
    text.fill(QChar(u'\0'));
    text.clear();
}

} // namespace passwordhash
