// Code-book viewer speed and memory, on the shipped ICD-10 book (74,044 lines).
//   OpenViewer: the ICD-10 viewer opened until its text is shown and searchable, against
//   BareOpen: reading and decoding the file, QPlainTextEdit::setPlainText and show in a bare
//   widget. Goal: at most 1.3x.
//   Search/<query>: every prefix of a typed query searched over the whole book from the top,
//   against Memmem/<query>: memmem over an ASCII-lowered byte copy. Goal: at most 5x, and under
//   10 ms a search.
//   SearchClickNearEnd: one Search click with the hit in the last 1% of the book (find, mark,
//   select, scroll, paint). Goal: under 30 ms.
//   Memory: resident memory added by the open viewer against the bare widget with the same text
//   (goal: at most 1.5x); ten open-and-close cycles add less than 20 MB after the second.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "reference/frmicd10.h"
#include "reference/icdbook.h"
#include "services/database.h"
#include "services/shellservices.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>

#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {
QString g_book;
QString g_folded;
QByteArray g_lowered;

const char *const Queries[] = {"covid-19", "diabetes mellitus", "xylophone fracture"};

// Medians of the repetitions: the machine is shared, and one disturbed run must not decide.
class MedianReporter : public RecordingReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                medians[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        RecordingReporter::ReportRuns(runs);
    }
    double median(const std::string &name) const
    {
        auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> medians;
};

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    malloc_trim(0);
}

QPlainTextEdit *bareOpen()
{
    QFile file(g_book);
    file.open(QIODevice::ReadOnly);
    auto *w = new QPlainTextEdit;
    w->resize(980, 520);
    w->setPlainText(QString::fromUtf8(file.readAll()));
    w->show();
    QCoreApplication::processEvents();
    return w;
}

frmicd10 *openViewer()
{
    auto *f = platform::Forms::show<frmicd10>();
    while (!f->bookLoaded())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return f;
}

void closeViewer(frmicd10 *f)
{
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_BareOpen(benchmark::State &state)
{
    for (auto _ : state) {
        QPlainTextEdit *w = bareOpen();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}

void BM_OpenViewer(benchmark::State &state)
{
    for (auto _ : state) {
        frmicd10 *f = openViewer();
        state.PauseTiming();
        closeViewer(f);
        state.ResumeTiming();
    }
}

QStringList prefixes(const char *query)
{
    QStringList out;
    const QString q = QString::fromLatin1(query);
    for (int n = 1; n <= q.size(); ++n)
        out << q.left(n);
    return out;
}

// One iteration: every prefix of the query, as typed.
void BM_Search(benchmark::State &state, const char *query)
{
    const QStringList typed = prefixes(query);
    for (auto _ : state)
        for (const QString &p : typed)
            benchmark::DoNotOptimize(icdbook::findNext(g_folded, icdbook::fold(p), 0));
}

void BM_Memmem(benchmark::State &state, const char *query)
{
    const QStringList typed = prefixes(query);
    for (auto _ : state)
        for (const QString &p : typed) {
            const QByteArray needle = p.toLatin1().toLower();
            benchmark::DoNotOptimize(memmem(g_lowered.constData(), size_t(g_lowered.size()),
                                            needle.constData(), size_t(needle.size())));
        }
}

void BM_SearchClickNearEnd(benchmark::State &state)
{
    frmicd10 *f = openViewer();
    f->txtsearch2->setText(QStringLiteral("post covid-19"));
    for (auto _ : state) {
        state.PauseTiming();
        QTextCursor top(f->rtbicd10->document());
        f->rtbicd10->setTextCursor(top);
        state.ResumeTiming();
        f->cmdsearch2->click();
        QCoreApplication::processEvents();
    }
    if (!f->rtbicd10->textCursor().hasSelection())
        state.SkipWithError("no hit");
    closeViewer(f);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    g_book = QStringLiteral(ZEVRA_RESOURCE_DIR "/icd-10.txt");
    QFile::link(g_book, platform::programPath(QStringLiteral("icd-10.txt")));
    {
        const QString text = icdbook::read(g_book);
        g_folded = icdbook::fold(text);
        g_lowered = text.toLatin1().toLower();
    }
    auto *main = new mdifrmzevra();
    main->resize(1400, 900);
    main->show();
    QCoreApplication::processEvents();
    // The run takes minutes: no time-out log-in or backup reminder in the middle of it.
    services::shell().setIdleTimerRunning(false);
    services::shell().setReminderTimerRunning(false);

    // Memory first, before the benchmarks have grown the heap. A first bare open warms the
    // font and glyph caches that both sides share.
    delete bareOpen();
    settle();
    double base = residentMB();
    QPlainTextEdit *bare = bareOpen();
    settle();
    const double bareMB = residentMB() - base;
    delete bare;
    settle();
    base = residentMB();
    frmicd10 *viewer = openViewer();
    settle();
    const double viewerMB = residentMB() - base;
    closeViewer(viewer);
    settle();
    double afterSecond = 0;
    for (int i = 1; i <= 10; ++i) {
        closeViewer(openViewer());
        settle();
        if (i == 2)
            afterSecond = residentMB();
    }
    const double cyclesMB = residentMB() - afterSecond;

    const auto repeated = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    repeated(benchmark::RegisterBenchmark("BareOpen", BM_BareOpen));
    repeated(benchmark::RegisterBenchmark("OpenViewer", BM_OpenViewer));
    for (const char *q : Queries) {
        repeated(benchmark::RegisterBenchmark(("Search/" + std::string(q)).c_str(), BM_Search, q));
        repeated(benchmark::RegisterBenchmark(("Memmem/" + std::string(q)).c_str(), BM_Memmem, q));
    }
    repeated(benchmark::RegisterBenchmark("SearchClickNearEnd", BM_SearchClickNearEnd));

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double bareOpenS = reporter.median("BareOpen");
    const double openS = reporter.median("OpenViewer");
    if (bareOpenS > 0)
        std::printf("\nopening the ICD-10 viewer: %.1f ms against the bare widget %.1f ms: ratio "
                    "%.2fx (goal <= 1.3x)\n",
                    openS * 1e3, bareOpenS * 1e3, openS / bareOpenS);
    for (const char *q : Queries) {
        const double n = double(std::strlen(q));
        const double ours = reporter.median("Search/" + std::string(q)) / n;
        const double raw = reporter.median("Memmem/" + std::string(q)) / n;
        if (raw > 0)
            std::printf("search per keystroke, \"%s\": %.2f ms against memmem %.2f ms: ratio "
                        "%.2fx (goal <= 5x, < 10 ms)\n",
                        q, ours * 1e3, raw * 1e3, ours / raw);
    }
    const double click = reporter.median("SearchClickNearEnd");
    if (click > 0)
        std::printf("one Search click with a hit in the last 1%%: %.1f ms (goal < 30 ms)\n",
                    click * 1e3);
    std::printf("resident memory: viewer %.1f MB against the bare widget %.1f MB: ratio %.2fx "
                "(goal <= 1.5x); ten open-and-close cycles add %.1f MB after the second "
                "(goal < 20 MB)\n",
                viewerMB, bareMB, bareMB > 0 ? viewerMB / bareMB : 0.0, cyclesMB);
    benchmark::Shutdown();
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}
