#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

// How both sides of a pair treat memory, always alike, in one of two ways:
//   Warm: each run refills the memory the run before it freed, as every press after a session's
//     first does: the allocator keeps what was freed, a baseline clears its buffers rather than
//     freeing them.
//   Fresh: before each run, untimed, each side lets go of what it keeps for its next run (its
//     drop) and every freed page goes back to the system: a session's first press, whose memory
//     is faulted in page by page (15-40 us a page on these machines, against 0.2 us to write it).
enum class Memory { Warm, Fresh };

struct PairSide
{
    PairSide(std::function<void()> timed, std::function<void()> untimedAfter = {})
        : run(std::move(timed)), after(std::move(untimedAfter))
    {
    }
    // A side of which only a part is timed: measure runs it and gives the seconds of that part.
    static PairSide measured(std::function<double()> measure)
    {
        PairSide side({});
        side.measure = std::move(measure);
        return side;
    }
    // What the side keeps for its next run, let go before a fresh run.
    PairSide &dropping(std::function<void()> what)
    {
        drop = std::move(what);
        return *this;
    }

    std::function<void()> run;   // timed
    std::function<void()> after; // untimed, after each run (may be empty)
    std::function<double()> measure;
    std::function<void()> drop; // untimed, before a fresh run (may be empty)
};

struct Pairs
{
    std::vector<double> program, baseline, ratio; // seconds per run; program / baseline
    // Pages each side faulted in per run (minor faults), the median of the pairs.
    std::vector<double> programFaults, baselineFaults;
    Memory memory = Memory::Warm;
    // What the program is timed against, as the report names it.
    std::string baselineName = "the plain C baseline's";

    void add(double programSeconds, double baselineSeconds)
    {
        program.push_back(programSeconds);
        baseline.push_back(baselineSeconds);
        ratio.push_back(baselineSeconds > 0 ? programSeconds / baselineSeconds : 0);
    }

    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double medianRatio() const { return median(ratio); }
    // "what: program X against plain C Y: ratio fastest / median / slowest of N pairs (goal)",
    // and the pages each side faulted in, when counted.
    void print(const char *what, const char *goal, double unit = 1e3,
               const char *unitName = "ms") const
    {
        if (ratio.empty())
            return;
        std::vector<double> r = ratio;
        std::sort(r.begin(), r.end());
        std::string faults;
        if (!programFaults.empty()) {
            char text[160];
            std::snprintf(text, sizeof text, "; pages faulted in a run %.0f against %.0f",
                          median(programFaults), median(baselineFaults));
            faults = text;
        }
        std::printf("%s: %.3f %s against %s %.3f %s: ratio %.2fx / %.2fx / "
                    "%.2fx (fastest / median / slowest of %zu interleaved pairs; goal %s)%s\n",
                    what, median(program) * unit, unitName, baselineName.c_str(),
                    median(baseline) * unit, unitName, r.front(), median(r), r.back(), r.size(),
                    goal, faults.c_str());
        std::fflush(stdout);
    }
};

inline long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Times pairs of the two sides, each side runs times in a row per pair, memory treated alike.
inline Pairs timePairs(int pairs, int runs, const PairSide &program, const PairSide &baseline,
                       Memory memory = Memory::Warm)
{
    struct Run
    {
        double seconds;
        double faults;
    };
    const auto timed = [runs, memory](const PairSide &side) {
        double total = 0, faults = 0;
        for (int i = 0; i < runs; ++i) {
            if (memory == Memory::Fresh) {
                if (side.drop)
                    side.drop();
                malloc_trim(0);
            }
            const long faultsBefore = minorFaults();
            if (side.measure) {
                total += side.measure();
            } else {
                const auto start = std::chrono::steady_clock::now();
                side.run();
                benchmark::ClobberMemory();
                total +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            faults += double(minorFaults() - faultsBefore);
            if (side.after)
                side.after();
        }
        return Run{total / runs, faults / runs};
    };
    // One pair unrecorded first: caches, fonts and lazily made tables warm up.
    timed(program);
    timed(baseline);
    Pairs out;
    out.memory = memory;
    for (int p = 0; p < pairs; ++p) {
        Run a, b;
        if (p % 2) {
            b = timed(baseline);
            a = timed(program);
        } else {
            a = timed(program);
            b = timed(baseline);
        }
        out.add(a.seconds, b.seconds);
        out.programFaults.push_back(a.faults);
        out.baselineFaults.push_back(b.faults);
    }
    return out;
}

// Both ways of treating memory: every press after the first (warm), and a session's first.
struct WarmAndFresh
{
    Pairs warm, fresh;
    void print(const std::string &what, const char *goal, double unit = 1e3,
               const char *unitName = "ms") const
    {
        warm.print((what + ", warm").c_str(), goal, unit, unitName);
        fresh.print((what + ", first press").c_str(), goal, unit, unitName);
    }
};

inline WarmAndFresh timeWarmAndFresh(int pairs, int runs, const PairSide &program,
                                     const PairSide &baseline,
                                     const char *baselineName = "the plain C baseline's")
{
    WarmAndFresh both;
    both.warm = timePairs(pairs, runs, program, baseline, Memory::Warm);
    both.fresh = timePairs(pairs, runs, program, baseline, Memory::Fresh);
    both.warm.baselineName = both.fresh.baselineName = baselineName;
    return both;
}

#include <sqlite3.h>

#include <cstdint>

// What a plain C baseline reads into: the values' UTF-8 bytes one after another in one block,
// and where each ends.
struct CompactRows
{
    std::vector<char> bytes;
    std::vector<std::uint32_t> ends;

    void clear()
    {
        bytes.clear();
        ends.clear();
    }
    // Every column of every row the statement gives (the statement is reset after).
    void read(sqlite3_stmt *statement)
    {
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                bytes.insert(bytes.end(), text, text + sqlite3_column_bytes(statement, c));
                ends.push_back(std::uint32_t(bytes.size()));
            }
        sqlite3_reset(statement);
    }
    std::size_t count() const { return ends.size(); }
    // Value i as bytes (begin, length).
    std::pair<const char *, std::size_t> at(std::size_t i) const
    {
        const std::uint32_t from = i ? ends[i - 1] : 0;
        return {bytes.data() + from, ends[i] - from};
    }
};
