#pragma once

#include "services/database.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Owns images: the clinical pictures of the patient windows' images tabs, their rows and files.
// Texts come in and go out with "\n" line breaks; the rows hold CR LF, as the files always have.
namespace patientstore {

// One images row.
struct ImageRow
{
    QString patientname;
    qint64 imageId = 0;
    QDateTime taken; // imagedate and imagetime
    QString annotation;
    QString description;
    QString comment;
    QString imagefile;
    qint64 imageno = 0;
};

// The file a clinical image is saved to: images/<patient><counter><annotation>.bmp with the
// annotation made safe. A name that exists, that an images row holds or that a patient photo
// would have (digits only) gets "_2", "_3", ... so no Save replaces a file. The row ownRow (a
// rewritten image) may keep the file it names while no other row names it. Throws RuntimeError.
QString imageFileFor(qint64 patientId, qint64 counter, const QString &annotation,
                     qint64 ownRow = 0);

// Writes the picture to a free file (imageFileFor) and adds the row naming it; a row that cannot
// be stored takes its new file with it. Returns the path written. Throws RuntimeError.
QString saveImage(ImageRow row, const QImage &picture);

// The column names of images, in order (the image list's header row).
QStringList imageColumns();
// A patient's images rows in stored order, all nine columns; the date and time as stored
// (yyyy-MM-dd, HH:mm:ss). Throws RuntimeError.
QVector<db::Row> patientImages(qint64 patientId);

// Rewrites the patient's image numbered row.imageno (the first such row), keeping that number:
// the picture goes to imageFileFor's name (its own file may be replaced), then the row. When the
// new name differs, the earlier file is removed unless another row names it. On any failure the
// row and the files stay as they were. Returns the path written, or nothing (and writes nothing)
// when the patient has no image of that number. Throws RuntimeError.
std::optional<QString> rewriteImage(ImageRow row, const QImage &picture);

} // namespace patientstore
