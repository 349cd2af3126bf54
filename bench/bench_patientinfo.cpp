// The existing-patient window on 1,000,000 patients, each with a chart, two tests performed, a
// suggestion, a clinical image and a nurse observation. Each measure is a set of interleaved
// pairs of the program's side and its baseline (fastest / median / slowest ratio printed); every
// baseline is the engine's limit in plain C over the sqlite3 C API (statements prepared once,
// values' UTF-8 bytes copied into one compact block, files removed with the C library), with no
// Qt type.
// - Delete Record's storage (one patient's rows in one transaction, then its picture files)
//   against the same DELETE statements in one transaction and the same files removed.
//   Goal: at most 2x.
// - Opening a patient: prints the time.
// - Tab switching on a patient with 1,000 chart, test and image rows: each tab made current, 200
//   times per run (one switch is too short to time alone), against the SELECTs behind what that
//   tab shows, 200 times (the chart tab reads the first chart row; the test grids are filled at
//   load, so the tests tab reads nothing and shows Qt's page change alone, printed as the
//   reference for the goal). Goal: the chart tab at most the page change plus twice its read
//   (against plain C a switch is mostly Qt's page change, which the window's layout sets); the
//   images tab, which fills a grid of 1,000 rows, at most 3x (a bare table of a read's cells
//   alone costs about 2x the read: see bench_charts).
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"

#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/deletionstore.h"
#include "records/frmpatientinfo.h"
#include "records/patientprocedures.h"
#include "services/database.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    db::Transaction t(db::live());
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
    db::live().exec(
        QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chartdate, charttime,"
                       " chiefcomplaint, familyhistory, medicationprescription,"
                       " pastmedicalhistory, physicalexamination, progressnotes)"
                       " SELECT firstname, patientId, '2026-01-02', '10:00:00', 'Headache',"
                       " 'None', 'Paracetamol 500 mg', 'Asthma', 'Normal', 'Better'") +
        each);
    for (const char *name : {"Blood count", "Chest X-ray"})
        db::live().exec(
            QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                           " testdescription, testresult, testcenter) SELECT patientId,"
                           " '2026-01-03', ?, 'Routine', 'Normal', 'City Lab'") +
                each,
            {QLatin1String(name)});
    db::live().exec(
        QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testdate, testname,"
                       " testdescription) SELECT patientId, '2026-02-01', 'MRI', 'Head'") +
        each);
    db::live().exec(
        QStringLiteral("INSERT INTO images (patientname, image_id, imagedate, imagetime,"
                       " annotation, description, comment, imagefile, imageno) SELECT"
                       " firstname, patientId, '2026-01-03', '10:05:00', 'xray', 'Chest',"
                       " 'Clear', ? || patientId || '0xray.bmp', 0") +
            each,
        {images});
    db::live().exec(QStringLiteral("INSERT INTO nurse_observation (nursename, patient_id,"
                                   " observationtime, observation) SELECT 'Kim', patientId,"
                                   " '2026-01-02 11:00:00', 'Slept well'") +
                    each);
    // The big patient: a thousand rows of each kind.
    for (int i = 0; i < BigRows; ++i) {
        db::live().exec(
            QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chiefcomplaint)"
                           " VALUES ('Big', ?, 'Headache')"),
            {BigPatient});
        db::live().exec(
            QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                           " testresult) VALUES (?, '2026-01-03', 'CBC', 'Normal')"),
            {BigPatient});
        db::live().exec(
            QStringLiteral("INSERT INTO test_suggested (Test_Report_ID, testdate, testname)"
                           " VALUES (?, '2026-02-01', 'MRI')"),
            {BigPatient});
        db::live().exec(
            QStringLiteral("INSERT INTO images (patientname, image_id, imagedate, imagetime,"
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

// Each side deletes patients of its own half, one per run.
qint64 g_nextWindow = 1;
qint64 g_nextRaw = Patients / 2 + 1;

frmpatientinfo *openWindow(qint64 id)
{
    session().CurrentPatientID = id;
    patientprocedures::OpenPatient(id);
    frmpatientinfo *f = platform::Forms::loaded<frmpatientinfo>();
    return f;
}

// The plain C side of Delete Record: the statements prepared once, the files removed by name.
struct RawDelete
{
    std::vector<sqlite3_stmt *> statements;
    sqlite3_stmt *begin = nullptr, *commit = nullptr;
    std::vector<std::string> files;
    RawDelete()
    {
        static const char *const Deletes[] = {"DELETE FROM generalinfo WHERE patientId = ?",
                                              "DELETE FROM clinicalinfo WHERE chartid = ?",
                                              "DELETE FROM test_performed WHERE Test_Report_ID = ?",
                                              "DELETE FROM test_suggested WHERE Test_Report_ID = ?",
                                              "DELETE FROM images WHERE image_id = ?",
                                              "DELETE FROM nurse_observation WHERE patient_id = ?"};
        for (const char *sql : Deletes) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db::live().handle(), sql, -1, &s, nullptr);
            statements.push_back(s);
        }
        sqlite3_prepare_v2(db::live().handle(), "BEGIN", -1, &begin, nullptr);
        sqlite3_prepare_v2(db::live().handle(), "COMMIT", -1, &commit, nullptr);
    }
    ~RawDelete()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
    }
    void run(qint64 id)
    {
        sqlite3_step(begin);
        sqlite3_reset(begin);
        for (sqlite3_stmt *s : statements) {
            sqlite3_bind_int64(s, 1, id);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_step(commit);
        sqlite3_reset(commit);
        for (const std::string &f : files)
            std::remove(f.c_str());
    }
};

