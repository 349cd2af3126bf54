#pragma once

#include "services/database.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The longest gap between passes of the event loop while it lives: how long the window would
// not have answered.
class StallWatch
{
public:
    StallWatch()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_since.elapsed());
            m_since.restart();
        });
        m_tick.start(5);
        m_since.start();
    }
    qint64 longest() const { return qMax(m_longest, m_since.elapsed()); }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Console output as usual, plus the mean time of each run of each benchmark (a benchmark
// registered with Repetitions(3) runs three times) so a program can print ratios with their
// spread. Runs are found by the name registered, or by the full name.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                const double t = r.real_accumulated_time / double(r.iterations);
                seconds[r.benchmark_name()].push_back(t);
                if (r.run_name.function_name != r.benchmark_name())
                    seconds[r.run_name.function_name].push_back(t);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of the runs, 0 for none.
    double of(const std::string &name) const { return spread(name).median; }

    struct Spread
    {
        double min = 0, median = 0, max = 0;
    };
    static Spread spreadOf(std::vector<double> v)
    {
        Spread s;
        if (v.empty())
            return s;
        std::sort(v.begin(), v.end());
        s.min = v.front();
        s.max = v.back();
        s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        return s;
    }
    Spread spread(const std::string &name) const
    {
        auto it = seconds.find(name);
        return it == seconds.end() ? Spread() : spreadOf(it->second);
    }
    // The ratio of a to b, the runs of each side taken fastest first: the fastest of a against
    // the fastest of b, and so on (runs interleaved at random have no pairs of their own).
    Spread ratio(const std::string &a, const std::string &b) const
    {
        const auto ia = seconds.find(a), ib = seconds.find(b);
        if (ia == seconds.end() || ib == seconds.end())
            return Spread();
        std::vector<double> ta = ia->second, tb = ib->second;
        std::sort(ta.begin(), ta.end());
        std::sort(tb.begin(), tb.end());
        std::vector<double> r;
        for (size_t i = 0; i < std::min(ta.size(), tb.size()); ++i)
            if (tb[i] > 0)
                r.push_back(ta[i] / tb[i]);
        return spreadOf(r);
    }
    // "what: a ms against raw b ms: ratio min/median/max (goal)", times as medians in unit.
    void printRatio(const char *what, const std::string &a, const std::string &b, const char *goal,
                    double unit = 1e3, const char *unitName = "ms") const
    {
        const Spread r = ratio(a, b);
        if (r.median <= 0)
            return;
        std::printf(
            "%s: %.3f %s against raw %.3f %s: ratio %.2fx / %.2fx / %.2fx (fastest / median "
            "/ slowest of %zu runs each; goal %s)\n",
            what, of(a) * unit, unitName, of(b) * unit, unitName, r.min, r.median, r.max,
            std::min(seconds.at(a).size(), seconds.at(b).size()), goal);
    }
    std::map<std::string, std::vector<double>> seconds;
};

// benchmark::Initialize with the runs of the benchmarks interleaved in random order, so that a
// while of other work on the machine slows both sides of a ratio alike. A flag given on the
// command line has the last word.
inline void initializeInterleaved(int *argc, char **argv)
{
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char *> args;
    args.assign(argv, argv + *argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    int count = *argc + 1;
    benchmark::Initialize(&count, args.data());
}

// A made-up word of 2 to 1 + maxSyllables syllables, a third of them with a suffix and a number.
inline QString randomWord(QRandomGenerator &rng, int maxSyllables, const QString &suffix)
{
    static const char *const syllables[] = {"ka",  "ri",  "Mo", "san", "del", "pur", "Ve", "na",
                                            "tho", "lee", "Ar", "gu",  "zo",  "bel", "ic", "on"};
    QString w;
    const int n = 2 + int(rng.bounded(maxSyllables));
    for (int i = 0; i < n; ++i)
        w += QString::fromLatin1(syllables[rng.bounded(16)]);
    if (rng.bounded(3) == 0)
        w += suffix + QString::number(rng.bounded(1000));
    return w;
}

// A statement driven through SQLite's own C API on the program's connection: the fixtures, and
// the raw side of each measurement (what the engine itself needs).
class Raw
{
public:
    explicit Raw(const QString &sql, sqlite3 *handle = db::live().handle())
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_s, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", text.constData(), sqlite3_errmsg(handle));
            std::abort();
        }
    }
    ~Raw() { sqlite3_finalize(m_s); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    Raw &bind(int at, int v) { return bind(at, qint64(v)); }
    Raw &bind(int at, qint64 v)
    {
        sqlite3_bind_int64(m_s, at, v);
        return *this;
    }
    Raw &bind(int at, double v)
    {
        sqlite3_bind_double(m_s, at, v);
        return *this;
    }
    // A null text binds NULL, as the program's binds do.
    Raw &bind(int at, const QString &v)
    {
        if (v.isNull()) {
            sqlite3_bind_null(m_s, at);
        } else {
            const QByteArray u = v.toUtf8();
            sqlite3_bind_text(m_s, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Raw &bind(int at, const char *v) { return bind(at, QString::fromUtf8(v)); }
    // True while there is a row; false at the end (the statement is then ready to run again).
    bool step()
    {
        const int rc = sqlite3_step(m_s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "step: %s\n", sqlite3_errmsg(sqlite3_db_handle(m_s)));
            std::abort();
        }
        sqlite3_reset(m_s);
        return false;
    }
    // Runs to the end.
    void run()
    {
        while (step()) {
        }
    }
    void reset() { sqlite3_reset(m_s); }
    sqlite3_stmt *get() const { return m_s; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_s, column); }
    QByteArrayView utf8(int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_s, column));
        return p ? QByteArrayView(p, sqlite3_column_bytes(m_s, column)) : QByteArrayView();
    }
    QString text(int column) const { return QString::fromUtf8(utf8(column)); }

