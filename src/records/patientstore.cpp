/*
 * Moves a patient's general information, charts, tests and images between the program and the
 * database, and keeps the picture files in step with the rows. toRow and fromRow map general
 * information to rows, storing text with CRLF line ends and handing it back with LF. Saves that
 * choose a patient number or a file name run under the write lock (Immediate), write the picture
 * as a Pending file, change the row, commit the file, and only then commit the transaction.
 * Deleting a patient removes its rows in one transaction and removes the pictures no other row
 * names only after the commit.
 */
#include "records/patientstore.h"

#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace patientstore {

namespace {
// The column order here fixes the indexes toRow, fromRow and saveGeneral's UPDATE use, and
// ColumnCount counts these names; a change to one must change all of them.
const QString Columns = QStringLiteral(
    "patientId, firstname, middlename, lastname, city, state, zipcode, country, address,"
    " education, occupation, workphone, homephone, mobileno, fax, email, gender, dateofbirth,"
    " age, maritalstatus, nationality, reffredto, reffredby, dateandtime, notes, diagnosis,"
    " photofile, insurance, patientstatus");
constexpr int ColumnCount = 29;

// Line ends are normalized to CRLF. The first replace keeps an existing "\r\n" from becoming
// "\r\r\n", so "a\nb" and "a\r\nb" are both stored as "a\r\nb".
QVariant stored(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

QString shown(const QVariant &v)
{
    QString t = v.toString();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

QVariant storedDate(const QDate &d)
{
    // An invalid date is stored as a null typed as text, not as an empty string.
    return d.isValid() ? QVariant(d.toString(Qt::ISODate))
                       : QVariant(QMetaType(QMetaType::QString));
}
} // namespace

// Values follow Columns' order. A missing age becomes a null int, the status becomes 1 or 0, and
// the photo path is stored without line-end changes.
db::Row toRow(const GeneralInfo &g)
{
    return {g.patientId,
            stored(g.firstname),
            stored(g.middlename),
            stored(g.lastname),
            stored(g.city),
            stored(g.state),
            stored(g.zipcode),
            stored(g.country),
            stored(g.address),
            stored(g.education),
            stored(g.occupation),
            stored(g.workphone),
            stored(g.homephone),
            stored(g.mobileno),
            stored(g.fax),
            stored(g.email),
            stored(g.gender),
            storedDate(g.dateofbirth),
            g.age ? QVariant(*g.age) : QVariant(QMetaType(QMetaType::Int)),
            stored(g.maritalstatus),
            stored(g.nationality),
            stored(g.reffredto),
            stored(g.reffredby),
            storedDate(g.dateandtime),
            stored(g.notes),
            stored(g.diagnosis),
            g.photofile,
            stored(g.insurance),
            g.patientstatus ? 1 : 0};
}

GeneralInfo fromRow(const db::Row &r)
{
    GeneralInfo g;
    // A row shorter than the column list gives a default GeneralInfo rather than reading out of
    // range.
    if (r.size() < ColumnCount)
        return g;
    g.patientId = r[0].toLongLong();
    g.firstname = shown(r[1]);
    g.middlename = shown(r[2]);
    g.lastname = shown(r[3]);
    g.city = shown(r[4]);
    g.state = shown(r[5]);
    g.zipcode = shown(r[6]);
    g.country = shown(r[7]);
    g.address = shown(r[8]);
    g.education = shown(r[9]);
    g.occupation = shown(r[10]);
    g.workphone = shown(r[11]);
    g.homephone = shown(r[12]);
    g.mobileno = shown(r[13]);
    g.fax = shown(r[14]);
    g.email = shown(r[15]);
    g.gender = shown(r[16]);
    g.dateofbirth = QDate::fromString(r[17].toString(), Qt::ISODate);
    // A null age leaves g.age unset, so toRow stores it as null again.
    if (!r[18].isNull())
        g.age = r[18].toInt();
    g.maritalstatus = shown(r[19]);
    g.nationality = shown(r[20]);
    g.reffredto = shown(r[21]);
    g.reffredby = shown(r[22]);
    g.dateandtime = QDate::fromString(r[23].toString(), Qt::ISODate);
    g.notes = shown(r[24]);
    g.diagnosis = shown(r[25]);
    g.photofile = r[26].toString();
    g.insurance = shown(r[27]);
    g.patientstatus = r[28].toBool();
    return g;
}

// One above the largest number in any of the six tables that keep records under a patient number,
// so a new patient never inherits a deleted patient's leftover rows. Example: a largest of 41 in
// clinicalinfo gives 42. When every table is empty, MAX gives NULL and the result is 1.
qint64 nextPatientNumber()
{
    const QVariant largest = db::live().scalar(
        QStringLiteral("SELECT MAX(n) FROM ("
                       "SELECT MAX(patientId) AS n FROM generalinfo"
                       " UNION ALL SELECT MAX(chartid) FROM clinicalinfo"
                       " UNION ALL SELECT MAX(Test_Report_ID) FROM test_performed"
                       " UNION ALL SELECT MAX(Test_Report_ID) FROM test_suggested"
                       " UNION ALL SELECT MAX(image_id) FROM images"
                       " UNION ALL SELECT MAX(patient_id) FROM nurse_observation)"));
    return largest.isNull() ? 1 : largest.toLongLong() + 1;
}

// A rowId of 0 inserts a new patient; any other rowId updates that general row in place, keeping
// g.patientId. Either way the photo goes to the path for the patient's number, and the result
// carries the number and photo path as stored.
Saved saveGeneral(GeneralInfo g, qint64 rowId, const QImage &chosenPhoto)
{
    Saved out;
    const QImage photo = picturestore::photoToKeep(chosenPhoto);
    if (rowId == 0) {
        db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
        // Checked again under the write lock: another program on the file may have used the
        // number since the window proposed it.
        const qint64 next = nextPatientNumber();
        // The number is only ever raised: a proposed number above next is kept as it is.
        if (g.patientId < next)
            g.patientId = next;
        picturestore::Pending file =
            picturestore::Pending::write(photo, picturestore::pathForNumber(g.patientId));
        g.photofile = file.finalPath();
        QVariantList binds;
        for (const QVariant &v : toRow(g))
            binds.append(v);
        // One "?" per column, joined to "?,?,…" for the 29 values.
        const QStringList marks(ColumnCount, QStringLiteral("?"));
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (%1) VALUES (%2)")
                            .arg(Columns, marks.join(QLatin1Char(','))),
                        binds);
        // Read on the same connection inside the transaction, so it is this INSERT's rowid.
        out.rowId = db::live().scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        file.commit();
        t.commit();
    } else {
        db::Transaction t(db::live());
        picturestore::Pending file =
            picturestore::Pending::write(photo, picturestore::pathForNumber(g.patientId));
        g.photofile = file.finalPath();
        QVariantList binds;
        QStringList sets;
        // Columns has spaces after its commas, so each name is trimmed before " = ?" is added.
        const QStringList names = Columns.split(QLatin1Char(','));
        const db::Row row = toRow(g);
        for (int i = 0; i < ColumnCount; ++i) {
            sets.append(names[i].trimmed() + QStringLiteral(" = ?"));
            binds.append(row[i]);
        }
        binds.append(rowId);
        const int changed =
            db::live().exec(QStringLiteral("UPDATE generalinfo SET %1 WHERE rowid = ?")
                                .arg(sets.join(QStringLiteral(", "))),
                            binds);
        // Any count other than one means the row is gone; the throw leaves the transaction
        // uncommitted.
        if (changed != 1)
            throw RuntimeError(err::NoCurrentRecord, QStringLiteral("the patient's row is gone"));
        out.rowId = rowId;
        file.commit();
        t.commit();
    }
    out.patientId = g.patientId;
    out.photoFile = g.photofile;
    return out;
}

std::optional<GeneralInfo> readGeneralRow(qint64 rowId)
{
    const auto rows = db::live().select(
        QStringLiteral("SELECT %1 FROM generalinfo WHERE rowid = ?").arg(Columns), {rowId});
    if (rows.isEmpty())
        return std::nullopt;
    return fromRow(rows.first());
}

} // namespace patientstore

