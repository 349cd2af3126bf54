// The existing-patient window on 1,000,000 patients, each with a chart, two tests performed, a
// suggestion, a clinical image and a nurse observation:
// - Delete Record's storage (one patient's rows in one transaction, then its picture files)
//   against the same DELETE statements run raw in one transaction and the same files removed.
//   Goal: at most 2x.
// - Opening a patient: prints the time.
// - Tab switching on a patient with 1,000 chart, test and image rows: each tab made current
//   against the SELECTs behind what that tab shows, run raw (the chart tab reads the first chart
//   row; the test grids are filled at load, so their side is the header alone). Goal: at most 2x,
//   set when the raw side read through QtSql; printed against the C API and against QtSql.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmpatientinfo.h"
#include "records/patientprocedures.h"
#include "records/patientstore.h"
#include "services/database.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {
constexpr int Patients = 1000000;
// The patient with many rows, for the tabs.
constexpr qint64 BigPatient = Patients + 1;
constexpr int BigRows = 1000;
QTemporaryDir g_dir;

void seed()
{
    platform::setProgramFolder(g_dir.path());
    const QString images = picturestore::folder() + QLatin1Char('/');
    QRandomGenerator rng(11);
    db::Transaction t;
    Raw q(QStringLiteral(
        "INSERT INTO generalinfo (patientId, firstname, middlename, lastname, city, address,"
        " gender, dateofbirth, age, dateandtime, notes, diagnosis, photofile, insurance,"
        " patientstatus) VALUES (?, ?, ?, ?, 'Springfield', '1200 Long Road', 'Female', ?, 50, ?,"
        " 'Allergic to penicillin.', 'Hypertension', ?, 'Acme', 1)"));
    const QDate base(1930, 1, 1);
    for (qint64 id = 1; id <= BigPatient; ++id) {
        q.bind(1, id);
        q.bind(2, randomWord(rng, 3, QString()));
        q.bind(3, id % 3 ? QString() : randomWord(rng, 2, QString()));
        q.bind(4, randomWord(rng, 4, QString()));
        q.bind(5, base.addDays(rng.bounded(30000)).toString(Qt::ISODate));
        q.bind(6, QDate(2000, 1, 1).addDays(rng.bounded(9000)).toString(Qt::ISODate));
        q.bind(7, images + QString::number(id) + QStringLiteral(".bmp"));
        q.run();
    }
    // The other rows in bulk, from the general rows.
    const QString each = QStringLiteral(" FROM generalinfo WHERE patientId <= %1").arg(Patients);
    db::exec(QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chartdate, charttime,"
                            " chiefcomplaint, familyhistory, medicationprescription,"
                            " pastmedicalhistory, physicalexamination, progressnotes)"
                            " SELECT firstname, patientId, '2026-01-02', '10:00:00', 'Headache',"
                            " 'None', 'Paracetamol 500 mg', 'Asthma', 'Normal', 'Better'") +
             each);
    for (const char *name : {"Blood count", "Chest X-ray"})
        db::exec(QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                                " testdescription, testresult, testcenter) SELECT patientId,"
                                " '2026-01-03', ?, 'Routine', 'Normal', 'City Lab'") +
                     each,
                 {QLatin1String(name)});
    db::exec(QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testdate, testname,"
                            " testdescription) SELECT patientId, '2026-02-01', 'MRI', 'Head'") +
             each);
    db::exec(QStringLiteral("INSERT INTO images (patientname, image_id, imagedate, imagetime,"
                            " annotation, description, comment, imagefile, imageno) SELECT"
                            " firstname, patientId, '2026-01-03', '10:05:00', 'xray', 'Chest',"
                            " 'Clear', ? || patientId || '0xray.bmp', 0") +
                 each,
             {images});
    db::exec(QStringLiteral("INSERT INTO nurse_observation (nursename, patient_id,"
                            " observationtime, observation) SELECT 'Kim', patientId,"
                            " '2026-01-02 11:00:00', 'Slept well'") +
             each);
    // The big patient: a thousand rows of each kind.
    for (int i = 0; i < BigRows; ++i) {
        db::exec(QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chiefcomplaint)"
                                " VALUES ('Big', ?, 'Headache')"),
                 {BigPatient});
        db::exec(QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                                " testresult) VALUES (?, '2026-01-03', 'CBC', 'Normal')"),
                 {BigPatient});
        db::exec(QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testdate, testname)"
                                " VALUES (?, '2026-02-01', 'MRI')"),
                 {BigPatient});
        db::exec(QStringLiteral("INSERT INTO images (patientname, image_id, imagedate, imagetime,"
                                " annotation, imagefile, imageno) VALUES ('Big', ?, '2026-01-03',"
                                " '10:05:00', 'scan', ?, ?)"),
                 {BigPatient, images + QStringLiteral("big.bmp"), i});
    }
    t.commit();
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    picturestore::save(picture, images + QStringLiteral("big.bmp"));
    picturestore::save(picture, picturestore::pathForNumber(BigPatient));
}

void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("BM");
}

// The two picture files of a seeded patient, made before each delete.
QStringList filesOf(qint64 id)
{
    return {picturestore::pathForNumber(id),
            picturestore::pathFor(QString::number(id) + QStringLiteral("0xray.bmp"))};
}

// Each side deletes patients of its own half, one per iteration.
qint64 g_nextWindow = 1;
qint64 g_nextRaw = Patients / 2 + 1;

void deleteStore(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = g_nextWindow++;
        for (const QString &f : filesOf(id))
            touch(f);
        state.ResumeTiming();
        const QStringList left = patientstore::deletePatient(id);
        if (!left.isEmpty())
            state.SkipWithError("a file was not removed");
    }
}

