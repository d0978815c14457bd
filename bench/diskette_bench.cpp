// A whole recovery of a full image into a file (the run's own logic, with
// the image read from a file instead of the device), against the floor of
// reading the image and writing the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_images.h"
#include "codec/rs_decoder.h"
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

void BM_recover_diskette(benchmark::State& state) {
    Workspace ws;
    const std::string here = ws.dir;
    if (chdir(here.c_str()) != 0) std::abort();
    fd::gf_init();
    Bytes physical(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE);
    {
        QuietStdout quiet;
        for (auto _ : state) {
            read_image(ws.image, physical.data());
            fd::recover_file(physical.data(), logical.data());
            std::fflush(stdout);
            state.PauseTiming();
            std::remove("BENCH.BIN");
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::IMAGE_SIZE);
}

void BM_read_write_floor(benchmark::State& state) {
    Workspace ws;
    Bytes physical(fd::IMAGE_SIZE);
    const std::string out = ws.dir + "/floor.bin";
    for (auto _ : state) {
        read_image(ws.image, physical.data());
        std::FILE* f = std::fopen(out.c_str(), "wb");
        std::fwrite(physical.data(), 1, fd::MAX_FILE_LENGTH, f);
        std::fclose(f);
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::IMAGE_SIZE);
}

// The de-interleave with one transpose kernel; the result is checked against
// the image it came from after timing.
void BM_deinterleave(benchmark::State& state, fd::TransposeKernel k) {
    if (!fd::use_transpose_kernel(k)) {
        state.SkipWithError("this processor cannot run the kernel");
        return;
    }
    Bytes physical(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE);
    fd::interleave_image(fdbench::clean_logical().data(), physical.data());
    for (auto _ : state) {
        fd::deinterleave_image(physical.data(), logical.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::IMAGE_SIZE);
    if (logical != fdbench::clean_logical()) state.SkipWithError("de-interleaved wrong");
}

// What the transpose is measured against: one plain copy of the image.
void BM_memcpy_image(benchmark::State& state) {
    Bytes physical(fd::IMAGE_SIZE, 1), logical(fd::IMAGE_SIZE);
    for (auto _ : state) {
        std::memcpy(logical.data(), physical.data(), fd::IMAGE_SIZE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fd::IMAGE_SIZE);
}

BENCHMARK_CAPTURE(BM_deinterleave, portable, fd::TransposeKernel::portable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_deinterleave, sse2, fd::TransposeKernel::sse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_deinterleave, avx2, fd::TransposeKernel::avx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recover_diskette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_write_floor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
