// Record book chart, tests and images speed.
//   ViewerDrag, ViewerZoom: one drag step and one Zoom In step (each with its repaint) on a
//   24-megapixel picture fitted to the viewer, against one raw QPainter::drawImage of it into the
//   viewer's rectangle. Goal: at most 1.5x. Resident memory after 200 Zoom In steps: goal less
//   than 10 MB more than before them.
//   ImageSave: an image Save of that picture against a raw QImage::save of it as BMP.
//   Goal: at most 1.3x. Also against the raw save synced to disk, as the picture store does.
//   TestSave: a test performed Save on 100,000 tests and 100,000 test words against its raw
//   writes (the row and four words) through SQLite's C API. Goal: at most 2x.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "records/frmrecordbook.h"
#include "records/imageviewer.h"
#include "records/patientstore.h"
#include "services/database.h"
#include "services/picturestore.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <unistd.h>

namespace {
QTemporaryDir g_dir;
QImage g_picture;
ImageViewer *g_viewer = nullptr;

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

void BM_RawDraw(benchmark::State &state)
{
    QImage target(g_viewer->contentsRect().size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(target.size())), g_picture);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ViewerDrag(benchmark::State &state)
{
    g_viewer->fit();
    g_viewer->dragMove(Qt::NoButton, 1000, 1000);
    int i = 0;
    for (auto _ : state) {
        g_viewer->dragMove(Qt::LeftButton, 1000 + (i++ % 2) * 15, 1000);
        g_viewer->repaint();
    }
}

void BM_ViewerZoom(benchmark::State &state)
{
    g_viewer->fit();
    for (auto _ : state) {
        g_viewer->zoomIn();
        g_viewer->repaint();
        state.PauseTiming();
        g_viewer->zoomOut();
        state.ResumeTiming();
    }
}

void BM_ImageSave(benchmark::State &state)
{
    patientstore::ImageRow row;
    row.patientname = QStringLiteral("Bench Patient");
    row.imageId = 1;
    row.taken = QDateTime::currentDateTime();
    row.annotation = QStringLiteral("xray");
    for (auto _ : state) {
        const QString path = patientstore::saveImage(row, g_picture);
        state.PauseTiming();
        ++row.imageno;
        QFile::remove(path);
        state.ResumeTiming();
    }
}

void BM_RawImageSave(benchmark::State &state)
{
    const QString path = picturestore::pathFor(QStringLiteral("raw.bmp"));
    for (auto _ : state) {
        g_picture.save(path, "BMP");
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}

// The same raw write made durable as the picture store makes it (on disk before it counts).
void BM_RawImageSaveSynced(benchmark::State &state)
{
    const QString path = picturestore::pathFor(QStringLiteral("rawsynced.bmp"));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        g_picture.save(&file, "BMP");
        file.flush();
        ::fdatasync(file.handle());
        file.close();
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}

frmrecordbook *g_book = nullptr;

void BM_TestSave(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString n = QString::number(i++);
        g_book->txttestnamep->setText(QStringLiteral("Test ") + n);
        g_book->txttestcenterp->setText(QStringLiteral("Centre ") + n);
        g_book->txttestdescriptionp->setPlainText(QStringLiteral("Description ") + n);
        g_book->txttestresultp->setPlainText(QStringLiteral("Result ") + n);
        state.ResumeTiming();
        g_book->cmdsavep->click();
    }
}

// The same writes through SQLite's C API, each statement prepared once.
void BM_RawTestSave(benchmark::State &state)
{
    Raw insert(QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                              " testdescription, testresult, testcenter) VALUES (?,?,?,?,?,?)"));
    Raw word(QStringLiteral("INSERT INTO autocomplete_dictionaryt (word) SELECT ?"
                            " WHERE NOT EXISTS (SELECT 1 FROM autocomplete_dictionaryt"
                            " WHERE word = ?)"));
    int i = 0;
    for (auto _ : state) {
        const QString n = QString::number(i++);
        const QStringList words = {QStringLiteral("RawTest ") + n, QStringLiteral("RawCentre ") + n,
                                   QStringLiteral("RawDescription ") + n,
                                   QStringLiteral("RawResult ") + n};
        insert.bind(1, 1)
            .bind(2, QStringLiteral("2024-03-01"))
            .bind(3, words[0])
            .bind(4, words[2])
            .bind(5, words[3])
            .bind(6, words[1])
            .run();
        for (const QString &w : words)
            word.bind(1, w).bind(2, w).run();
    }
}