namespace patientstore {

namespace {
QVariant isoDate(const QDateTime &when)
{
    return when.date().toString(Qt::ISODate);
}
QVariant isoTime(const QDateTime &when)
{
    return when.time().toString(QStringLiteral("HH:mm:ss"));
}

// Longest annotation part kept in a file name, in characters and in UTF-8 bytes; the rest of
// the name ("_<n>.bmp") stays well inside the picture store's bound.
constexpr int MaxStem = 100;
constexpr int MaxStemBytes = 200;

// True when an images row other than exceptRow names a file of this name, in any folder.
bool heldByRow(const QString &fileName, qint64 exceptRow = 0)
{
    QString pattern = fileName;
    pattern.replace(QLatin1Char('!'), QLatin1String("!!"))
        .replace(QLatin1Char('%'), QLatin1String("!%"))
        .replace(QLatin1Char('_'), QLatin1String("!_"));
    bool held = false;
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
    QString stored = storedPath;
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return stored.section(QLatin1Char('/'), -1);
}

bool isFileOfRow(qint64 rowId, const QString &fileName)
{
    const QVariant stored =
        db::live().scalar(QStringLiteral("SELECT imagefile FROM images WHERE rowid = ?"), {rowId});
    return fileNameOf(stored.toString()).compare(fileName, Qt::CaseInsensitive) == 0;
}
} // namespace

// A rowId of 0 inserts and returns the new rowid; any other rowId updates that row and returns it,
// throwing when the row no longer exists. It opens no transaction of its own.
qint64 saveChart(const ChartRow &chart, qint64 rowId)
{
    QVariantList binds = {stored(chart.patientname), chart.chartid, isoDate(chart.opened),
                          isoTime(chart.opened)};
    // Exactly six sections are stored; a list shorter than six gives empty text for the rest,
    // since value() returns an empty string out of range.
    for (int i = 0; i < 6; ++i)
        binds.append(stored(chart.sections.value(i)));
    if (rowId == 0) {
        db::live().exec(
            QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chartdate, "
                           "charttime, chiefcomplaint, familyhistory, medicationprescription, "
                           "pastmedicalhistory, physicalexamination, progressnotes)"
                           " VALUES (?,?,?,?,?,?,?,?,?,?)"),
            binds);
        return db::live().scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    }
    binds.append(rowId);
    const int changed = db::live().exec(
        QStringLiteral("UPDATE clinicalinfo SET patientname = ?, chartid = ?, chartdate = ?,"
                       " charttime = ?, chiefcomplaint = ?, familyhistory = ?,"
                       " medicationprescription = ?, pastmedicalhistory = ?,"
                       " physicalexamination = ?, progressnotes = ? WHERE rowid = ?"),
        binds);
    if (changed != 1)
        throw RuntimeError(err::NoCurrentRecord, QStringLiteral("the chart's row is gone"));
    return rowId;
}

