#include "services/picturestore.h"

#include "platform/program.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstring>
#include <filesystem>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <system_error>

namespace picturestore {

namespace {
constexpr int MaxNameLength = 120;
// 100 megapixels at four bytes a pixel, with room to spare.
constexpr int AllocationLimitMb = 1024;

QString imagesPath()
{
    return QDir(platform::programFolder()).filePath(QStringLiteral("images"));
}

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
        const QString ext = dot > 0 && out.size() - dot <= 8 ? out.mid(dot) : QString();
        const QString stem = out.left(dot > 0 && !ext.isEmpty() ? dot : out.size());
        out = cutToBytes(stem.left(MaxNameLength - ext.size()),
                         MaxNameBytes - int(ext.toUtf8().size())) +
              ext;
    }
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

bool isInside(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return !dir.isEmpty() && dir == canonicalFolder() && safeName(fi.fileName()) == fi.fileName();
}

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
Pending::~Pending() = default; // QTemporaryFile removes an uncommitted file
Pending::Pending(Pending &&) noexcept = default;
Pending &Pending::operator=(Pending &&) noexcept = default;

Pending Pending::write(const QImage &image, const QString &finalPath, const char *format)
{
    folder();
    if (!isInside(finalPath))
        fail(QStringLiteral("not a picture name inside images: ") + finalPath);
    Pending p;
    p.m_final = finalPath;
    p.m_file = std::make_unique<QTemporaryFile>(
        QDir(imagesPath()).filePath(QStringLiteral(".writing-XXXXXX")));
    if (!p.m_file->open())
        fail(QStringLiteral("cannot write in ") + imagesPath() + QStringLiteral(": ") +
             p.m_file->errorString());
    QImageWriter writer(p.m_file.get(), format);
    if (image.isNull() || !writer.write(image) || !p.m_file->flush())
        fail(QStringLiteral("cannot write ") + finalPath + QStringLiteral(": ") +
             writer.errorString());
#ifdef Q_OS_UNIX
    // On disk before the rename puts it in place: a crash never leaves an empty picture.
    if (::fdatasync(p.m_file->handle()) != 0)
        fail(QStringLiteral("cannot write ") + finalPath + QStringLiteral(": ") +
             QString::fromLocal8Bit(std::strerror(errno)));
#endif
    p.m_file->close();
    return p;
}

void Pending::commit()
{
    if (!m_file)
        fail(QStringLiteral("nothing written for ") + m_final);
    // rename() replaces whatever sits at the final name, a symbolic link included, without
    // following it; QFile::rename would refuse an existing name and QSaveFile writes through links.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(m_file->fileName()).toStdString(),
                            QFile::encodeName(m_final).toStdString(), ec);
    if (ec)
        fail(QStringLiteral("cannot replace ") + m_final + QStringLiteral(": ") +
             QString::fromStdString(ec.message()));
    m_file->setAutoRemove(false);
    m_file.reset();
}

void save(const QImage &image, const QString &finalPath, const char *format)
{
    Pending p = Pending::write(image, finalPath, format);
    p.commit();
}

bool remove(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isFile() || !isInside(path))
        return !fi.exists() && !fi.isSymLink() && isInside(path);
    return QFile::remove(path);
}

} // namespace picturestore
