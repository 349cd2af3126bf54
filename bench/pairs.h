#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

// A goal holds when the median ratio of interleaved pairs meets it: each pair times the program's
// side and its baseline one right after the other (which one goes first alternates), each over
// the same number of runs, so that a while of other work on a shared machine slows both alike.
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

    std::function<void()> run;   // timed
    std::function<void()> after; // untimed, after each run (may be empty)
    std::function<double()> measure;
};

struct Pairs
{
    std::vector<double> program, baseline, ratio; // seconds per run; program / baseline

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
    // "what: program X against plain C Y: ratio fastest / median / slowest of N pairs (goal)".
    void print(const char *what, const char *goal, double unit = 1e3,
               const char *unitName = "ms") const
    {
        if (ratio.empty())
            return;
        std::vector<double> r = ratio;
        std::sort(r.begin(), r.end());
        std::printf("%s: %.3f %s against the plain C baseline's %.3f %s: ratio %.2fx / %.2fx / "
                    "%.2fx (fastest / median / slowest of %zu interleaved pairs; goal %s)\n",
                    what, median(program) * unit, unitName, median(baseline) * unit, unitName,
                    r.front(), median(r), r.back(), r.size(), goal);
        std::fflush(stdout);
    }
};

// Times pairs of the two sides, each side runs times in a row per pair.
inline Pairs timePairs(int pairs, int runs, const PairSide &program, const PairSide &baseline)
{
    const auto timed = [runs](const PairSide &side) {
        double total = 0;
        for (int i = 0; i < runs; ++i) {
            if (side.measure) {
                total += side.measure();
            } else {
                const auto start = std::chrono::steady_clock::now();
                side.run();
                benchmark::ClobberMemory();
                total +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            if (side.after)
                side.after();
        }
        return total / runs;
    };
    // One pair unrecorded first: caches, fonts and lazily made tables warm up.
    timed(program);
    timed(baseline);
    Pairs out;
    for (int p = 0; p < pairs; ++p) {
        double a, b;
        if (p % 2) {
            b = timed(baseline);
            a = timed(program);
        } else {
            a = timed(program);
            b = timed(baseline);
        }
        out.add(a, b);
    }
    return out;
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