void addTestPerformed(qint64 testId, const QDate &date, const QString &name,
                      const QString &description, const QString &result, const QString &centre)
{
    db::live().exec(
        QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                       " testdescription, testresult, testcenter) VALUES (?,?,?,?,?,?)"),
        {testId, storedDate(date), stored(name), stored(description), stored(result),
         stored(centre)});
}

void addTestSuggested(qint64 testId, const QDate &date, const QString &name,
                      const QString &description)
{
    db::live().exec(QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testdate, testname,"
                                   " testdescription) VALUES (?,?,?,?)"),
                    {testId, storedDate(date), stored(name), stored(description)});
}

// The stem joins the patient number, the counter and the annotation, is made safe by the picture
// store, and is cut to 100 characters (without splitting a surrogate pair) and then to 200 UTF-8
// bytes. Names are tried as stem.bmp, stem_2.bmp, stem_3.bmp and so on until one is free. Example:
// patient 12, counter 3, no annotation gives the digit-only stem "123", which is never used bare,
// so the first try is "123_2.bmp".
QString imageFileFor(qint64 patientId, qint64 counter, const QString &annotation, qint64 ownRow)
{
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
    for (int n = 1;; ++n) {
        if (n == 1 && photoLike)
            continue;
        const QString name =
            stem + (n == 1 ? QString() : QLatin1Char('_') + QString::number(n)) + ".bmp";
        const QString path = picturestore::pathFor(name);
        // A name is free when no file or dangling link is there and no images row names it.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && !heldByRow(name))
            return path;
        // A rewritten image may keep its own file while no other row names it.
        if (ownRow != 0 && QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() &&
            isFileOfRow(ownRow, name) && !heldByRow(name, ownRow))
            return path;
    }
}

