#pragma once

// Interleaved pairs: the program's side and its baseline timed one right after the other, the
// first of each pair taking turns, and the ratio kept per pair. A while of other work on a shared
// machine slows both sides of a pair alike, so the ratios hold up where times do not. A goal
// holds when the median ratio meets it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

struct PairRuns
{
    std::vector<double> program, baseline, ratio; // seconds a run; program / baseline
};

// Each side runs `repeat` times in a row per pair (for a side too quick to time alone), after
// one run each that is not counted; `before`, when given, runs untimed before each program run.
inline PairRuns runPairs(int pairs, int repeat, const std::function<void()> &program,
                         const std::function<void()> &baseline,
                         const std::function<void()> &before = {})
{
    using Clock = std::chrono::steady_clock;
    const auto time = [repeat](const std::function<void()> &side,
                               const std::function<void()> &untimed) {
        double total = 0;
        for (int i = 0; i < repeat; ++i) {
            if (untimed)
                untimed();
            const auto start = Clock::now();
            side();
            total += std::chrono::duration<double>(Clock::now() - start).count();
        }
        return total / repeat;
    };
    if (before)
        before();
    program();
    baseline();
    PairRuns out;
    for (int p = 0; p < pairs; ++p) {
        double a = 0, b = 0;
        if (p % 2) {
            b = time(baseline, {});
            a = time(program, before);
        } else {
            a = time(program, before);
            b = time(baseline, {});
        }
        out.program.push_back(a);
        out.baseline.push_back(b);
        out.ratio.push_back(b > 0 ? a / b : 0);
    }
    return out;
}

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "what: program x ms, baseline y ms (medians): ratio fastest / median / slowest of n pairs
// (goal)"; returns the median ratio.
inline double printPairs(const char *what, const PairRuns &r, const char *goal, double unit = 1e3,
                         const char *unitName = "ms")
{
    const double median = medianOf(r.ratio);
    const auto [lo, hi] = std::minmax_element(r.ratio.begin(), r.ratio.end());
    std::printf("%s: %.3f %s against plain C %.3f %s: ratio %.2fx / %.2fx / %.2fx (fastest / "
                "median / slowest of %zu pairs; goal %s)\n",
                what, medianOf(r.program) * unit, unitName, medianOf(r.baseline) * unit, unitName,
                *lo, median, *hi, r.ratio.size(), goal);
    std::fflush(stdout);
    return median;
}
