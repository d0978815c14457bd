// The whole run - capture, salvage by need, de-interleave, correction with the erasure retry,
// "datanew", the name checks and the rename - on any diskette, from a device
// in memory, in a directory of its own.  The run returns how it ended, so
// one process runs many inputs.
//
// Input: byte 0 chooses the form.  Bit 0: the bytes that follow are the
// physical image (device order); otherwise they are the logical image
// (stream order, interleaved here).  Bit 1: 45 bytes follow first, a bitmap
// of chunks whose reads fail.  Bit 4: 360 bytes follow then, a bitmap of
// single sectors that cannot be read (a read that touches one fails, as a
// drive's does), so that the salvage reads the rest of their chunks one
// sector at a time when the run needs it.  Bits 2 and 3 choose the vector kernels the
// run uses (transpose and clean check): 0 the best this processor has, 1 the
// portable ones, 2 SSE2 and SSSE3, 3 AVX2 (the best where the processor
// lacks them); what the run is checked against is worked out with the
// portable ones.  The image is zero past the input (zero blocks are
// codewords).
//
// Checks, besides the sanitizers: afterwards the directory holds exactly
// - the stored name, with exactly the decoded payload, when every block of
//   the file decodes and is verified, its header is valid and its name passes
//   the plain-name rules; or
// - "datanew" alone otherwise, holding exactly the payload of the blocks
//   before the first one beyond correction (all of it when the name was
//   refused or a block not verified);
// the run's outcome says "created", with that name and length, exactly when
// the stored name holds the file; and nothing appears beside the directory.
// What the blocks decode to is worked out with the linear-algebra decoder of
// tests/support, which shares no code with the run's decoder or its block
// decoding and gives only codewords (see run_expectation.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "io/disk_device.h"
#include "io/sector_salvage.h"
#include "reading/reading_sequence.h"
#include "driver/diskette_capture.h"
#include "recording/diskette_layout.h"
#include "driver/recovery_run.h"
#include "tests/fuzz/run_expectation.h"
#include "tests/support/sector_device.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The diskette in memory; a read that touches a sector unreadable in fail
// fails and leaves nothing.
fdtest::SectorDevice memory_device(const Bytes& image, const fd::UnreadableMap& fail) {
    fdtest::SectorDevice device(image);
    device.called = "memory";
    for (std::int32_t s = 0; s < fd::SECTOR_COUNT; s++) {
        if (fail.sector_unreadable(s)) device.fails_first[s] = fdtest::NEVER_READS;
    }
    return device;
}

class SalvageCount final : public fd::ReadingListener {
public:
    void sector_done(std::int32_t d, std::int32_t total, bool) override {
        if (d != done + 1 || d > total) std::abort();
        done = d;
    }
    std::int32_t done = 0;
};

// The run's kernels by bits 2 and 3 of the mode byte: 0 the best, 1 .. 3 the
// portable, SSE2/SSSE3 and AVX2 ones (the best where this processor lacks them).
fd::WalkKernels kernels_of(unsigned choice) {
    const fd::TransposeKernel transposes[] = {fd::TRANSPOSE_KERNELS.best(), fd::TransposeKernel::portable,
                                              fd::TransposeKernel::sse2, fd::TransposeKernel::avx2};
    const fd::CleanCheckKernel checks[] = {fd::CLEAN_CHECK_KERNELS.best(), fd::CleanCheckKernel::portable,
                                           fd::CleanCheckKernel::ssse3, fd::CleanCheckKernel::avx2};
    fd::WalkKernels kernels;
    if (fd::TRANSPOSE_KERNELS.available(transposes[choice])) kernels.transpose = transposes[choice];
    if (fd::CLEAN_CHECK_KERNELS.available(checks[choice])) kernels.clean_check = checks[choice];
    return kernels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fdfuzz::Workspace ws;
    static Bytes image(fd::IMAGE_SIZE), physical(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE);
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::size_t at = 1;
    fd::UnreadableMap fail;
    if (mode & 2) {
        for (int n = 0; n < fd::CHUNK_COUNT && at + n / 8 < size; n++) {
            if (data[at + n / 8] & (1u << (n % 8))) fail.mark_chunk(n);
        }
        at += fd::CHUNK_COUNT / 8;
    }
    if (mode & 16) {
        for (int s = 0; s < fd::SECTOR_COUNT && at + s / 8 < size; s++) {
            if (data[at + s / 8] & (1u << (s % 8))) fail.mark_sector(s);
        }
        at += fd::SECTOR_COUNT / 8;
    }
    const std::size_t n = at < size ? size - at : 0;
    static Bytes given(fd::IMAGE_SIZE), seen(fd::IMAGE_SIZE), expected_logical(fd::IMAGE_SIZE);
    std::fill(given.begin(), given.end(), 0);
    std::memcpy(given.data(), data + (at < size ? at : size), n < given.size() ? n : given.size());
    if (mode & 1)
        image = given;
    else
        fd::interleave_image(given.data(), image.data(), fd::TransposeKernel::portable);

    ws.clear();
    fdtest::SectorDevice device = memory_device(image, fail);
    fd::UnreadableMap failed;
    if (fd::temp_file_refusal()) std::abort();  // the directory is cleared for every input
    // the reading: capture, walk, salvage by need
    SalvageCount count;
    fd::NoWalkVisitor visitor;
    const fd::Reading reading = fd::read_recording(device, physical.data(), logical.data(), failed, count, visitor,
                                                   fd::AtLostBlock::stop, fd::ReadingOptions{});
    if (reading.status != fd::CaptureStatus::complete) std::abort();
    const fd::SalvageResult& salvage = reading.salvage;
    if (salvage.ran && (salvage.status != fd::CaptureStatus::complete || count.done != salvage.sector_reads))
        std::abort();
    const fd::RunOutcome outcome = fd::recover_file(physical.data(), logical.data(), &failed, false, kernels_of((mode >> 2) & 3u));
    std::fflush(stdout);

    // the capture and the salvage must leave unread the failed chunks
    // (after the salvage: every unreadable sector and those of the failed
    // chunks it did not need) and zero there, everything else as the
    // diskette holds it
    if (failed.failed_chunks() != fail.failed_chunks()) std::abort();
    seen = image;
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        const bool unread = failed.sector_unreadable(s);
        const bool in_failed_chunk = fail.chunk_failed(fd::chunk_of_sector(s));
        if (unread != in_failed_chunk && (!salvage.ran || unread || fail.sector_unreadable(s))) std::abort();
        if (unread) std::memset(seen.data() + fd::SECTOR_SIZE * s, 0, fd::SECTOR_SIZE);
    }
    if (seen != physical) std::abort();
    // in stream order: the input itself when it was given so, zero where it
    // was not read (logical byte i lies at physical offset
    // (i mod 360) * 4096 + i / 360)
    if (mode & 1) {
        fd::deinterleave_image(seen.data(), expected_logical.data(), fd::TransposeKernel::portable);
    } else {
        expected_logical = given;
        for (std::int32_t i = 0; i < fd::IMAGE_SIZE; i++) {
            const std::int32_t offset = (i % 360) * 4096 + i / 360;
            if (failed.sector_unreadable(offset / 512)) expected_logical[i] = 0;
        }
    }
    const fdfuzz::Expected e = fdfuzz::expected_outcome(expected_logical, failed);
    fdfuzz::check_run(ws, e, outcome);
    return 0;
}
