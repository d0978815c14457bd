// Our rs_decode against libfec's decode_rs_char on the 5,760 blocks of a full
// diskette, per damage case.  Both decode the same bytes; every decoded block
// is checked against the clean image after timing.
#include <benchmark/benchmark.h>

#include <cstring>

extern "C" {
#include <fec.h>
}

#include "bench/bench_images.h"
#include "codec/clean_check.h"
#include "codec/rs_decoder.h"
#include "recording/diskette_layout.h"

namespace {

using fdbench::Bytes;

// First root 232 with primitive element 1: libfec's symbol order is the
// reverse of ours, which makes its code the same code on the same bytes.
void* libfec_codec() {
    static void* rs = init_rs_char(8, 0x11d, 232, 1, 23, 0);
    return rs;
}

struct Case {
    int errors, erasures;
};

// Decodes every block of a fresh copy of the damaged image each iteration;
// the copy is part of the timed work for both decoders alike.
template <typename Decode>
void run(benchmark::State& state, const Case& c, Decode decode) {
    fd::gf_init();
    const fdbench::DamagedImage damaged = fdbench::damaged_logical(c.errors, c.erasures);
    Bytes work(fd::IMAGE_SIZE);
    std::vector<int> erasures(static_cast<std::size_t>(c.erasures));
    // warm up so that table and page faults are not timed
    std::memcpy(work.data(), damaged.logical.data(), work.size());
    for (auto _ : state) {
        std::memcpy(work.data(), damaged.logical.data(), work.size());
        for (int k = 0; k < fd::BLOCK_COUNT; k++) {
            const int* e = damaged.erasure_positions.data() + static_cast<std::size_t>(k) * c.erasures;
            std::copy(e, e + c.erasures, erasures.begin());
            benchmark::DoNotOptimize(decode(fd::block_at(work.data(), k), erasures.data(), c.erasures));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::BLOCK_COUNT * fd::RS_N);
    const Bytes& clean = fdbench::clean_logical();
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        if (std::memcmp(fd::block_at(work.data(), k), fd::block_at(clean.data(), k), fd::RS_N) != 0) {
            state.SkipWithError(("block " + std::to_string(k) + " decoded wrong").c_str());
            return;
        }
    }
}

void BM_decode(benchmark::State& state, Case c) {
    run(state, c, [](unsigned char* w, int* e, int n) { return fd::rs_decode(w, e, n); });
}

void BM_libfec(benchmark::State& state, Case c) {
    void* rs = libfec_codec();
    run(state, c, [rs](unsigned char* w, int* e, int n) { return decode_rs_char(rs, w, n > 0 ? e : nullptr, n); });
}

// The clean check of the 5,760 blocks with one kernel, beside BM_decode/clean:
// the same blocks, the same verdict (every block clean), checked after timing.
void BM_clean_check(benchmark::State& state, fd::CleanCheckKernel k) {
    if (!fd::use_clean_check_kernel(k)) {
        state.SkipWithError("this processor cannot run the kernel");
        return;
    }
    const Bytes& clean = fdbench::clean_logical();
    std::vector<char> verdict(fd::BLOCK_COUNT);
    for (auto _ : state) {
        fd::check_codewords(clean.data(), fd::BLOCK_SIZE, fd::BLOCK_COUNT, reinterpret_cast<bool*>(verdict.data()),
                            nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::BLOCK_COUNT * fd::RS_N);
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        if (!verdict[k]) {
            state.SkipWithError(("block " + std::to_string(k) + " not found clean").c_str());
            return;
        }
    }
}

// rs_decode on the same clean blocks in place, as the run called it on every
// block before the clean check: the clean check's measure.
void BM_decode_in_place_clean(benchmark::State& state) {
    fd::gf_init();
    Bytes work = fdbench::clean_logical();
    for (auto _ : state) {
        for (int k = 0; k < fd::BLOCK_COUNT; k++) benchmark::DoNotOptimize(fd::rs_decode(fd::block_at(work.data(), k), nullptr, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::BLOCK_COUNT * fd::RS_N);
    if (work != fdbench::clean_logical()) state.SkipWithError("a clean block was changed");
}

BENCHMARK(BM_decode_in_place_clean)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_clean_check, portable, fd::CleanCheckKernel::portable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_clean_check, ssse3, fd::CleanCheckKernel::ssse3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_clean_check, avx2, fd::CleanCheckKernel::avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, clean, Case{0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, clean, Case{0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, errors_5, Case{5, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, errors_5, Case{5, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, errors_11, Case{11, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, errors_11, Case{11, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, erasures_20_errors_1, Case{1, 20})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, erasures_20_errors_1, Case{1, 20})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
