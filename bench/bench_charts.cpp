// Nurse and medication chart speed, each as interleaved pairs of the program's side and its
// baseline (fastest / median / slowest ratio printed).
//   Nurse chart: the nurse chart opened for a patient with 2,000 observations in a table of
//   2,000,000. Observation window: the observation window opened for the same patient with
//   100,000 chart rows in the table. Baseline of both: what the engine needs, in plain C over
//   the sqlite3 C API: the same indexed SELECTs stepped and their values' UTF-8 bytes copied into
//   one compact block (no Qt type). Goal: at most 10x. The least any window showing these 8,000
//   cells costs, a bare table of them shown, is itself about 2x the read (printed as a reference;
//   1.85x-2.28x in three runs, the windows 6.4x-8.1x); the fit (columns, wrapped rows counted
//   from character widths, cells in other scripts laid out by Qt) and the window's own widgets
//   come on top of that.
//   Medication Export: Export of 1,000 rows into a chart box holding 1 MB of text, against the
//   same text put into the same kind of box with one cursor insertion (the baseline of a widget's
//   work is that widget's own fastest path). Goal: at most 2x.
// Names and observations are as a clinic has them: about one name in ten with an accent, a few
// percent in other scripts, observations of a few words to a few lines, some with a URL.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"

#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/program.h"
#include "records/frmmedication.h"
#include "records/frmnurse.h"
#include "records/frmnursechart.h"
#include "services/database.h"
#include "services/shellservices.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>

