// The whole run - capture, de-interleave, correction with the erasure retry,
// "datanew", the name checks and the rename - on any diskette, from a device
// in memory, in a directory of its own.  The run returns how it ended, so
// one process runs many inputs.
//
// Input: byte 0 chooses the form.  Bit 0: the bytes that follow are the
// physical image (device order); otherwise they are the logical image
// (stream order, interleaved here).  Bit 1: 45 bytes follow first, a bitmap
// of chunks whose reads fail.  Bits 2 and 3 choose the vector kernels the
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

#include "codec/clean_check.h"
#include "recording/image_transpose.h"
#include "io/disk_device.h"
#include "driver/diskette_capture.h"
#include "recording/diskette_layout.h"
#include "driver/recovery_run.h"
#include "tests/fuzz/run_expectation.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The diskette in memory; chunks listed in fail cannot be read.
class MemoryDevice final : public fd::DiskDevice {
public:
    MemoryDevice(const Bytes& image, const fd::UnreadableMap& fail) : image_(image), fail_(fail) {}
    const char* name() const override { return "memory"; }
    bool open() override { return true; }
    unsigned char* allocate_staging(std::size_t size) override {
        return static_cast<unsigned char*>(std::calloc(size, 1));
    }
    bool seek(std::uint32_t offset) override {
        position_ = offset;
        return true;
    }
    bool read(unsigned char* into, std::size_t size) override {
        if (fail_.chunk_failed(static_cast<std::int32_t>(position_ / fd::CHUNK_SIZE))) return false;
        std::memcpy(into, image_.data() + position_, size);
        return true;
    }
    void release_staging(unsigned char* staging, std::size_t) override { std::free(staging); }
    void close() override {}

private:
    const Bytes& image_;
    const fd::UnreadableMap& fail_;
    std::uint32_t position_ = 0;
};

// Kernels by bits 2 and 3 of the mode byte.
void use_kernels(unsigned choice) {
    static const fd::TransposeKernel best_transpose = fd::transpose_kernel();
    static const fd::CleanCheckKernel best_check = fd::clean_check_kernel();
    const fd::TransposeKernel transposes[] = {best_transpose, fd::TransposeKernel::portable, fd::TransposeKernel::sse2,
                                              fd::TransposeKernel::avx2};
    const fd::CleanCheckKernel checks[] = {best_check, fd::CleanCheckKernel::portable, fd::CleanCheckKernel::ssse3,
                                           fd::CleanCheckKernel::avx2};
    if (!fd::use_transpose_kernel(transposes[choice])) fd::use_transpose_kernel(best_transpose);
    if (!fd::use_clean_check_kernel(checks[choice])) fd::use_clean_check_kernel(best_check);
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
    const std::size_t n = at < size ? size - at : 0;
    static Bytes given(fd::IMAGE_SIZE), seen(fd::IMAGE_SIZE), expected_logical(fd::IMAGE_SIZE);
    std::fill(given.begin(), given.end(), 0);
    std::memcpy(given.data(), data + (at < size ? at : size), n < given.size() ? n : given.size());
    use_kernels(1);
    if (mode & 1)
        image = given;
    else
        fd::interleave_image(given.data(), image.data());

    ws.clear();
    MemoryDevice device(image, fail);
    fd::UnreadableMap failed;
    if (fd::temp_file_refusal()) std::abort();  // the directory is cleared for every input
    if (fd::capture_diskette(device, physical.data(), &failed) != fd::CaptureStatus::complete) std::abort();
    use_kernels((mode >> 2) & 3u);
    const fd::RunOutcome outcome = fd::recover_file(physical.data(), logical.data(), &failed);
    use_kernels(1);
    std::fflush(stdout);

    // the capture must report exactly the chunks that failed and leave them
    // zero, everything else as the diskette holds it
    for (int s = 0; s < fd::SECTOR_COUNT; s++) {
        if (failed.sector_unreadable(s) != fail.sector_unreadable(s)) std::abort();
    }
    if (failed.failed_chunks() != fail.failed_chunks()) std::abort();
    seen = image;
    for (int c = 0; c < fd::CHUNK_COUNT; c++) {
        if (fail.chunk_failed(c)) std::memset(seen.data() + fd::CHUNK_SIZE * c, 0, fd::CHUNK_SIZE);
    }
    if (seen != physical) std::abort();
    // in stream order: the input itself when it was given so, with the
    // failed rows' bytes zero
    if (mode & 1) {
        fd::deinterleave_image(seen.data(), expected_logical.data());
    } else {
        expected_logical = given;
        for (int r = 0; r < fd::CHUNK_COUNT; r++) {
            if (!fail.chunk_failed(r)) continue;
            for (std::int32_t c = 0; c < fd::CHUNK_SIZE; c++) expected_logical[fd::CHUNK_COUNT * c + r] = 0;
        }
    }
    const fdfuzz::Expected e = fdfuzz::expected_outcome(expected_logical, fail);
    fdfuzz::check_run(ws, e, outcome);
    return 0;
}