// The plain C side of a tab: its SELECTs prepared once, read into one compact block.
struct RawTab
{
    std::vector<sqlite3_stmt *> statements;
    CompactRows rows;
    explicit RawTab(const std::vector<const char *> &selects)
    {
        for (const char *sql : selects) {
            sqlite3_stmt *s = nullptr;
            sqlite3_prepare_v2(db::live().handle(), sql, -1, &s, nullptr);
            sqlite3_bind_int64(s, 1, BigPatient);
            statements.push_back(s);
        }
    }
    ~RawTab()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
    }
    void read()
    {
        rows.clear();
        for (sqlite3_stmt *s : statements)
            rows.read(s);
        benchmark::DoNotOptimize(rows.bytes.data());
    }
};

constexpr int Switches = 200;
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    seed();
    platform::msgboxscript::start();

    // Delete Record, a patient of each side's own half per run.
    RawDelete raw;
    const auto touchAll = [](const QStringList &files) {
        for (const QString &f : files)
            touch(f);
    };
    touchAll(filesOf(g_nextWindow));
    const auto nextRaw = [&raw, &touchAll] {
        const QStringList files = filesOf(g_nextRaw);
        touchAll(files);
        raw.files.clear();
        for (const QString &f : files)
            raw.files.push_back(QFile::encodeName(f).toStdString());
    };
    nextRaw();
    bool left = false;
    const WarmAndFresh deletes =
        timeWarmAndFresh(7, 20,
                         {[&left] { left |= !patientstore::deletePatient(g_nextWindow).isEmpty(); },
                          [&touchAll] { touchAll(filesOf(++g_nextWindow)); }},
                         {[&raw] { raw.run(g_nextRaw); },
                          [&nextRaw] {
                              ++g_nextRaw;
                              nextRaw();
                          }});
    if (left) {
        std::fprintf(stderr, "Delete Record left a file\n");
        return 1;
    }

    // Opening a patient.
    std::vector<double> opens;
    for (qint64 id = Patients / 4; id < Patients / 4 + 20; ++id) {
        platform::Forms::unload<frmpatientinfo>();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(openWindow(id));
        opens.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    platform::Forms::unload<frmpatientinfo>();

    // Tab switching: the window painted nowhere, as the baseline has no screen.
    frmpatientinfo *f = openWindow(BigPatient);
    f->frame()->hide();
    const auto switches = [f](int tab) {
        return [f, tab] {
            double total = 0;
            for (int i = 0; i < Switches; ++i) {
                f->SSTab1->setCurrentIndex(0);
                const auto start = std::chrono::steady_clock::now();
                f->SSTab1->setCurrentIndex(tab);
                total +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            return total;
        };
    };
    struct Tab
    {
        const char *name;
        int index;
        std::vector<const char *> selects;
    };
    const std::vector<Tab> tabs = {
        {"chart",
         1,
         {"SELECT rowid, patientname, chartid, chiefcomplaint, familyhistory,"
          " medicationprescription, pastmedicalhistory, physicalexamination, progressnotes"
          " FROM clinicalinfo WHERE chartid = ? ORDER BY rowid LIMIT 1"}},
        {"tests", 2, {}},
        {"images", 3, {"SELECT * FROM images WHERE image_id = ?"}},
    };
    std::vector<WarmAndFresh> tabPairs;
    for (const Tab &t : tabs) {
        RawTab tab(t.selects);
        // The window shows what the baseline reads: the chart's first row, every image row.
        tab.read();
        if (t.index == 1) {
            f->SSTab1->setCurrentIndex(1);
            const auto [text, n] = tab.rows.at(3);
            if (f->txtcc->toPlainText() != QString::fromUtf8(text, qsizetype(n))) {
                std::fprintf(stderr, "the chart tab does not show the baseline's row\n");
                return 1;
            }
        }
        if (t.index == 3) {
            f->SSTab1->setCurrentIndex(3);
            if (f->MSFlexGrid3->Rows() - 1 != BigRows) {
                std::fprintf(stderr, "the images tab does not list the baseline's rows\n");
                return 1;
            }
        }
        tabPairs.push_back(timeWarmAndFresh(7, 3, PairSide::measured(switches(t.index)),
                                            PairSide([&tab] {
                                                for (int i = 0; i < Switches; ++i)
                                                    tab.read();
                                            }).dropping([&tab] { tab.rows = CompactRows(); })));
    }
    platform::Forms::unload<frmpatientinfo>();

    std::printf("\n");
    deletes.print("Delete Record", "<= 2x");
    std::printf("open patient: %.3f ms (median of %zu)\n", Pairs::median(opens) * 1e3,
                opens.size());
    for (const bool warm : {true, false}) {
        const auto of = [warm](const WarmAndFresh &both) -> const Pairs & {
            return warm ? both.warm : both.fresh;
        };
        const char *memory = warm ? ", warm" : ", first press";
        const double pageChange = Pairs::median(of(tabPairs[1]).program);
        for (size_t i = 0; i < tabs.size(); ++i) {
            const std::string what = std::string("tab ") + tabs[i].name + ", one switch" + memory;
            if (tabs[i].selects.empty())
                std::printf("%s (Qt's page change alone, nothing read): %.4f ms\n", what.c_str(),
                            pageChange * 1e3 / Switches);
            else
                of(tabPairs[i])
                    .print(what.c_str(), i == 0 ? "the page change plus twice the read" : "<= 3x",
                           1e3 / Switches);
        }
        const Pairs &chart = of(tabPairs[0]);
        std::printf("chart tab%s against its goal (the page change, %.4f ms, plus twice the "
                    "read): %.2fx of the goal\n",
                    memory, pageChange * 1e3 / Switches,
                    Pairs::median(chart.program) /
                        (pageChange + 2 * Pairs::median(chart.baseline)));
    }
    db::close();
    return 0;
}
