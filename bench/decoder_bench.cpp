// Our rs_decode against libfec's decode_rs_char on the 5,760 blocks of a full
// diskette, per damage case.  Both decode the same bytes; every decoded block
// is checked against the clean image after timing.  And the clean check with
// each kernel against rs_decode on the clean blocks, and the decode of the
// damaged blocks from the syndromes the check formed against rs_decode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "bench/bench_images.h"
#include "bench/paired_rounds.h"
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

// rs_decode in place and the clean check on the same clean blocks, paired
// round by round: ratio is the check's time over rs_decode's.
void BM_clean_check_against_rs_decode(benchmark::State& state, fd::CleanCheckKernel k) {
    if (!fd::CLEAN_CHECK_KERNELS.available(k)) {
        state.SkipWithError("this processor cannot run the kernel");
        return;
    }
    Bytes work = fdbench::clean_logical();
    std::vector<char> verdict(fd::BLOCK_COUNT);
    int decoded = 0;
    fdbench::paired_rounds(
        state, "rs_decode",
        [&] {
            for (int b = 0; b < fd::BLOCK_COUNT; b++) decoded |= fd::rs_decode(fd::block_at(work.data(), b), nullptr, 0);
            benchmark::ClobberMemory();
        },
        "check",
        [&] {
            fd::check_codewords(work.data(), fd::BLOCK_SIZE, fd::BLOCK_COUNT, reinterpret_cast<bool*>(verdict.data()),
                                nullptr, k);
            benchmark::ClobberMemory();
        });
    if (decoded != 0 || std::count(verdict.begin(), verdict.end(), 1) != fd::BLOCK_COUNT)
        state.SkipWithError("a clean block was not found clean");
}

// Whether every block of logical decoded to the clean image's block.
bool decoded_right(const Bytes& logical) {
    const Bytes& clean = fdbench::clean_logical();
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        if (std::memcmp(fd::block_at(logical.data(), k), fd::block_at(clean.data(), k), fd::RS_N) != 0) return false;
    }
    return true;
}

// The decode of the blocks of a damaged image after the clean check, as the
// run decodes a block the check did not pass: rs_decode, which forms the
// syndromes again, paired round by round with rs_decode_with_syndromes,
// which takes those the check formed (the check, the same for both, runs
// before timing).  Each round decodes a fresh copy of the image, the copy
// timed for both alike; ratio is the given syndromes' time over rs_decode's.
void BM_decode_after_check(benchmark::State& state, Case c) {
    const fdbench::DamagedImage damaged = fdbench::damaged_logical(c.errors, c.erasures);
    std::vector<char> clean(fd::BLOCK_COUNT);
    Bytes syndromes(static_cast<std::size_t>(fd::BLOCK_COUNT) * fd::RS_CHECK);
    fd::check_codewords(damaged.logical.data(), fd::BLOCK_SIZE, fd::BLOCK_COUNT, reinterpret_cast<bool*>(clean.data()),
                        syndromes.data());
    const auto erasures_of = [&](int k) {
        return damaged.erasure_positions.data() + static_cast<std::size_t>(k) * c.erasures;
    };
    Bytes formed(fd::IMAGE_SIZE), given(fd::IMAGE_SIZE);
    fdbench::paired_rounds(
        state, "rs_decode",
        [&] {
            std::memcpy(formed.data(), damaged.logical.data(), formed.size());
            for (int k = 0; k < fd::BLOCK_COUNT; k++)
                benchmark::DoNotOptimize(fd::rs_decode(fd::block_at(formed.data(), k), erasures_of(k), c.erasures));
            benchmark::ClobberMemory();
        },
        "with_syndromes",
        [&] {
            std::memcpy(given.data(), damaged.logical.data(), given.size());
            for (int k = 0; k < fd::BLOCK_COUNT; k++) {
                const unsigned char* syn = syndromes.data() + static_cast<std::size_t>(k) * fd::RS_CHECK;
                benchmark::DoNotOptimize(
                    fd::rs_decode_with_syndromes(fd::block_at(given.data(), k), syn, erasures_of(k), c.erasures));
            }
            benchmark::ClobberMemory();
        });
    if (!decoded_right(formed) || !decoded_right(given)) state.SkipWithError("a block decoded wrong");
}

BENCHMARK_CAPTURE(BM_clean_check_against_rs_decode, portable, fd::CleanCheckKernel::portable)
    ->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_clean_check_against_rs_decode, ssse3, fd::CleanCheckKernel::ssse3)
    ->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_clean_check_against_rs_decode, avx2, fd::CleanCheckKernel::avx2)
    ->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_decode, clean, Case{0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, clean, Case{0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, errors_5, Case{5, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, errors_5, Case{5, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, errors_11, Case{11, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, errors_11, Case{11, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, erasures_20_errors_1, Case{1, 20})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libfec, erasures_20_errors_1, Case{1, 20})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode_after_check, errors_5, Case{5, 0})->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(BM_decode_after_check, errors_11, Case{11, 0})->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(BM_decode_after_check, erasures_20_errors_1, Case{1, 20})
    ->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