private:
    sqlite3_stmt *m_s = nullptr;
};

// `count` patients in generalinfo, numbered from 1, with a clinic's demographics; `picture` gives
// each one's picture path. Inside the caller's transaction.
inline void insertPatients(int count, quint32 seed, const std::function<QString(int)> &picture)
{
    QStringList marks;
    for (int i = 0; i < 29; ++i)
        marks.append(QStringLiteral("?"));
    Raw q(QStringLiteral("INSERT INTO generalinfo VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    QRandomGenerator rng(seed);
    for (int id = 1; id <= count; ++id) {
        int at = 1;
        q.bind(at++, id);
        q.bind(at++, randomWord(rng, 3, QString()));
        q.bind(at++, id % 3 ? QString() : randomWord(rng, 2, QString()));
        q.bind(at++, randomWord(rng, 4, QString()));
        for (const char *v : {"Springfield", "Illinois", "62701", "United States",
                              "1200 Long Road, Apartment 4", "Graduate", "Teacher", "555-0100",
                              "555-0101", "555-0102", "555-0103", "patient@example.org", "Female"})
            q.bind(at++, QLatin1String(v));
        q.bind(at++, QStringLiteral("19%1-%2-%3")
                         .arg(30 + id % 70)
                         .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
        q.bind(at++, 50);
        for (const char *v : {"Married", "American", "Dr. Jones", "Dr. Smith"})
            q.bind(at++, QLatin1String(v));
        q.bind(at++, QStringLiteral("2026-%1-%2 10:00:00")
                         .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + id % 28, 2, 10, QLatin1Char('0')));
        q.bind(at++, QLatin1String("Allergic to penicillin."));
        q.bind(at++, QLatin1String("Hypertension"));
        q.bind(at++, picture(id));
        q.bind(at++, QLatin1String("Acme"));
        q.bind(at++, 1);
        q.run();
    }
}

// A chart for every patient and a test for every other one. Inside the caller's transaction.
inline void insertChartsAndTests()
{
    db::live().exec(
        QStringLiteral("INSERT INTO clinicalinfo (patientname, chartid, chiefcomplaint) "
                       "SELECT firstname, patientId, 'Headache' FROM generalinfo"));
    db::live().exec(
        QStringLiteral("INSERT INTO test_performed (Test_Report_ID, testname) "
                       "SELECT patientId, 'Blood count' FROM generalinfo WHERE patientId % 2"));
}

// The first row a statement gives, each of its columns as text: what a save left, to compare.
inline QStringList firstRowText(const QString &sql, int columns)
{
    QStringList row;
    db::live().read(sql, {}, [&row, columns](const db::RowView &r) {
        for (int i = 0; i < columns; ++i)
            row << r.text(i);
        return false;
    });
    return row;
}

// Runs one statement without values through the C API.
inline void rawExec(const QString &sql)
{
    Raw(sql).run();
}

// The program folder's database built by seed once and kept between runs in the temporary
// folder (a million rows take minutes to write); later runs copy it in. The name says what seed
// makes: change it when seed changes.
inline void cachedFixture(const QString &name, const std::function<void()> &seed)
{
    const QDir dir(QDir::temp().filePath(QStringLiteral("zevra-bench-fixtures")));
    QDir().mkpath(dir.path());
    const QString kept =
        dir.filePath(QStringLiteral("%1-schema%2.mdb").arg(name).arg(db::schemaVersion()));
    const QString live = db::databasePath();
    db::close();
    if (QFile::exists(kept)) {
        QFile::remove(live);
        if (QFile::copy(kept, live)) {
            QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
            db::live().handle();
            std::printf("fixture %s: copied from %s\n", qPrintable(name), qPrintable(kept));
            return;
        }
    }
    db::live().handle();
    seed();
    db::close();
    const QString part = kept + QStringLiteral(".part");
    QFile::remove(part);
    if (QFile::copy(live, part))
        QFile::rename(part, kept);
    db::live().handle();
}