// The free name is chosen, the file written and the row inserted under one write lock. When the
// final commit fails, the already committed picture is removed and the error passed on.
QString saveImage(ImageRow row, const QImage &picture)
{
    // Under the write lock, so another program cannot pick the same free name meanwhile.
    db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
    // Without an own row, a name that any file or row already uses is skipped.
    row.imagefile = imageFileFor(row.imageId, row.imageno, row.annotation);
    picturestore::Pending file = picturestore::Pending::write(picture, row.imagefile);
    db::live().exec(
        QStringLiteral("INSERT INTO images (patientname, image_id, imagedate, imagetime,"
                       " annotation, description, comment, imagefile, imageno)"
                       " VALUES (?,?,?,?,?,?,?,?,?)"),
        {stored(row.patientname), row.imageId, isoDate(row.taken), isoTime(row.taken),
         stored(row.annotation), stored(row.description), stored(row.comment), row.imagefile,
         row.imageno});
    file.commit();
    try {
        t.commit();
    } catch (const RuntimeError &) {
        picturestore::remove(row.imagefile);
        throw;
    }
    return row.imagefile;
}

} // namespace patientstore

// ---- Existing-patient window: the chart and tests tabs ----

namespace patientstore {

// The earliest row with this chart number is the one read; the six sections come from columns 3 to
// 8.
std::optional<StoredChart> readChart(qint64 chartId)
{
    const auto rows = db::live().select(
        QStringLiteral("SELECT rowid, patientname, chartid, chiefcomplaint, familyhistory,"
                       " medicationprescription, pastmedicalhistory, physicalexamination,"
                       " progressnotes FROM clinicalinfo WHERE chartid = ? ORDER BY rowid LIMIT 1"),
        {chartId});
    if (rows.isEmpty())
        return std::nullopt;
    const db::Row &r = rows.first();
    StoredChart c;
    c.rowId = r[0].toLongLong();
    c.patientname = shown(r[1]);
    c.chartid = r[2].toLongLong();
    // A section stored without a value shows empty.
    for (int i = 3; i < 9; ++i)
        c.sections.append(shown(r[i]));
    return c;
}

// Updates the earliest row of the chart number, or inserts one when the lookup gives no valid
// rowid.
qint64 saveChartOf(const ChartRow &chart)
{
    // Under the write lock: two windows saving the same patient's first chart add one row.
    db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
    const QVariant first = db::live().scalar(
        QStringLiteral("SELECT rowid FROM clinicalinfo WHERE chartid = ? ORDER BY rowid LIMIT 1"),
        {chart.chartid});
    const qint64 row = saveChart(chart, first.isValid() ? first.toLongLong() : 0);
    t.commit();
    return row;
}

namespace {
// The column names are those of the whole table, and each row's rowid is kept apart from its
// values. Text values get LF line ends; other values keep their type.
TestRows testRows(const QString &table, const QString &columns, qint64 patientId)
{
    TestRows out;
    out.columns = db::live().columns(table);
    db::live().each(
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE Test_Report_ID = ? ORDER BY rowid")
            .arg(columns, table),
        {patientId}, [&out](const db::Row &r) {
            out.rowIds.append(r[0].toLongLong());
            db::Row values;
            for (int c = 1; c < r.size(); ++c)
                values.append(r[c].typeId() == QMetaType::QString ? QVariant(shown(r[c])) : r[c]);
            out.rows.append(values);
        });
    return out;
}
} // namespace

TestRows testsPerformed(qint64 patientId)
{
    return testRows(QStringLiteral("test_performed"),
                    QStringLiteral("Test_Report_ID, testdate, testname, testdescription,"
                                   " testresult, testcenter"),
                    patientId);
}

TestRows testsSuggested(qint64 patientId)
{
    return testRows(QStringLiteral("test_suggested"),
                    QStringLiteral("Test_Report_ID, testdate, testname, testdescription"),
                    patientId);
}

qint64 suggestTest(qint64 testId, const QDate &date, const QString &name,
                   const QString &description)
{
    db::Transaction t(db::live());
    addTestSuggested(testId, date, name, description);
    const qint64 row = db::live().scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    t.commit();
    return row;
}

// Moves a suggestion to the performed tests in one transaction. It returns false, adding nothing,
// when no suggestion row with this rowid belongs to the patient.
bool recordSuggestedResult(qint64 suggestionRowId, qint64 testId, const QDate &date,
                           const QString &name, const QString &description, const QString &result,
                           const QString &centre)
{
    db::Transaction t(db::live());
    // The patient number guards against a rowid that another patient's row took over.
    const int gone = db::live().exec(
        QStringLiteral("DELETE FROM test_suggested WHERE rowid = ? AND Test_Report_ID = ?"),
        {suggestionRowId, testId});
    if (gone != 1)
        return false;
    addTestPerformed(testId, date, name, description, result, centre);
    t.commit();
    return true;
}

} // namespace patientstore

