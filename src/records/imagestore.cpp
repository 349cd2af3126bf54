/*
 * Names, stores, lists and rewrites patient image rows together with their picture files.
 * imageFileFor picks a file name that is free both on disk and among the images rows, or the row's
 * own file when rewriting. saveImage and rewriteImage each hold an immediate transaction around
 * choosing the name, writing the pending file and changing the row. A failure after the file is
 * placed removes the new file, or restores the earlier one from a hard-linked aside copy. A
 * rewrite deletes the picture it replaced unless another row still names it.
 */
#include "records/imagestore.h"

#include "records/storeforms.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace patientstore {

using namespace forms;

namespace {

// Longest annotation part kept in a file name, in characters and in UTF-8 bytes; the rest of
// the name ("_<n>.bmp") stays well inside the picture store's bound.
constexpr int MaxStem = 100;
constexpr int MaxStemBytes = 200;

// True when an images row other than exceptRow names a file of this name, in any folder.
bool heldByRow(const QString &fileName, qint64 exceptRow = 0)
{
    // The '!' is doubled first. Otherwise the escapes added for '%' and '_' would themselves be
    // doubled.
    QString pattern = fileName;
    pattern.replace(QLatin1Char('!'), QLatin1String("!!"))
        .replace(QLatin1Char('%'), QLatin1String("!%"))
        .replace(QLatin1Char('_'), QLatin1String("!_"));
    bool held = false;
    // The leading '%' makes this a suffix match. "12.bmp" also matches "x12.bmp", so each hit's
    // last path component is compared exactly, ignoring case.
    db::live().each(QStringLiteral("SELECT imagefile FROM images WHERE imagefile LIKE ? ESCAPE '!'"
                                   " AND rowid <> ?"),
                    {QStringLiteral("%") + pattern, exceptRow}, [&](const db::Row &r) {
                        QString stored = r.value(0).toString();
                        stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
                        const QString name = stored.section(QLatin1Char('/'), -1);
                        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
                            held = true;
                    });
    return held;
}

QString fileNameOf(const QString &storedPath)
{
    // Backslashes are turned into slashes first, so stored paths with either separator yield their
    // last component.
    QString stored = storedPath;
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return stored.section(QLatin1Char('/'), -1);
}

bool isFileOfRow(qint64 rowId, const QString &fileName)
{
    const QVariant stored =
        db::live().scalar(QStringLiteral("SELECT imagefile FROM images WHERE rowid = ?"), {rowId});
    // A missing row gives an empty name, which matches no real file name.
    return fileNameOf(stored.toString()).compare(fileName, Qt::CaseInsensitive) == 0;
}

const QString ImageColumns =
    QStringLiteral("patientname, image_id, imagedate, imagetime, annotation, description,"
                   " comment, imagefile, imageno");

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A second name for a picture about to be replaced in place, so that a row that cannot be
// stored afterwards gets its picture back. Throws RuntimeError.
QString keepAside(const QString &path)
{
    // A temporary file reserves a free name in the images folder. It is then deleted so the hard
    // link can take that name. autoRemove is off so closing does not delete it first.
    QTemporaryFile reserve(
        QDir(picturestore::folder()).filePath(QStringLiteral(".keeping-XXXXXX")));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw RuntimeError(err::FileAccess, QStringLiteral("cannot write in the images folder: ") +
                                                reserve.errorString());
    const QString aside = reserve.fileName();
    reserve.close();
    std::error_code ec;
    std::filesystem::remove(fsPath(aside), ec);
    ec.clear();
    // A hard link shares the picture without copying it, and a copy is tried only where linking
    // fails. The caller owns the returned file and must delete it or rename it back.
    std::filesystem::create_hard_link(fsPath(path), fsPath(aside), ec);
    if (ec) {
        ec.clear();
        std::filesystem::copy_file(fsPath(path), fsPath(aside),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        QFile::remove(aside);
        throw RuntimeError(err::FileAccess, QStringLiteral("cannot keep ") + path +
                                                QStringLiteral(": ") +
                                                QString::fromStdString(ec.message()));
    }
    return aside;
}
} // namespace

QString imageFileFor(qint64 patientId, qint64 counter, const QString &annotation, qint64 ownRow)
{
    // The stem joins the patient id, the counter and the annotation before safeName. It is cut to
    // 100 characters, without splitting a surrogate pair, and then to 200 UTF-8 bytes.
    QString stem =
        picturestore::safeName(QString::number(patientId) + QString::number(counter) + annotation);
    if (stem.size() > MaxStem) {
        stem.truncate(MaxStem);
        if (stem.back().isHighSurrogate())
            stem.chop(1);
    }
    stem = picturestore::cutToBytes(stem, MaxStemBytes);
    static const QRegularExpression photoForm(QStringLiteral("^[0-9]+$"));
    const bool photoLike = photoForm.match(stem).hasMatch();
    // Candidates are the stem, then stem_2, stem_3 and so on, and the loop runs until one is
    // usable. A stem of digits only, such as 123, never gets its bare name: the first candidate is
    // "123_2.bmp".
    for (int n = 1;; ++n) {
        if (n == 1 && photoLike)
            continue;
        const QString name =
            stem + (n == 1 ? QString() : QLatin1Char('_') + QString::number(n)) + ".bmp";
        const QString path = picturestore::pathFor(name);
        // The symlink test rejects a dangling link, which exists() reports as absent.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !heldByRow(name))
            return path;
        // A rewritten image may keep its own file while no other row names it.
        if (ownRow != 0 && QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() &&
            isFileOfRow(ownRow, name) && !heldByRow(name, ownRow))
            return path;
    }
}

QString saveImage(ImageRow row, const QImage &picture)
{
    // Under the write lock, so another program cannot pick the same free name meanwhile.
    db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
    // The file is named from imageId and imageno, and any imagefile passed in is ignored.
    row.imagefile = imageFileFor(row.imageId, row.imageno, row.annotation);
    picturestore::Pending file = picturestore::Pending::write(picture, row.imagefile);
    db::live().exec(
        QStringLiteral("INSERT INTO images (patientname, image_id, imagedate, imagetime,"
                       " annotation, description, comment, imagefile, imageno)"
                       " VALUES (?,?,?,?,?,?,?,?,?)"),
        {stored(row.patientname), row.imageId, isoDate(row.taken), isoTime(row.taken),
         stored(row.annotation), stored(row.description), stored(row.comment), row.imagefile,
         row.imageno});
    // The picture is placed only after the insert succeeds. If the commit then fails, the placed
    // file is removed before the error is passed on.
    file.commit();
    try {
        t.commit();
    } catch (const RuntimeError &) {
        picturestore::remove(row.imagefile);
        throw;
    }
    return row.imagefile;
}

QStringList imageColumns()
{
    return db::live().columns(QStringLiteral("images"));
}

QVector<db::Row> patientImages(qint64 patientId)
{
    QVector<db::Row> rows = db::live().select(
        QStringLiteral("SELECT %1 FROM images WHERE image_id = ? ORDER BY rowid").arg(ImageColumns),
        {patientId});
    // Columns 0, 4, 5 and 6 (patient name, annotation, description, comment) are the ones saved
    // through stored(), and they come back through shown().
    for (db::Row &r : rows)
        for (int c : {0, 4, 5, 6})
            r[c] = shown(r[c]);
    return rows;
}

std::optional<QString> rewriteImage(ImageRow row, const QImage &picture)
{
    db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
    const QVector<db::Row> found = db::live().select(
        QStringLiteral("SELECT rowid, imagefile FROM images WHERE image_id = ? AND imageno = ?"
                       " ORDER BY rowid LIMIT 1"),
        {row.imageId, row.imageno});
    // No row for this image id and number means nothing is written, and the caller gets no path.
    if (found.isEmpty())
        return std::nullopt;
    const qint64 rowId = found[0][0].toLongLong();
    const QString before = picturestore::resolve(found[0][1].toString());
    // Passing rowId lets the rewrite reuse the row's own file name when no other row names it.
    row.imagefile = imageFileFor(row.imageId, row.imageno, row.annotation, rowId);
    picturestore::Pending file = picturestore::Pending::write(picture, row.imagefile);
    const int changed = db::live().exec(
        QStringLiteral("UPDATE images SET patientname = ?, image_id = ?, imagedate = ?,"
                       " imagetime = ?, annotation = ?, description = ?, comment = ?,"
                       " imagefile = ?, imageno = ? WHERE rowid = ?"),
        {stored(row.patientname), row.imageId, isoDate(row.taken), isoTime(row.taken),
         stored(row.annotation), stored(row.description), stored(row.comment), row.imagefile,
         row.imageno, rowId});
    if (changed != 1)
        throw RuntimeError(err::NoCurrentRecord, QStringLiteral("the image's row is gone"));
    // imageFileFor leaves only the row's own file at the new name.
    const QString aside = QFileInfo::exists(row.imagefile) ? keepAside(row.imagefile) : QString();
    try {
        file.commit();
        t.commit();
    } catch (const RuntimeError &) {
        std::error_code ec;
        if (!aside.isEmpty())
            std::filesystem::rename(fsPath(aside), fsPath(row.imagefile), ec);
        else
            picturestore::remove(row.imagefile);
        throw;
    }
    // After both commits the aside copy is no longer needed. The previous file is deleted only if
    // it is a different file and no row still names it.
    if (!aside.isEmpty())
        QFile::remove(aside);
    // The earlier picture goes with its name, unless another row still shows it.
    if (!before.isEmpty() && QFileInfo(before) != QFileInfo(row.imagefile) &&
        !heldByRow(QFileInfo(before).fileName()))
        picturestore::remove(before);
    return row.imagefile;
}

} // namespace patientstore
