// A whole recovery of a full image into a file (the run's own logic, with
// the image read from a file instead of the device), paired round by round
// with the floor of reading the image and writing the file, for each set of
// kernels, with and without the flushes to the disk; and the de-interleave
// with each transpose kernel beside a plain copy of the image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/paired_rounds.h"
#include "codec/clean_check.h"
#include "recording/diskette_layout.h"
#include "recording/image_transpose.h"
#include "driver/recovery_run.h"

namespace {

using fdbench::Bytes;

// A directory of its own, with a full clean image in it.
struct Workspace {
    std::string dir;
    std::string image;
    Workspace() {
        char templ[] = "/tmp/fdrecover-bench-XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        dir = templ;
        image = dir + "/disk.img";
        Bytes physical(fd::IMAGE_SIZE);
        fd::interleave_image(fdbench::clean_logical().data(), physical.data());
        std::FILE* f = std::fopen(image.c_str(), "wb");
        std::fwrite(physical.data(), 1, physical.size(), f);
        std::fclose(f);
    }
    ~Workspace() {
        std::remove(image.c_str());
        rmdir(dir.c_str());
    }
};

void read_image(const std::string& path, unsigned char* into) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fread(into, 1, fd::IMAGE_SIZE, f) != static_cast<std::size_t>(fd::IMAGE_SIZE)) std::abort();
    std::fclose(f);
}

// The markers and the completion line go to /dev/null while timing.
struct QuietStdout {
    int saved;
    QuietStdout() : saved(dup(1)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// The run flushes "datanew" to the disk before the rename and the directory
// after it.  Defined here, fsync stands in for the C library's in this
// program (the run's own code is linked in statically): it flushes or, for
// the rounds timed without flushes, returns at once.
bool flushes = true;

}  // namespace

extern "C" int fsync(int fd) { return flushes ? static_cast<int>(syscall(SYS_fsync, fd)) : 0; }

namespace {

// The floor: what the run must do at the least.  Read the image, write the
// file, and flush it and its directory as the run does.
void floor_round(const Workspace& ws, unsigned char* physical) {
    read_image(ws.image, physical);
    const std::string out = ws.dir + "/floor.bin";
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr || std::fwrite(physical, 1, fd::MAX_FILE_LENGTH, f) != static_cast<std::size_t>(fd::MAX_FILE_LENGTH))
        std::abort();
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
    const int dir = open(ws.dir.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(dir);
    close(dir);
    std::remove(out.c_str());
}

// The whole run of a full clean image, read from a file instead of the
// device, into "BENCH.BIN"; the file is checked after timing.
void run_round(const Workspace& ws, unsigned char* physical, unsigned char* logical, const fd::WalkKernels& kernels) {
    read_image(ws.image, physical);
    const fd::RunOutcome o = fd::recover_file(physical, logical, nullptr, false, kernels);
    std::fflush(stdout);
    if (o.ending != fd::Ending::created) std::abort();
}

// Whether "BENCH.BIN" holds the recorded file, byte for byte.
bool recovered_file_is_right() {
    const Bytes& expected = fdbench::clean_file();
    Bytes got(expected.size() + 1);
    std::FILE* f = std::fopen("BENCH.BIN", "rb");
    if (f == nullptr) return false;
    const std::size_t n = std::fread(got.data(), 1, got.size(), f);
    std::fclose(f);
    return n == expected.size() && std::equal(expected.begin(), expected.end(), got.begin());
}

// The whole run and its floor, paired round by round: ratio is the run's
// time over the floor's.
// Each set of kernels goes by the name of the best of them.
void BM_run_against_floor(benchmark::State& state, fd::TransposeKernel t, fd::CleanCheckKernel c, bool flush) {
    if (!fd::TRANSPOSE_KERNELS.available(t) || !fd::CLEAN_CHECK_KERNELS.available(c)) {
        state.SkipWithError("this processor cannot run the kernels");
        return;
    }
    flushes = flush;
    Workspace ws;
    if (chdir(ws.dir.c_str()) != 0) std::abort();
    Bytes physical(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE);
    bool right = true;
    {
        QuietStdout quiet;
        fdbench::paired_rounds(
            state, "floor", [&] { floor_round(ws, physical.data()); }, "run",
            [&] { run_round(ws, physical.data(), logical.data(), fd::WalkKernels{t, c}); },
            [&] {
                right = right && recovered_file_is_right();
                std::remove("BENCH.BIN");
            });
    }
    flushes = true;
    if (!right) state.SkipWithError("the recovered file is wrong");
}

// The transpose and a plain copy of the image, paired round by round: ratio
// is the transpose's time over the copy's.
void BM_deinterleave_against_copy(benchmark::State& state, fd::TransposeKernel k) {
    if (!fd::TRANSPOSE_KERNELS.available(k)) {
        state.SkipWithError("this processor cannot run the kernel");
        return;
    }
    Bytes physical(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE);
    fd::interleave_image(fdbench::clean_logical().data(), physical.data());
    // The copy reads and writes the very buffers the transpose does, so both
    // find them as the other left them: far larger than the second-level
    // cache, each round's data mostly in the third level.
    fdbench::paired_rounds(
        state, "copy",
        [&] {
            std::memcpy(logical.data(), physical.data(), fd::IMAGE_SIZE);
            benchmark::ClobberMemory();
        },
        "transpose",
        [&] {
            fd::deinterleave_image(physical.data(), logical.data(), k);
            benchmark::ClobberMemory();
        });
    if (logical != fdbench::clean_logical()) state.SkipWithError("de-interleaved wrong");
}

BENCHMARK_CAPTURE(BM_deinterleave_against_copy, portable, fd::TransposeKernel::portable)
    ->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK_CAPTURE(BM_deinterleave_against_copy, sse2, fd::TransposeKernel::sse2)
    ->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK_CAPTURE(BM_deinterleave_against_copy, avx2, fd::TransposeKernel::avx2)
    ->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK_CAPTURE(BM_run_against_floor, avx2, fd::TransposeKernel::avx2, fd::CleanCheckKernel::avx2, false)
    ->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_run_against_floor, ssse3, fd::TransposeKernel::sse2, fd::CleanCheckKernel::ssse3, false)
    ->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_run_against_floor, portable, fd::TransposeKernel::portable, fd::CleanCheckKernel::portable,
                  false)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_run_against_floor, avx2_flushed, fd::TransposeKernel::avx2, fd::CleanCheckKernel::avx2, true)
    ->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_run_against_floor, ssse3_flushed, fd::TransposeKernel::sse2, fd::CleanCheckKernel::ssse3, true)
    ->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_run_against_floor, portable_flushed, fd::TransposeKernel::portable,
                  fd::CleanCheckKernel::portable, true)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
