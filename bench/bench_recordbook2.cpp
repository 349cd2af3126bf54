// Record book chart, tests and images speed.
//   ViewerDrag, ViewerZoom: one drag step and one Zoom In step (each with its repaint) on a
//   24-megapixel picture fitted to the viewer, against one raw QPainter::drawImage of it into the
//   viewer's rectangle. Goal: at most 1.5x. Resident memory after 200 Zoom In steps: goal less
//   than 10 MB more than before them.
//   ImageSave: an image Save of that picture (its BMP file written beside its name, on the disk,
//   renamed into place, and its row) as interleaved pairs against the engine's limit in plain C:
//   the same pixels written as a BMP file with the C library, synced, renamed, and the same row
//   inserted through the sqlite3 C API (no Qt type). Goal: at most 1.3x.
//   TestSave: a test performed Save on 100,000 tests and 100,000 test words, from the click to the
//   click handled, in interleaved pairs against plain C: the same row and four words through the
//   sqlite3 C API, each statement prepared once. Goal: at most 2x.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "records/frmrecordbook.h"
#include "records/imagestore.h"
#include "records/imageviewer.h"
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

#include <chrono>
#include <cstdio>
#include <fcntl.h>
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

patientstore::ImageRow g_row;

// The plain C side of an image Save: the pixels as a 24-bit BMP (as the program writes an opaque
// picture), written beside the final name, synced, renamed, and the row inserted.
struct RawImageSave
{
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    std::string folder;
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr;
    int saved = 0;

