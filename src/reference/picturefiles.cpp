/*
 * Picture files for the profiles, kept in the program's images folder. Stored paths are matched
 * back to a file there by their last name part. Reading tries the program's own bitmap reader
 * first, then any Qt format, and caps both at MaxPixels. Writing first checks that the name is
 * already safe. It then writes through a pending file that is flushed and only then renamed over
 * the target.
 */
#include "reference/picturefiles.h"

#include "platform/bitmaps.h"
#include "platform/program.h"
#include "platform/safefile.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace picturefiles {
namespace {
// Shared by both readers and by the allocation limit in read().
constexpr qint64 MaxPixels = 100'000'000;

[[noreturn]] void fail(const QString &what)
{
    throw RuntimeError(err::FileAccess, what);
}
} // namespace

QString imagesFolder()
{
    return platform::programPath(QStringLiteral("images"));
}

QString safeName(const QString &text, int maxBytes)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    // Each bad character is replaced one for one, so the length only changes at the byte cut.
    for (const QChar c : text) {
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f ||
                         c.category() == QChar::Other_Control || forbidden.contains(c);
        out.append(bad ? QLatin1Char('_') : c);
    }
    // Cut between letters, never inside one or a surrogate pair.
    return picturestore::cutToBytes(out, maxBytes);
}

QString physicianPhotoName(const QString &physicianName)
{
    // For example, "12 Main" becomes "physician_12 Main.bmp" and "LOGO" becomes
    // "physician_LOGO.bmp". The isEmpty test comes first, so front() is never called on an empty
    // string.
    QString base = safeName(physicianName);
    if (base.isEmpty() || base.front().isDigit() ||
        base.compare(QLatin1String("logo"), Qt::CaseInsensitive) == 0)
        base.prepend(QLatin1String("physician_"));
    return base + QLatin1String(".bmp");
}

QString logoName()
{
    return QStringLiteral("logo.bmp");
}

QString resolve(const QString &storedPath)
{
    if (storedPath.isEmpty())
        return QString();
    if (QFileInfo(storedPath).isFile())
        return storedPath;
    // A database moved from another folder or machine: the file of that name in images/.
    QString name = storedPath;
    // With neither separator, lastIndexOf gives -1 and cut + 1 is 0, so the whole name is kept.
    // "C:\old\images\dr.bmp" gives "dr.bmp".
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    // "." and ".." would name a folder, not a file inside images/.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString local = QDir(imagesFolder()).filePath(name);
    return QFileInfo(local).isFile() ? local : QString();
}

QImage read(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    // The photo and the logo Save writes are read whole, at once.
    QFile file(path);
    // When the file does not open, or readPlain gives nothing, the general reader below takes
    // over.
    if (file.open(QIODevice::ReadOnly))
        if (std::optional<QImage> plain = platform::bitmaps::readPlain(file, MaxPixels))
            return *plain;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The size comes from the header, before any decoding. An invalid size means it is unknown,
    // and the read goes ahead under the allocation limit.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPixels)
        return QImage();
    // 100 megapixels at four bytes each.
    QImageReader::setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024)) + 1);
    return reader.read();
}

QString writeBmp(const QImage &image, const QString &fileName)
{
    if (image.isNull())
        fail(QStringLiteral("no picture to write"));
    // The name must be its own safe form, so any character that safeName would replace rejects it
    // instead of being changed.
    if (fileName.isEmpty() || fileName.toUtf8().size() > picturestore::MaxNameBytes ||
        fileName != safeName(fileName, picturestore::MaxNameBytes) ||
        fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        fail(QStringLiteral("unsafe picture name"));
    QDir dir(imagesFolder());
    if (!platform::makePrivateFolder(dir.path()))
        fail(QStringLiteral("images folder cannot be made"));
    const QString target = dir.filePath(fileName);

    // The rename replaces a link of that name itself, never the file it points to.
    platform::safefile::PendingFile out(target, platform::safefile::PendingFile::Sync::Data);
    if (!out.open())
        fail(QStringLiteral("cannot write in the images folder"));
    // finish() must succeed before commit(). On any failure the old file keeps its place, because
    // no rename happened.
    if (!platform::bitmaps::write(image, out.file()) || !out.finish())
        fail(QStringLiteral("picture not written"));
    if (!out.commit())
        fail(QStringLiteral("picture not renamed"));
    return target;
}

} // namespace picturefiles
