#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace platform::safefile {
class PendingFile;
}

// The program's picture files under <program folder>/images: patient photos, clinical images,
// the clinic logo and the physician photo. Names are made safe here, files are replaced by a
// rename so a reader never sees half a picture, and nothing outside the folder is ever deleted.
namespace picturestore {

// The images folder, created when missing. Throws RuntimeError (FileAccess) when it cannot be.
QString folder();

// A file name made from any text: separators, "..", control and reserved characters replaced,
// trailing dots and blanks dropped, length bounded in characters and in bytes. Never empty.
QString safeName(const QString &text);
// The file system's limit for one file name, in bytes (UTF-8 on the disk).
constexpr int MaxNameBytes = 255;
// The longest start of text that takes at most maxBytes bytes in UTF-8, cut between two
// characters as the reader sees them (never inside a letter and its marks or a surrogate pair).
QString cutToBytes(const QString &text, int maxBytes);

// images/<safe name>.
QString pathFor(const QString &name);
// images/<number><extension>, e.g. 12.bmp.
QString pathForNumber(qint64 number, const QString &extension = QStringLiteral(".bmp"));

// True when path names a place directly inside the images folder.
bool isInside(const QString &path);

// A stored path as the program can use it: the path itself while it exists, else the file of
// the same name inside images/ (a database brought from another folder or machine; "\"
// separators allowed). Empty when neither exists.
QString resolve(const QString &storedPath);

// A patient's or the physician's photo as it is kept: no larger than MaxPhotoSide pixels on its
// longer side, proportions kept (the photo box shows a small picture and no report prints it;
// clinical images keep their full size, the viewer zooms them).
constexpr int MaxPhotoSide = 1024;
QImage photoToKeep(const QImage &photo);

// Reads a picture in its EXIF orientation, up to at least 100 megapixels. A null image and the
// reason in *error when it cannot be read.
QImage read(const QString &path, QString *error = nullptr);

// A picture written beside its final name, put in place by commit(). Dropping it uncommitted
// removes the written file and leaves the final name as it was.
class Pending
{
public:
    Pending();
    ~Pending();
    Pending(Pending &&) noexcept;
    Pending &operator=(Pending &&) noexcept;
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;

    // Writes image to a temporary file inside images/ for finalPath (which must lie there).
    // Throws RuntimeError (FileAccess) on failure.
    static Pending write(const QImage &image, const QString &finalPath, const char *format = "BMP");
    // Renames the written file over the final name; a symbolic link there is replaced, never
    // followed. Throws RuntimeError (FileAccess) on failure.
    void commit();
    QString finalPath() const { return m_final; }

private:
    std::unique_ptr<platform::safefile::PendingFile> m_file;
    QString m_final;
};

// Writes and puts in place at once.
void save(const QImage &image, const QString &finalPath, const char *format = "BMP");

// Removes what picture saves cut off by a kill left in images/ (their staged files), leaving those
// of saves running in any copy of the program.
void removeLeftovers();

// Deletes a regular file inside images/; a link, a folder or anything outside is refused
// (false). True when the file is gone.
bool remove(const QString &path);

} // namespace picturestore
