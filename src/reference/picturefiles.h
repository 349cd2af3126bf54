#pragma once

#include <QImage>
#include <QString>

// The profile pictures in the program's images folder: the physician photo and the clinic logo.
// Names are made safe, files are written beside their final name and renamed over it, and a
// stored path that no longer exists is looked for inside images/.
namespace picturefiles {

// <program folder>/images.
QString imagesFolder();

// A typed text as a plain file name: / \ : * ? " < > | and control characters become '_', at
// most maxBytes bytes in UTF-8 (the file system counts bytes, and a letter of many scripts takes
// three). Nothing else changes ("Dr." stays "Dr.").
QString safeName(const QString &text, int maxBytes = 200);

// The physician photo's file name for a name: the safe name plus ".bmp"; a name that starts with
// a digit or is "logo" (any case) gets the prefix "physician_", so the photo can never replace a
// patient photo, a clinical image or the clinic logo. Always within the file system's 255 bytes.
QString physicianPhotoName(const QString &physicianName);

// The clinic logo's file name.
QString logoName();

// The file a stored path names: the path itself when it is a file, else the file of that name
// (after the last '/' or '\') inside images/; empty when neither exists.
QString resolve(const QString &storedPath);

// Reads a picture with its EXIF orientation applied, up to 100 megapixels; a null image when the
// file is missing, is no picture or is larger.
QImage read(const QString &path);

// Writes image as a bitmap named fileName inside images/ (created when missing): a new file
// beside it first, flushed to disk, then renamed over the old one, so a failure leaves the old
// file whole and a link of that name is replaced, never followed. Returns the full path.
// Throws RuntimeError err::FileAccess.
QString writeBmp(const QImage &image, const QString &fileName);

} // namespace picturefiles
