// Two pieces of work timed one after the other in every round of a
// benchmark, so that the machine's moods (other processes, clock changes)
// touch both alike: the counters are the medians of their times and of the
// ratio of each round's pair.
#ifndef FDRECOVER_BENCH_PAIRED_ROUNDS_H
#define FDRECOVER_BENCH_PAIRED_ROUNDS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace fdbench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counters: <base>_ms, <measured>_ms, ratio (measured / base, median of the
// rounds) and ratio_of_mins (fastest measured / fastest base).  after runs at
// the end of every round, untimed.
template <typename Base, typename Measured, typename After>
void paired_rounds(benchmark::State& state, const std::string& base_name, Base base, const std::string& measured_name,
                   Measured measured, After after) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::vector<double> bases, measures, ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        base();
        const Clock::time_point t1 = Clock::now();
        measured();
        const Clock::time_point t2 = Clock::now();
        bases.push_back(ms(t0, t1));
        measures.push_back(ms(t1, t2));
        ratios.push_back(measures.back() / bases.back());
        state.PauseTiming();
        after();
        state.ResumeTiming();
    }
    if (bases.empty()) return;
    state.counters[base_name + "_ms"] = median(bases);
    state.counters[measured_name + "_ms"] = median(measures);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_of_mins"] =
        *std::min_element(measures.begin(), measures.end()) / *std::min_element(bases.begin(), bases.end());
}

template <typename Base, typename Measured>
void paired_rounds(benchmark::State& state, const std::string& base_name, Base base, const std::string& measured_name,
                   Measured measured) {
    paired_rounds(state, base_name, base, measured_name, measured, [] {});
}

}  // namespace fdbench

#endif
