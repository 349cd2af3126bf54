/*
 * Maps generalinfo rows to and from GeneralInfo by 29 fixed positions, chooses the next patient
 * number across six tables, stores a patient together with its photo, and reads patients back by
 * row or by number. Columns gives the positions in the order toRow builds its values and fromRow
 * reads them, so every insert, update and select binds by position. saveGeneral opens a
 * transaction, writes the photo as pending, runs the insert or update, then commits the photo file
 * before the transaction. The recordstables functions give the count and joined names that other
 * windows show.
 */
#include "records/generalstore.h"

#include "records/storeforms.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

namespace patientstore {

using namespace forms;

namespace {
// The order here must match the indices in toRow and fromRow; saveGeneral splits this text on
// commas and trims each piece to build its UPDATE, so each entry must stay a bare column name.
const QString Columns = QStringLiteral(
    "patientId, firstname, middlename, lastname, city, state, zipcode, country, address,"
    " education, occupation, workphone, homephone, mobileno, fax, email, gender, dateofbirth,"
    " age, maritalstatus, nationality, reffredto, reffredby, dateandtime, notes, diagnosis,"
    " photofile, insurance, patientstatus");
// Must equal the number of names in Columns and of values toRow returns: saveGeneral indexes both
// up to it.
constexpr int ColumnCount = 29;

} // namespace

// Texts go through stored and dates through storedDate; an unknown age becomes a null int so the
// column holds NULL, and patientstatus is kept as 1 or 0.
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
    // A short row gives a default GeneralInfo (patientId 0, patientstatus true) instead of reading
    // past its end.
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
    // Dates are read as ISO text; a NULL or unparseable value leaves an invalid QDate.
    g.dateofbirth = QDate::fromString(r[17].toString(), Qt::ISODate);
    // A NULL age leaves the optional empty rather than reading it as 0.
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

qint64 nextPatientNumber()
{
    // Each inner MAX is NULL for an empty table and the outer MAX skips NULLs, so the result is
    // NULL only when all six are empty. Example: generalinfo up to 40 and images up to 52 give 53.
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

Saved saveGeneral(GeneralInfo g, qint64 rowId, const QImage &chosenPhoto)
{
    Saved out;
    const QImage photo = picturestore::photoToKeep(chosenPhoto);
    if (rowId == 0) {
        db::Transaction t(db::live(), db::Transaction::Mode::Immediate);
        // Checked again under the write lock: another program on the file may have used the
        // number since the window proposed it.
        const qint64 next = nextPatientNumber();
        // The number is only ever raised: proposed 10 with next 12 becomes 12, while a proposed 15
        // is kept.
        if (g.patientId < next)
            g.patientId = next;
        // The photo's path follows the number, so it is written only once the number is settled.
        picturestore::Pending file =
            picturestore::Pending::write(photo, picturestore::pathForNumber(g.patientId));
        g.photofile = file.finalPath();
        QVariantList binds;
        for (const QVariant &v : toRow(g))
            binds.append(v);
        // One "?" per column, joined as "?,?,...", bound in the order of toRow.
        const QStringList marks(ColumnCount, QStringLiteral("?"));
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (%1) VALUES (%2)")
                            .arg(Columns, marks.join(QLatin1Char(','))),
                        binds);
        // Read inside the same transaction, so it is the rowid of the insert just made.
        out.rowId = db::live().scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        // Both commits come only after the insert and the rowid read have succeeded.
        file.commit();
        t.commit();
    } else {
        db::Transaction t(db::live());
        picturestore::Pending file =
            picturestore::Pending::write(photo, picturestore::pathForNumber(g.patientId));
        g.photofile = file.finalPath();
        QVariantList binds;
        QStringList sets;
        // The column names for the SET list, taken from Columns so they stay in step with toRow.
        const QStringList names = Columns.split(QLatin1Char(','));
        const db::Row row = toRow(g);
        for (int i = 0; i < ColumnCount; ++i) {
            sets.append(names[i].trimmed() + QStringLiteral(" = ?"));
            binds.append(row[i]);
        }
        // Binds follow the placeholders: the 29 SET values, then rowid, then patientId for the
        // WHERE.
        binds.append(rowId);
        // The number too: a row removed meanwhile may have left its place to another patient.
        binds.append(g.patientId);
        const int changed =
            db::live().exec(QStringLiteral("UPDATE generalinfo SET %1 WHERE rowid = ? AND"
                                           " patientId = ?")
                                .arg(sets.join(QStringLiteral(", "))),
                            binds);
        // Zero changed rows means the row was deleted or now holds another number; the throw comes
        // before either commit.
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

std::optional<StoredPatient> readPatient(qint64 patientId)
{
    // When several rows share the number, the lowest rowid is taken.
    const auto rows = db::live().select(
        QStringLiteral(
            "SELECT rowid, %1 FROM generalinfo WHERE patientId = ? ORDER BY rowid LIMIT 1")
            .arg(Columns),
        {patientId});
    if (rows.isEmpty())
        return std::nullopt;
    StoredPatient out;
    db::Row row = rows.first();
    // Removing the leading rowid leaves the 29 positions fromRow expects.
    out.rowId = row.takeFirst().toLongLong();
    out.row = fromRow(row);
    return out;
}

Holders holdersOf(qint64 patientId, int named)
{
    Holders out;
    out.count = db::live()
                    .scalar(QStringLiteral("SELECT COUNT(*) FROM generalinfo WHERE patientId = ?"),
                            {patientId})
                    .toInt();
    // A number held by one row or none is not shared, so no names are read.
    if (out.count < 2)
        return out;
    // named caps how many holders' names are listed; count still tells how many there are.
    const auto rows =
        db::live().select(QStringLiteral("SELECT firstname, middlename, lastname FROM generalinfo"
                                         " WHERE patientId = ? ORDER BY rowid LIMIT ?"),
                          {patientId, named});
    for (const auto &r : rows)
        out.names.append(shown(r[0]) + QLatin1Char(' ') + shown(r[1]) + QLatin1Char(' ') +
                         shown(r[2]));
    return out;
}

qint64 rowListedAs(qint64 patientId, const QString &names)
{
    // Joined as the list joins the names it reads, a missing one as an empty text.
    const auto rows = db::live().select(
        QStringLiteral("SELECT rowid FROM generalinfo WHERE patientId = ? AND"
                       " ifnull(firstname, '') || ' ' || ifnull(middlename, '') || ' ' ||"
                       " ifnull(lastname, '') = ? ORDER BY rowid LIMIT 2"),
        {patientId, names});
    // LIMIT 2 is enough to tell one match from several; none or several both give 0.
    return rows.size() == 1 ? rows.first()[0].toLongLong() : 0;
}

} // namespace patientstore

namespace recordstables {

int patientCount()
{
    return db::live().scalar(QStringLiteral("SELECT COUNT(*) FROM generalinfo")).toInt();
}

QStringList latestPatientNames(int count)
{
    // The last rows in stored order are the patients added most recently.
    const auto rows =
        db::live().select(QStringLiteral("SELECT firstname, middlename, lastname"
                                         " FROM generalinfo ORDER BY rowid DESC LIMIT ?"),
                          {count});
    QStringList out;
    // Names are joined from the raw values, not through shown; a NULL part becomes an empty text
    // between the spaces.
    for (const auto &r : rows)
        out.append(r[0].toString() + QLatin1Char(' ') + r[1].toString() + QLatin1Char(' ') +
                   r[2].toString());
    return out;
}

QString patientName(qint64 patientId)
{
    const auto rows = db::live().select(QStringLiteral("SELECT firstname, middlename, lastname"
                                                       " FROM generalinfo WHERE patientId = ?"
                                                       " ORDER BY rowid LIMIT 1"),
                                        {patientId});
    if (rows.isEmpty())
        return QString();
    const auto &r = rows.first();
    // Only the lowest rowid's names are used when the number is shared.
    return r[0].toString() + QLatin1Char(' ') + r[1].toString() + QLatin1Char(' ') +
           r[2].toString();
}

} // namespace recordstables
