#include "reference/icdbook.h"

#include "services/runtimeerror.h"

#include <QFile>
#include <QStringDecoder>

namespace icdbook {

QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (bytes.contains('\r'))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(err::FileAccess, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RuntimeError(err::FileAccess, file.errorString());
    return decode(bytes);
}

QString fold(QString text)
{
    // Folding in place spares the megabytes of a second buffer when the caller gives its text up.
    auto *c = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i];
        // The books are nearly all ASCII: lowering it directly is ten times quicker than the
        // general folding.
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z')
                c[i] = char16_t(u + 32);
        } else {
            c[i] = char16_t(QChar::toCaseFolded(char32_t(u)));
        }
    }
    return text;
}

qsizetype findNext(QStringView folded, QStringView needle, qsizetype from)
{
    if (needle.isEmpty())
        return -1;
    const qsizetype at = folded.indexOf(needle, qBound(qsizetype(0), from, folded.size()));
    if (at >= 0)
        return at;
    return from > 0 ? folded.indexOf(needle, 0) : -1;
}

} // namespace icdbook
