/*
 * Keeps the program's picture files in an images folder beside the program, recomputing that path
 * from the program folder on each call. Names pass through safeName before they touch the disk,
 * and isInside and resolve apply the same rule to names they check. A save goes through Pending:
 * write() stages the image in a file that is on disk before the final name changes, and commit()
 * renames it over that name. Reading raises the image allocation limit first, and removal refuses
 * anything but a regular file directly inside the folder.
 */
#include "services/picturestore.h"

#include "platform/program.h"
#include "platform/safefile.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTextBoundaryFinder>

namespace picturestore {

namespace {
// Bounds characters; MaxNameBytes separately bounds the UTF-8 bytes, and safeName shortens when
// either is passed.
constexpr int MaxNameLength = 120;
// 100 megapixels at four bytes a pixel, with room to spare.
constexpr int AllocationLimitMb = 1024;

QString imagesPath()
{
    return QDir(platform::programFolder()).filePath(QStringLiteral("images"));
}

// canonicalFilePath resolves links and is empty while the folder is missing, so the cleaned
// absolute path stands in then.
QString canonicalFolder()
{
    const QString c = QFileInfo(imagesPath()).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(imagesPath()).absolutePath()) : c;
}

[[noreturn]] void fail(const QString &what)
{
    throw RuntimeError(err::FileAccess, what);
}
} // namespace

QString folder()
{
    const QString path = imagesPath();
    if (!platform::makePrivateFolder(path))
        fail(QStringLiteral("cannot create ") + path);
    return path;
}

// Replacement happens before the ".." loop and the trailing-dot trim, so for example "..." becomes
// "_..", then "__.", then "__".
QString safeName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool reserved = QStringLiteral("/\\<>:\"|?*").contains(c);
        out.append(reserved || c.unicode() < 0x20 || c.unicode() == 0x7f ? QLatin1Char('_') : c);
    }
    // ".." may not climb, and a name of dots alone names no file.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_."));
    if (out.size() > MaxNameLength || out.toUtf8().size() > MaxNameBytes) {
        // Keep the extension when shortening.
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        // An extension is kept only when the dot is not the first character and it has at most
        // eight characters, dot included: a 200-character "scan.jpeg" name keeps ".jpeg" and its
        // stem is cut to 115 characters and 250 bytes.
        const QString ext = dot > 0 && out.size() - dot <= 8 ? out.mid(dot) : QString();
        const QString stem = out.left(dot > 0 && !ext.isEmpty() ? dot : out.size());
        out = cutToBytes(stem.left(MaxNameLength - ext.size()),
                         MaxNameBytes - int(ext.toUtf8().size())) +
              ext;
    }
    // Runs after shortening, because a cut can end on a dot or a blank.
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    if (out.isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    return out;
}

QString cutToBytes(const QString &text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    // Sums the UTF-8 bytes of each grapheme cluster and stops before the one that would pass
    // maxBytes; an "e" with a combining accent takes 3 bytes, so maxBytes 2 keeps neither.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    int bytes = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        bytes += int(QStringView(text).mid(cut, at - cut).toUtf8().size());
        if (bytes > maxBytes)
            break;
        cut = at;
    }
    return text.left(cut);
}

QString pathFor(const QString &name)
{
    return QDir(imagesPath()).filePath(safeName(name));
}

QString pathForNumber(qint64 number, const QString &extension)
{
    return pathFor(QString::number(number) + extension);
}

// The name must already be in safeName's form, so a path from pathFor passes while a raw name such
// as "a:b" does not.
bool isInside(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return !dir.isEmpty() && dir == canonicalFolder() && safeName(fi.fileName()) == fi.fileName();
}

// A path that no longer exists is reduced to its last segment: "C:\old\images\12.bmp" is looked up
// as images/12.bmp.
QString resolve(const QString &storedPath)
{
    if (storedPath.isEmpty())
        return {};
    if (QFileInfo(storedPath).isFile())
        return storedPath;
    QString name = storedPath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || safeName(name) != name)
        return {};
    const QString local = QDir(imagesPath()).filePath(name);
    return QFileInfo(local).isFile() ? local : QString();
}

QImage photoToKeep(const QImage &photo)
{
    if (photo.width() <= MaxPhotoSide && photo.height() <= MaxPhotoSide)
        return photo;
    return photo.scaled(MaxPhotoSide, MaxPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage read(const QString &path, QString *error)
{
    // Only raised: a larger limit already set stays.
    if (QImageReader::allocationLimit() < AllocationLimitMb)
        QImageReader::setAllocationLimit(AllocationLimitMb);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A file named .bmp may hold a JPEG: read what is there.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

Pending::Pending() = default;
Pending::~Pending() = default; // an uncommitted file is removed
Pending::Pending(Pending &&) noexcept = default;
Pending &Pending::operator=(Pending &&) noexcept = default;

// folder() runs first because isInside needs the folder to exist to find its canonical path.
Pending Pending::write(const QImage &image, const QString &finalPath, const char *format)
{
    folder();
    if (!isInside(finalPath))
        fail(QStringLiteral("not a picture name inside images: ") + finalPath);
    Pending p;
    p.m_final = finalPath;
    // On disk before the rename puts it in place: a crash never leaves an empty picture. The
    // rename replaces whatever sits at the final name, a symbolic link included, without
    // following it.
    p.m_file = std::make_unique<platform::safefile::PendingFile>(
        finalPath, platform::safefile::PendingFile::Sync::Data);
    if (!p.m_file->open())
        fail(QStringLiteral("cannot write in ") + imagesPath() + QStringLiteral(": ") +
             p.m_file->error());
    QImageWriter writer(&p.m_file->file(), format);
    if (image.isNull() || !writer.write(image))
        fail(QStringLiteral("cannot write ") + finalPath + QStringLiteral(": ") +
             writer.errorString());
    // finish() completes the staged file, synced as Sync::Data asks, before commit() can rename
    // it.
    if (!p.m_file->finish())
        fail(QStringLiteral("cannot write ") + finalPath + QStringLiteral(": ") +
             p.m_file->error());
    return p;
}

void Pending::commit()
{
    if (!m_file)
        fail(QStringLiteral("nothing written for ") + m_final);
    // The error is read before reset destroys the file object. After the reset, a second commit()
    // throws "nothing written".
    const bool ok = m_file->commit();
    const QString why = m_file->error();
    m_file.reset();
    if (!ok)
        fail(QStringLiteral("cannot replace ") + m_final + QStringLiteral(": ") + why);
}

void save(const QImage &image, const QString &finalPath, const char *format)
{
    Pending p = Pending::write(image, finalPath, format);
    p.commit();
}

void removeLeftovers()
{
    const QString path = imagesPath();
    if (QFileInfo(path).isDir())
        platform::safefile::removeLeftovers(path);
}

bool remove(const QString &path)
{
    const QFileInfo fi(path);
    // A missing file inside images counts as removed (true); a link, a folder or any path outside
    // returns false.
    if (fi.isSymLink() || !fi.isFile() || !isInside(path))
        return !fi.exists() && !fi.isSymLink() && isInside(path);
    return QFile::remove(path);
}

} // namespace picturestore