namespace {
constexpr qint64 Patient = 12;
constexpr int Observations = 2'000'000;
constexpr int PerPatient = 2000;
constexpr int ChartRows = 100'000;
constexpr int Exported = 1000;

// A nurse's name: one in ten with an accent, a few in other scripts.
QString nurseName(QRandomGenerator &rng)
{
    static const char *const plain[] = {
        "Mary Okafor", "Lena Brandt", "Ina Kowalski", "Hallie Brandt", "Sam Patel",
        "Grace Lee",   "Tom Nguyen",  "Amara Singh",  "Kim Olsen",     "Ruth Evans"};
    static const char *const accented[] = {"Zoë Müller", "José Peña", "Renée Côté", "Åsa Lindqvist",
                                           "Łucja Nowak"};
    static const char *const other[] = {"Γεώργιος Παπαδόπουλος", "Анна Смирнова", "王芳",
                                        "فاطمة الزهراء"};
    const int r = int(rng.bounded(100));
    if (r < 10)
        return QString::fromUtf8(accented[rng.bounded(5)]);
    if (r < 14)
        return QString::fromUtf8(other[rng.bounded(4)]);
    return QString::fromUtf8(plain[rng.bounded(10)]);
}

// An observation of one to four phrases, now and then long, with a URL, accents or another
// script.
QString observation(QRandomGenerator &rng, int i)
{
    static const char *const phrases[] = {
        "slept well",
        "ate breakfast",
        "pulse %1, BP 120/80",
        "temperature 37.%1 C",
        "resting, no complaints",
        "wound dressing changed, clean and dry",
        "drank two glasses of water",
        "walked to the window with help",
        "patient reports mild headache, paracetamol given as prescribed",
        "see https://example.org/clinic/protocols/wound-care-v2.pdf",
        "état fébrile léger, réhydratation",
        "Übelkeit nach dem Frühstück",
        "患者は夜間よく眠った",
        "Ο ασθενής κοιμήθηκε καλά"};
    QString text;
    const int n = 1 + int(rng.bounded(4));
    for (int k = 0; k < n; ++k) {
        int p = int(rng.bounded(100));
        p = p < 86 ? p % 9 : p < 90 ? 9 : p < 96 ? 10 + p % 2 : 12 + p % 2;
        if (!text.isEmpty())
            text += rng.bounded(6) ? QStringLiteral(", ") : QStringLiteral(".\n");
        const QString phrase = QString::fromUtf8(phrases[p]);
        text += phrase.contains(QLatin1String("%1")) ? phrase.arg(60 + i % 40) : phrase;
    }
    return text;
}

void seed()
{
    QRandomGenerator rng(5);
    db::Transaction t(db::live());
    Raw q(QStringLiteral("INSERT INTO nurse_observation VALUES (?, ?, ?, ?)"));
    const int stride = Observations / PerPatient;
    for (int i = 0; i < Observations; ++i) {
        q.bind(1, nurseName(rng));
        q.bind(2, i % stride == 0 ? Patient : qint64(1000 + i % 5000));
        q.bind(3, QStringLiteral("2026-03-01 08:%1:%2")
                      .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(i % 60, 2, 10, QLatin1Char('0')));
        q.bind(4, observation(rng, i));
        q.run();
    }
    Raw c(QStringLiteral("INSERT INTO clinicalinfo (chartid, medicationprescription)"
                         " VALUES (?, ?)"));
    for (int i = 0; i < ChartRows; ++i) {
        c.bind(1, i == ChartRows / 2 ? Patient : qint64(1000 + i));
        c.bind(2, QStringLiteral("01/02/2026 10:00\nAmoxicillin 500 mg\nrow %1").arg(i));
        c.run();
    }
    t.commit();
}

const char *const ObservationSql = "SELECT nursename, patient_id, observationtime, observation"
                                   " FROM nurse_observation WHERE patient_id = ? ORDER BY rowid";
const char *const MedicationSql = "SELECT medicationprescription FROM clinicalinfo"
                                  " WHERE chartid = ? ORDER BY rowid LIMIT 1";

// The plain C side: the statements prepared once, as the engine would be driven at its best.
struct Baseline
{
    sqlite3_stmt *observations = nullptr, *medication = nullptr;
    CompactRows rows;
    Baseline()
    {
        sqlite3_prepare_v2(db::live().handle(), ObservationSql, -1, &observations, nullptr);
        sqlite3_prepare_v2(db::live().handle(), MedicationSql, -1, &medication, nullptr);
        sqlite3_bind_int64(observations, 1, Patient);
        sqlite3_bind_int64(medication, 1, Patient);
    }
    ~Baseline()
    {
        sqlite3_finalize(observations);
        sqlite3_finalize(medication);
    }
    void chart()
    {
        rows.clear();
        rows.read(observations);
        benchmark::DoNotOptimize(rows.bytes.data());
    }
    // What it keeps for the next run, let go before a first press.
    void drop() { rows = CompactRows(); }
    void window()
    {
        rows.clear();
        rows.read(medication);
        rows.read(observations);
        benchmark::DoNotOptimize(rows.bytes.data());
    }
};

QString valueAt(const CompactRows &rows, std::size_t i)
{
    const auto [p, n] = rows.at(i);
    return QString::fromUtf8(p, qsizetype(n));
}

// The grid shows the baseline's rows, in its order: names, numbers and observations.
bool sameRows(const platform::FlexGrid *grid, const CompactRows &rows, std::size_t first)
{
    if (std::size_t(grid->Rows() - 1) * 4 != rows.count() - first)
        return false;
    for (int r = 1; r < grid->Rows(); ++r)
        for (const int c : {0, 1, 3})
            if (grid->TextMatrix(r, c) != valueAt(rows, first + std::size_t(r - 1) * 4 + c))
                return false;
    return true;
}

void closeForms()
{
    platform::Forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString megabyte()
{
    QString s;
    for (int i = 0; s.size() < 1'000'000; ++i)
        s +=
            QStringLiteral("01/02/2026 10:00:00\nAmoxicillin 500 mg three times a day %1\n").arg(i);
    return s;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    cachedFixture(QStringLiteral("charts-2m-v2"), seed);
    auto *main = new mdifrmzevra();
    main->resize(1280, 900);
    main->show();
    // A long run must not meet the idle log-off's or the backup reminder's dialog.
    main->tmrtimeout.stop();
    main->tmrbckup.stop();
    QCoreApplication::processEvents();
    QObject patientWindow;
    frmnursechart::setPatientSource(&patientWindow, [] { return Patient; });
    services::shell().setSelectedPatientProvider(
        &patientWindow, [] { return std::optional(services::ListedPatient{Patient}); });
    Baseline baseline;

    // Both sides give the same rows.
    baseline.chart();
    auto *chart = platform::Forms::show<frmnursechart>();
    QCoreApplication::processEvents();
    if (baseline.rows.count() != PerPatient * 4 ||
        !sameRows(chart->MSFlexGrid1, baseline.rows, 0)) {
        std::fprintf(stderr, "the nurse chart does not show the baseline's rows\n");
        return 1;
    }
    closeForms();
    baseline.window();
    auto *window = platform::Forms::show<frmnurse>();
    QCoreApplication::processEvents();
    if (window->Text2->toPlainText() != valueAt(baseline.rows, 0) ||
        !sameRows(window->MSFlexGrid1, baseline.rows, 1)) {
        std::fprintf(stderr, "the observation window does not show the baseline's rows\n");
        return 1;
    }
    closeForms();

    const WarmAndFresh chartPairs = timeWarmAndFresh(
        7, 3,
        {[] {
             platform::Forms::show<frmnursechart>();
             QCoreApplication::processEvents();
         },
         closeForms},
        PairSide([&baseline] { baseline.chart(); }).dropping([&baseline] { baseline.drop(); }));
    // For the goal: the least any window showing these rows costs, a bare table of their cells.
    const WarmAndFresh barePairs = timeWarmAndFresh(
        7, 3,
        {[&baseline] {
             baseline.chart();
             QTableWidget table(PerPatient + 1, 4);
             for (int r = 0; r < PerPatient; ++r)
                 for (int c = 0; c < 4; ++c)
                     table.setItem(
                         r + 1, c,
                         new QTableWidgetItem(valueAt(baseline.rows, std::size_t(r) * 4 + c)));
             table.show();
             QCoreApplication::processEvents();
         },
         {}},
        PairSide([&baseline] { baseline.chart(); }).dropping([&baseline] { baseline.drop(); }));
    const WarmAndFresh windowPairs = timeWarmAndFresh(
        7, 3,
        {[] {
             platform::Forms::show<frmnurse>();
             QCoreApplication::processEvents();
         },
         closeForms},
        PairSide([&baseline] { baseline.window(); }).dropping([&baseline] { baseline.drop(); }));

    // Medication Export against one insertion of the same text into the same kind of box.
    QWidget opener;
    auto *box = new QPlainTextEdit(&opener);
    opener.show();
    auto *m = frmmedication::openFor(QStringLiteral("recordbook"), {box, &opener, {}});
    for (int i = 0; i < Exported; ++i) {
        m->txtmed->setText(QStringLiteral("Medication number %1").arg(i));
        m->txtmedduration->setText(QStringLiteral("7 days"));
        m->txtdose->setText(QStringLiteral("night"));
        m->cmdadd->click();
    }
    QPlainTextEdit rawBox;
    rawBox.show();
    const QString base = megabyte();
    QString text;
    for (int i = 0; i < Exported; ++i)
        text += QStringLiteral("\n14/12/2026 10:11:12\nMedication number %1\n").arg(i);
    box->setPlainText(base);
    rawBox.setPlainText(base);
    const WarmAndFresh exportPairs =
        timeWarmAndFresh(7, 3,
                         {[m] {
                              m->Command1->click();
                              QCoreApplication::processEvents();
                          },
                          [box, &base] { box->setPlainText(base); }},
                         {[&rawBox, &text] {
                              QTextCursor cursor(rawBox.document());
                              cursor.movePosition(QTextCursor::End);
                              cursor.insertText(text);
                              QCoreApplication::processEvents();
                          },
                          [&rawBox, &base] { rawBox.setPlainText(base); }});
    platform::Forms::unload<frmmedication>();

    std::printf("\n");
    barePairs.print("for the goal: a bare table of the same cells", "none, a reference");
    chartPairs.print("nurse chart, 2,000 of 2,000,000 observations", "<= 10x");
    windowPairs.print("observation window, 100,000 chart rows", "<= 10x");
    exportPairs.print("medication Export, 1,000 rows into 1 MB", "<= 2x");
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