    RawImageSave(const QImage &picture, const QString &dir)
        : width(picture.width()), height(picture.height()),
          folder(QFile::encodeName(dir).toStdString())
    {
        for (int y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const std::uint32_t *>(picture.constScanLine(y));
            pixels.insert(pixels.end(), line, line + width);
        }
        sqlite3 *c = db::live().handle();
        sqlite3_prepare_v2(c, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(c,
                           "INSERT INTO images (patientname, image_id, imagedate, imagetime,"
                           " annotation, description, comment, imagefile, imageno)"
                           " VALUES ('Bench Patient', 1, '2026-03-01', '10:00:00', 'xray', '', '',"
                           " ?, ?)",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(c, "COMMIT", -1, &commit, nullptr);
    }
    ~RawImageSave()
    {
        sqlite3_finalize(begin);
        sqlite3_finalize(insert);
        sqlite3_finalize(commit);
    }
    static void put16(unsigned char *p, unsigned v)
    {
        p[0] = v & 0xff;
        p[1] = (v >> 8) & 0xff;
    }
    static void put32(unsigned char *p, unsigned v)
    {
        put16(p, v & 0xffff);
        put16(p + 2, v >> 16);
    }
    std::string path() const { return folder + "/raw" + std::to_string(saved) + ".bmp"; }
    void run()
    {
        const std::string file = path(), part = file + ".part";
        const unsigned rowBytes = (unsigned(width) * 3 + 3) & ~3u;
        unsigned char header[54] = {'B', 'M'};
        put32(header + 2, 54 + rowBytes * unsigned(height));
        put32(header + 10, 54);
        put32(header + 14, 40);
        put32(header + 18, unsigned(width));
        put32(header + 22, unsigned(height));
        put16(header + 26, 1);
        put16(header + 28, 24);
        put32(header + 34, rowBytes * unsigned(height));
        put32(header + 38, 2835);
        put32(header + 42, 2835);
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        FILE *out = ::fdopen(fd, "wb");
        std::fwrite(header, 1, sizeof header, out);
        std::vector<unsigned char> line(rowBytes, 0);
        for (int y = height - 1; y >= 0; --y) {
            const std::uint32_t *p = pixels.data() + std::size_t(y) * unsigned(width);
            for (int x = 0; x < width; ++x) {
                line[std::size_t(x) * 3] = p[x] & 0xff;
                line[std::size_t(x) * 3 + 1] = (p[x] >> 8) & 0xff;
                line[std::size_t(x) * 3 + 2] = (p[x] >> 16) & 0xff;
            }
            std::fwrite(line.data(), 1, rowBytes, out);
        }
        std::fflush(out);
        ::fdatasync(fd);
        std::fclose(out);
        sqlite3_step(begin);
        sqlite3_reset(begin);
        ::rename(part.c_str(), file.c_str());
        sqlite3_bind_text(insert, 1, file.c_str(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, 1000 + saved);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
    void after()
    {
        std::remove(path().c_str());
        ++saved;
    }
};

frmrecordbook *g_book = nullptr;

// One test performed Save of the window, from the click to the click handled; the boxes are
// filled untimed. Test i's words are "Test i", "Centre i", "Description i" and "Result i".
double windowTestSave(int i)
{
    const QString n = QString::number(i);
    g_book->txttestnamep->setText(QStringLiteral("Test ") + n);
    g_book->txttestcenterp->setText(QStringLiteral("Centre ") + n);
    g_book->txttestdescriptionp->setPlainText(QStringLiteral("Description ") + n);
    g_book->txttestresultp->setPlainText(QStringLiteral("Result ") + n);
    const auto start = std::chrono::steady_clock::now();
    g_book->cmdsavep->click();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same writes in plain C through SQLite's C API, each statement prepared once: the row, then
// its four words in one transaction, "RawTest i" and so on, so that neither side finds the
// other's words.
struct PlainTestSave
{
    sqlite3_stmt *insert = nullptr, *word = nullptr, *begin = nullptr, *commit = nullptr;
    long long report = 0;
    char date[32] = {};

    PlainTestSave(sqlite3 *db, long long reportId, const char *testDate) : report(reportId)
    {
        std::snprintf(date, sizeof date, "%s", testDate);
        sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO test_performed (Test_Report_ID, testdate, testname,"
                           " testdescription, testresult, testcenter) VALUES (?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO autocomplete_dictionaryt (word) SELECT ?1"
                           " WHERE NOT EXISTS (SELECT 1 FROM autocomplete_dictionaryt"
                           " WHERE word = ?1)",
                           -1, &word, nullptr);
        if (!insert || !word || !begin || !commit)
            std::abort();
    }
    ~PlainTestSave()
    {
        for (sqlite3_stmt *s : {insert, word, begin, commit})
            sqlite3_finalize(s);
    }
    static void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(s);
    }
    void run(int i)
    {
        char name[32], centre[32], description[32], result[32];
        std::snprintf(name, sizeof name, "RawTest %d", i);
        std::snprintf(centre, sizeof centre, "RawCentre %d", i);
        std::snprintf(description, sizeof description, "RawDescription %d", i);
        std::snprintf(result, sizeof result, "RawResult %d", i);
        sqlite3_bind_int64(insert, 1, report);
        sqlite3_bind_text(insert, 2, date, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, name, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, description, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, result, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, centre, -1, SQLITE_STATIC);
        step(insert);
        step(begin);
        for (const char *w : {name, centre, description, result}) {
            sqlite3_bind_text(word, 1, w, -1, SQLITE_STATIC);
            step(word);
        }
        step(commit);
    }
};

// The newest test performed row, as text.
QStringList newestTest()
{
    return firstRowText(QStringLiteral("SELECT Test_Report_ID, testdate, testname,"
                                       " testdescription, testresult, testcenter"
                                       " FROM test_performed ORDER BY rowid DESC LIMIT 1"),
                        6);
}

void seed()
{
    QRandomGenerator rng(7);
    db::Transaction t(db::live());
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
    db::live().handle();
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
    initializeInterleaved(&argc, argv);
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
    // Image Save, in pairs; both sides leave the same file and row.
    g_row.patientname = QStringLiteral("Bench Patient");
    g_row.imageId = 1;
    g_row.taken = QDateTime::currentDateTime();
    g_row.annotation = QStringLiteral("xray");
    RawImageSave plain(g_picture, picturestore::folder());
    QString saved;
    plain.run();
    if (QImage(QString::fromStdString(plain.path())) !=
        g_picture.convertToFormat(QImage::Format_RGB32)) {
        std::fprintf(stderr, "the baseline's picture is not the program's\n");
        return 1;
    }
    plain.after();
    const WarmAndFresh images =
        timeWarmAndFresh(5, 1,
                         {[&saved] { saved = patientstore::saveImage(g_row, g_picture); },
                          [&saved] {
                              ++g_row.imageno;
                              QFile::remove(saved);
                          }},
                         {[&plain] { plain.run(); }, [&plain] { plain.after(); }});
    images.print("image save, a 24-megapixel picture", "<= 1.3x");
    // Test performed Save, in pairs; the window's last row and the baseline's checked alike.
    int windowTests = 0, plainTests = 0;
    windowTestSave(windowTests++);
    const QStringList first = newestTest();
    PlainTestSave plainTest(db::live().handle(), first.value(0).toLongLong(),
                            qPrintable(first.value(1)));
    const WarmAndFresh tests = timeWarmAndFresh(
        9, 20, PairSide::measured([&windowTests] { return windowTestSave(windowTests++); }),
        {[&] { plainTest.run(plainTests++); }});
    const int last = windowTests;
    windowTestSave(last);
    QStringList byWindow = newestTest();
    plainTest.run(last);
    QStringList byPlain = newestTest();
    for (int i = 2; i < byPlain.size(); ++i)
        byPlain[i].remove(0, 3); // "Raw"
    if (byWindow != byPlain)
        std::fprintf(stderr, "window: %s\nplain C: %s\n",
                     qPrintable(byWindow.join(QLatin1Char('|'))),
                     qPrintable(byPlain.join(QLatin1Char('|'))));
    tests.print(byWindow == byPlain ? "test performed save (row equal to the baseline's)"
                                    : "test performed save (ROW DIFFERS FROM THE BASELINE'S)",
                "<= 2x");
    platform::Forms::unloadAll();
    db::close();
    return byWindow == byPlain ? 0 : 1;
}
