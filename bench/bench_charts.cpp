// Nurse and medication chart speed.
//   NurseChartOpen/2000of2M: the nurse chart opened for a patient with 2,000 observations in a
//   table of 2,000,000, against the raw limit: one indexed SELECT of the same rows through
//   SQLite's C API into a bare QTableWidget, shown. Goal: at most 2x.
//   NurseWindowOpen/100k: the observation window opened for the same patient with 100,000 chart
//   rows in the table, against the same two reads into a bare text box and table. Goal: at most 2x.
//   MedicationExport/1000: Export of 1,000 rows into a chart box holding 1 MB of text, against the
//   same text put in with one cursor insertion. Goal: at most 2x.
#include "benchsupport.h"

#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/program.h"
#include "records/frmmedication.h"
#include "records/frmnurse.h"
#include "records/frmnursechart.h"
#include "records/recordstables.h"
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

void seed()
{
    db::Transaction t;
    Raw q(QStringLiteral("INSERT INTO nurse_observation VALUES (?, ?, ?, ?)"));
    const int stride = Observations / PerPatient;
    for (int i = 0; i < Observations; ++i) {
        q.bind(1, QStringLiteral("Nurse %1").arg(i % 37));
        q.bind(2, i % stride == 0 ? Patient : qint64(1000 + i % 5000));
        q.bind(3, QStringLiteral("2026-03-01 08:%1:%2")
                      .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(i % 60, 2, 10, QLatin1Char('0')));
        q.bind(4, QStringLiteral("pulse %1, slept well, ate breakfast").arg(60 + i % 40));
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

void fillTable(QTableWidget &table, const QString &sql)
{
    Raw q(sql);
    q.bind(1, Patient);
    table.setRowCount(1);
    while (q.step()) {
        const int r = table.rowCount();
        table.setRowCount(r + 1);
        for (int col = 0; col < 4; ++col)
            table.setItem(r, col, new QTableWidgetItem(q.text(col)));
    }
}

const QString ObservationSql =
    QStringLiteral("SELECT nursename, patient_id, observationtime, observation"
                   " FROM nurse_observation WHERE patient_id = ? ORDER BY rowid");

void BM_RawObservations(benchmark::State &state)
{
    for (auto _ : state) {
        QTableWidget table(1, 4);
        fillTable(table, ObservationSql);
        table.show();
        QCoreApplication::processEvents();
    }
}

void BM_NurseChartOpen(benchmark::State &state)
{
    QObject patientWindow;
    frmnursechart::setPatientSource(&patientWindow, [] { return Patient; });
    for (auto _ : state) {
        auto *c = platform::Forms::show<frmnursechart>();
        QCoreApplication::processEvents();
        if (c->MSFlexGrid1->Rows() != PerPatient + 1)
            state.SkipWithError("wrong row count");
        c->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_RawNurseWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QPlainTextEdit text;
        Raw q(QStringLiteral("SELECT medicationprescription FROM clinicalinfo"
                             " WHERE chartid = ? ORDER BY rowid LIMIT 1"));
        q.bind(1, Patient);
        if (q.step())
            text.setPlainText(q.text(0));
        q.reset();
        QTableWidget table(1, 4);
        fillTable(table, ObservationSql);
        text.show();
        table.show();
        QCoreApplication::processEvents();
    }
}

void BM_NurseWindowOpen(benchmark::State &state)
{
    QObject search;
    services::shell().setSelectedPatientProvider(
        &search, [] { return std::optional(services::ListedPatient{Patient}); });
    for (auto _ : state) {
        auto *f = platform::Forms::show<frmnurse>();
        QCoreApplication::processEvents();
        if (f->Text2->toPlainText().isEmpty())
            state.SkipWithError("no medication text");
        f->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString megabyte()
{
    QString s;
    for (int i = 0; s.size() < 1'000'000; ++i)
        s +=
            QStringLiteral("01/02/2026 10:00:00\nAmoxicillin 500 mg three times a day %1\n").arg(i);
    return s;
}

void BM_RawInsertion(benchmark::State &state)
{
    QPlainTextEdit box;
    box.show();
    const QString base = megabyte();
    QString text;
    for (int i = 0; i < Exported; ++i)
        text += QStringLiteral("\n14/12/2026 10:11:12\nMedication number %1\n").arg(i);
    for (auto _ : state) {
        state.PauseTiming();
        box.setPlainText(base);
        state.ResumeTiming();
        QTextCursor cursor(box.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        QCoreApplication::processEvents();
    }
}

void BM_MedicationExport(benchmark::State &state)
{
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
    const QString base = megabyte();
    for (auto _ : state) {
        state.PauseTiming();
        box->setPlainText(base);
        state.ResumeTiming();
        m->Command1->click();
        QCoreApplication::processEvents();
    }
    platform::Forms::unload<frmmedication>();
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    cachedFixture(QStringLiteral("charts-2m-v1"), seed);
    auto *main = new mdifrmzevra();
    main->resize(1280, 900);
    main->show();
    // A long run must not meet the idle log-off's or the backup reminder's dialog.
    main->tmrtimeout.stop();
    main->tmrbckup.stop();
    QCoreApplication::processEvents();

    benchmark::RegisterBenchmark("RawObservations/2000of2M", BM_RawObservations)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("NurseChartOpen/2000of2M", BM_NurseChartOpen)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("RawNurseWindow/100k", BM_RawNurseWindow)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("NurseWindowOpen/100k", BM_NurseWindowOpen)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("RawInsertion/1000", BM_RawInsertion)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);
    benchmark::RegisterBenchmark("MedicationExport/1000", BM_MedicationExport)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3);

    initializeInterleaved(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    reporter.printRatio("nurse chart, 2,000 of 2,000,000 observations", "NurseChartOpen/2000of2M",
                        "RawObservations/2000of2M", "<= 2x");
    reporter.printRatio("observation window, 100,000 chart rows", "NurseWindowOpen/100k",
                        "RawNurseWindow/100k", "<= 2x");
    reporter.printRatio("medication Export, 1,000 rows into 1 MB", "MedicationExport/1000",
                        "RawInsertion/1000", "<= 2x");
    benchmark::Shutdown();
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