void seed()
{
    QRandomGenerator rng(7);
    db::Transaction t;
    Raw tests(QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testname) VALUES (?,?)"));
    for (int i = 0; i < 100000; ++i)
        tests.bind(1, i % 20000 + 2).bind(2, randomWord(rng, 3, QString())).run();
    Raw words(QStringLiteral("INSERT INTO autocomplete_dictionaryt (word) VALUES (?)"));
    for (int i = 0; i < 100000; ++i)
        words.bind(1, randomWord(rng, 4, QStringLiteral(" "))).run();
    t.commit();
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setProgramFolder(g_dir.path());
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../no_image.jpg"),
                g_dir.filePath(QStringLiteral("no_image.jpg")));
    db::connection();
    seed();

    g_picture = QImage(6000, 4000, QImage::Format_RGB32);
    g_picture.fill(Qt::darkCyan);
    {
        QPainter p(&g_picture);
        p.fillRect(1000, 1000, 3000, 2000, Qt::yellow);
    }
    ImageViewer viewer;
    viewer.resize(platform::px(7200), platform::px(6000));
    viewer.show();
    QCoreApplication::processEvents();
    viewer.showPicture(g_picture);
    g_viewer = &viewer;

    // The record book with a saved patient, on the tests tab.
    platform::msgboxscript::start();
    g_book = platform::Forms::show<frmrecordbook>();
    g_book->txtfirstname->setText(QStringLiteral("Bench"));
    g_book->txtlastname->setText(QStringLiteral("Patient"));
    g_book->MonthView1_DateClick(QDate(1980, 5, 1));
    g_book->MonthView2_DateClick(QDate(2024, 3, 1));
    platform::msgboxscript::answer(QMessageBox::Yes);
    g_book->cmdsave->click();
    g_book->SSTab1->setCurrentIndex(2);

    benchmark::RegisterBenchmark("Viewer/rawDraw", BM_RawDraw)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Viewer/drag", BM_ViewerDrag)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Viewer/zoom", BM_ViewerZoom)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Image/rawSave", BM_RawImageSave)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("Image/rawSaveSynced", BM_RawImageSaveSynced)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("Image/save", BM_ImageSave)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("Test/raw", BM_RawTestSave)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Test/save", BM_TestSave)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Memory over 200 Zoom In steps, each painted.
    viewer.fit();
    viewer.repaint();
    const long before = residentKb();
    for (int i = 0; i < 200; ++i) {
        viewer.zoomIn();
        viewer.repaint();
    }
    const long grown = residentKb() - before;

    const double raw = reporter.of("Viewer/rawDraw");
    if (raw > 0)
        std::printf("\nviewer drag step: ratio %.2fx, zoom step: ratio %.2fx against one raw draw"
                    " of %.2f ms (goal <= 1.5x)\n",
                    reporter.of("Viewer/drag") / raw, reporter.of("Viewer/zoom") / raw, raw * 1e3);
    std::printf("resident memory after 200 Zoom In steps: %+ld KB (goal < 10240 KB)\n", grown);
    if (const double rawSave = reporter.of("Image/rawSave/iterations:5"); rawSave > 0)
        std::printf("image save: %.1f ms against raw %.1f ms: ratio %.2fx (goal <= 1.3x)\n",
                    reporter.of("Image/save/iterations:5") * 1e3, rawSave * 1e3,
                    reporter.of("Image/save/iterations:5") / rawSave);
    if (const double synced = reporter.of("Image/rawSaveSynced/iterations:5"); synced > 0)
        std::printf("image save against a raw save synced to disk (%.1f ms): ratio %.2fx\n",
                    synced * 1e3, reporter.of("Image/save/iterations:5") / synced);
    if (const double rawTest = reporter.of("Test/raw"); rawTest > 0)
        std::printf("test performed save: %.3f ms against raw %.3f ms: ratio %.2fx (goal <= 2x)\n",
                    reporter.of("Test/save") * 1e3, rawTest * 1e3,
                    reporter.of("Test/save") / rawTest);
    platform::Forms::unloadAll();
    db::close();
    return 0;
}