// ---- Images tab of the existing-patient window ----

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace patientstore {

namespace {
// patientImages turns indexes 0, 4, 5 and 6 of this list (name, annotation, description, comment)
// back to LF line ends.
const QString ImageColumns =
    QStringLiteral("patientname, image_id, imagedate, imagetime, annotation, description,"
                   " comment, imagefile, imageno");

std::filesystem::path fsPath(const QString &path)
{
    // QFile::encodeName gives the bytes the file system uses for this path.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A second name for a picture about to be replaced in place, so that a row that cannot be
// stored afterwards gets its picture back. Throws RuntimeError.
QString keepAside(const QString &path)
{
    // QTemporaryFile only reserves a unique name in the images folder. The file is removed again
    // because create_hard_link fails when the target exists; a copy is the fallback when a hard
    // link cannot be made.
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

QStringList imageColumns()
{
    return db::live().columns(QStringLiteral("images"));
}

QVector<db::Row> patientImages(qint64 patientId)
{
    QVector<db::Row> rows = db::live().select(
        QStringLiteral("SELECT %1 FROM images WHERE image_id = ? ORDER BY rowid").arg(ImageColumns),
        {patientId});
    for (db::Row &r : rows)
        for (int c : {0, 4, 5, 6})
            r[c] = shown(r[c]);
    return rows;
}

// Gives nothing, changing nothing, when the patient has no row with this image number; otherwise
// the earliest such row is rewritten. Its own file may be reused as the new name. A picture
// already at that name is kept aside, so a failed commit can put it back; otherwise the new file
// is removed on failure.
std::optional<QString> rewriteImage(ImageRow row, const QImage &picture)
{
    db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
    const QVector<db::Row> found = db::live().select(
        QStringLiteral("SELECT rowid, imagefile FROM images WHERE image_id = ? AND imageno = ?"
                       " ORDER BY rowid LIMIT 1"),
        {row.imageId, row.imageno});
    if (found.isEmpty())
        return std::nullopt;
    const qint64 rowId = found[0][0].toLongLong();
    // The old picture's resolved path is taken before the row changes, for removal at the end.
    const QString before = picturestore::resolve(found[0][1].toString());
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
    // The copy kept aside is no longer needed once both commits succeed.
    if (!aside.isEmpty())
        QFile::remove(aside);
    // The earlier picture goes with its name, unless another row still shows it.
    if (!before.isEmpty() && QFileInfo(before) != QFileInfo(row.imagefile) &&
        !heldByRow(QFileInfo(before).fileName()))
        picturestore::remove(before);
    return row.imagefile;
}

} // namespace patientstore

// ---- Deleting a patient ----

#include <QDir>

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

// canonicalFilePath resolves links and "." or ".." but is empty for a file that does not exist;
// the absolute path is used then.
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
        // The callback returns false to stop at the first row that names the file.
        db::live().read(sql, {name}, [&](const db::RowView &r) {
            const QString resolved = picturestore::resolve(r.text(0));
            // A stored path that does not resolve counts as naming the file, so that file is kept.
            named = resolved.isEmpty() || sameFile(resolved) == target;
            return !named;
        });
        if (named)
            return true;
    }
    return false;
}
} // namespace

// Throws when no general row holds the number. It collects the photo and image paths, deletes the
// patient's rows in all six tables, and picks the files to remove, all under one write lock. The
// files are removed only after the commit, so a failed commit leaves every picture in place; the
// ones that could not be removed come back with native separators.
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
        // Paths that resolve to the same file are checked once, keyed by sameFile. Only files
        // still unnamed after the deletes are picked.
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

// ---- Existing patients: the patient window's row ----

namespace patientstore {

// The earliest general row with the number is read. Its rowid is taken off the front so the
// remaining values line up with fromRow's indexes.
std::optional<StoredPatient> readPatient(qint64 patientId)
{
    const auto rows = db::live().select(
        QStringLiteral(
            "SELECT rowid, %1 FROM generalinfo WHERE patientId = ? ORDER BY rowid LIMIT 1")
            .arg(Columns),
        {patientId});
    if (rows.isEmpty())
        return std::nullopt;
    StoredPatient out;
    db::Row row = rows.first();
    out.rowId = row.takeFirst().toLongLong();
    out.row = fromRow(row);
    return out;
}

} // namespace patientstore