void deleteRaw(benchmark::State &state)
{
    static const char *const Deletes[] = {"DELETE FROM generalinfo WHERE patientId = ?",
                                          "DELETE FROM clinicalinfo WHERE chartid = ?",
                                          "DELETE FROM test_performed WHERE Test_Report_ID = ?",
                                          "DELETE FROM test_suggested WHERE Test_Report_ID = ?",
                                          "DELETE FROM images WHERE image_id = ?",
                                          "DELETE FROM nurse_observation WHERE patient_id = ?"};
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = g_nextRaw++;
        const QStringList files = filesOf(id);
        for (const QString &f : files)
            touch(f);
        state.ResumeTiming();
        rawExec(QStringLiteral("BEGIN"));
        for (const char *sql : Deletes)
            Raw(QLatin1String(sql)).bind(1, id).run();
        rawExec(QStringLiteral("COMMIT"));
        for (const QString &f : files)
            QFile::remove(f);
    }
}

frmpatientinfo *openWindow(qint64 id)
{
    session().CurrentPatientID = id;
    patientprocedures::OpenPatient(id);
    frmpatientinfo *f = platform::Forms::loaded<frmpatientinfo>();
    return f;
}

void openPatient(benchmark::State &state)
{
    qint64 id = Patients / 4;
    for (auto _ : state) {
        state.PauseTiming();
        platform::Forms::unload<frmpatientinfo>();
        state.ResumeTiming();
        frmpatientinfo *f = openWindow(id++);
        benchmark::DoNotOptimize(f);
    }
    platform::Forms::unload<frmpatientinfo>();
}

void switchTab(benchmark::State &state, int tab)
{
    platform::Forms::unload<frmpatientinfo>();
    frmpatientinfo *f = openWindow(BigPatient);
    // Painting is left out, as the raw side has no screen.
    f->frame()->hide();
    for (auto _ : state) {
        state.PauseTiming();
        f->SSTab1->setCurrentIndex(0);
        state.ResumeTiming();
        f->SSTab1->setCurrentIndex(tab);
    }
    platform::Forms::unload<frmpatientinfo>();
}

// Every value of every row, as a grid fills its cells.
void readAll(const QString &sql)
{
    Raw q(sql);
    q.bind(1, BigPatient);
    const int columns = sqlite3_column_count(q.get());
    qint64 n = 0;
    while (q.step())
        for (int c = 0; c < columns; ++c)
            n += q.text(c).size();
    benchmark::DoNotOptimize(n);
}

void rawTab(benchmark::State &state, const QStringList &selects)
{
    for (auto _ : state)
        for (const QString &sql : selects)
            readAll(sql);
}

// The same reads through QtSql, on a connection of its own: what the goal was first set against.
void qtSqlTab(benchmark::State &state, const QStringList &selects)
{
    const QString name = QStringLiteral("qtsql");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(db::databasePath());
        c.open();
        for (auto _ : state)
            for (const QString &sql : selects) {
                QSqlQuery q(c);
                q.prepare(sql);
                q.addBindValue(BigPatient);
                q.exec();
                qint64 n = 0;
                while (q.next())
                    for (int i = 0; i < q.record().count(); ++i)
                        n += q.value(i).toString().size();
                benchmark::DoNotOptimize(n);
            }
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    seed();
    platform::msgboxscript::start();

    benchmark::RegisterBenchmark("raw/delete", deleteRaw)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("window/delete", deleteStore)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
    benchmark::RegisterBenchmark("window/open patient", openPatient)->Unit(benchmark::kMillisecond);

    struct Tab
    {
        const char *name;
        int index;
        QStringList selects;
    };
    const std::vector<Tab> tabs = {
        {"chart",
         1,
         {QStringLiteral("SELECT rowid, patientname, chartid, chiefcomplaint, familyhistory,"
                         " medicationprescription, pastmedicalhistory, physicalexamination,"
                         " progressnotes FROM clinicalinfo WHERE chartid = ? ORDER BY rowid"
                         " LIMIT 1")}},
        {"tests",
         2,
         {QStringLiteral("SELECT * FROM test_performed WHERE Test_Report_ID = ?"),
          QStringLiteral("SELECT * FROM test_suggested WHERE Test_Report_ID = ?")}},
        {"images", 3, {QStringLiteral("SELECT * FROM images WHERE image_id = ?")}},
    };
    for (const Tab &t : tabs) {
        const QStringList selects = t.selects;
        const int index = t.index;
        benchmark::RegisterBenchmark((std::string("raw/tab ") + t.name).c_str(),
                                     [selects](benchmark::State &s) { rawTab(s, selects); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("qtsql/tab ") + t.name).c_str(),
                                     [selects](benchmark::State &s) { qtSqlTab(s, selects); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("window/tab ") + t.name).c_str(),
                                     [index](benchmark::State &s) { switchTab(s, index); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    const auto ratio = [&reporter](const std::string &name, const std::string &suffix = {}) {
        const double w = reporter.of("window/" + name + suffix);
        const double r = reporter.of("raw/" + name + suffix);
        if (r > 0)
            std::printf("%-12s window %9.3f ms, raw %9.3f ms: ratio %.2fx (goal <= 2x)\n",
                        name.c_str(), w * 1e3, r * 1e3, w / r);
    };
    ratio("delete", "/iterations:200");
    for (const Tab &t : tabs) {
        const std::string name = std::string("tab ") + t.name;
        ratio(name);
        if (const double q = reporter.of("qtsql/" + name); q > 0)
            std::printf("%-12s against the same reads through QtSql (%.3f ms): ratio %.2fx\n",
                        name.c_str(), q * 1e3, reporter.of("window/" + name) / q);
    }
    std::printf("%-12s %9.3f ms\n", "open patient", reporter.of("window/open patient") * 1e3);
    db::close();
    return 0;
}
