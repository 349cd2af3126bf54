#include "records/deletionstore.h"

#include "services/database.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QDir>
#include <QFileInfo>

namespace patientstore {

namespace {
struct PathColumn
{
    const char *table;
    const char *column;
};
// Every column that holds a picture path.
constexpr PathColumn PathColumns[] = {{"generalinfo", "photofile"},
                                      {"images", "imagefile"},
                                      {"physician_profile", "photofile"},
                                      {"clinical_profile", "logofile"}};

QString sameFile(const QString &path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

// True when a row still names the file: its stored path leads to the same file, or to none at all
// (a spelling the program cannot follow, kept on the safe side). Rows are found by the file name
// through the picture-path indexes.
bool namedByAnyRow(const QString &file)
{
    const QString target = sameFile(file);
    const QString name = QFileInfo(file).fileName();
    for (const PathColumn &c : PathColumns) {
        const QString column = QString::fromLatin1(c.column);
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = lower(?)")
                .arg(column, QString::fromLatin1(c.table), db::fileNameExpression(column));
        // Read row by row and stop at the first that holds the file: many rows may share a name.
        bool named = false;
        db::live().read(sql, {name}, [&](const db::RowView &r) {
            const QString resolved = picturestore::resolve(r.text(0));
            named = resolved.isEmpty() || sameFile(resolved) == target;
            return !named;
        });
        if (named)
            return true;
    }
    return false;
}
} // namespace

QStringList deletePatient(qint64 patientId)
{
    QStringList files;
    {
        // The write lock from the start: no other copy adds a row naming one of the files between
        // the check below and the commit.
        db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
        const auto photos = db::live().select(
            QStringLiteral("SELECT photofile FROM generalinfo WHERE patientId = ?"), {patientId});
        if (photos.isEmpty())
            throw RuntimeError(err::NoCurrentRecord,
                               QStringLiteral("no patient %1").arg(patientId));
        QStringList stored;
        for (const db::Row &r : photos)
            stored.append(r.value(0).toString());
        db::live().each(QStringLiteral("SELECT imagefile FROM images WHERE image_id = ?"),
                        {patientId},
                        [&stored](const db::Row &r) { stored.append(r.value(0).toString()); });

        for (const char *sql : {"DELETE FROM generalinfo WHERE patientId = ?",
                                "DELETE FROM clinicalinfo WHERE chartid = ?",
                                "DELETE FROM test_performed WHERE Test_Report_ID = ?",
                                "DELETE FROM test_suggested WHERE Test_Report_ID = ?",
                                "DELETE FROM images WHERE image_id = ?",
                                "DELETE FROM nurse_observation WHERE patient_id = ?"})
            db::live().exec(QString::fromLatin1(sql), {patientId});

        // Only the program's own pictures: a path outside images/ is never deleted.
        QStringList seen;
        for (const QString &s : std::as_const(stored)) {
            const QString file = picturestore::resolve(s);
            if (file.isEmpty() || !picturestore::isInside(file))
                continue;
            const QString key = sameFile(file);
            if (seen.contains(key))
                continue;
            seen.append(key);
            if (!namedByAnyRow(file))
                files.append(file);
        }
        t.commit();
    }
    QStringList notRemoved;
    for (const QString &file : std::as_const(files))
        if (!picturestore::remove(file))
            notRemoved.append(QDir::toNativeSeparators(file));
    return notRemoved;
}

} // namespace patientstore
