#pragma once

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QString>

#include <cstdio>
#include <map>
#include <string>

// Console output as usual, plus the mean time of each benchmark so a program can print ratios.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    double of(const std::string &name) const
    {
        auto it = seconds.find(name);
        return it == seconds.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> seconds;
};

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
