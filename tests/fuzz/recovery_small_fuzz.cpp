// The run after the capture - de-interleave, correction with the erasure
// retry, "datanew", the name checks and the rename - on a diskette whose
// every byte past the input is zero: the fast companion of
// fuzz_recovery_run, which spends most of its time on whole images.  Here
// only the bytes the input sets are written into the physical image, and
// taken out again afterwards, and the capture is left out (chunks that fail
// are zero, as it leaves them).
//
// Input: byte 0 chooses the form.  Bit 1: 45 bytes follow first, a bitmap of
// chunks that could not be read.  The bytes that follow are the start of the
// logical image (stream order): block 0 and as many blocks after it as fit
// (at most 32 blocks are taken).
//
// Checks: those of fuzz_recovery_run (see run_expectation.h), against the
// answer worked out without the run's code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/recovery_run.h"
#include "recording/diskette_layout.h"
#include "tests/fuzz/run_expectation.h"

namespace {

constexpr std::size_t MAX_BLOCKS = 32;

// Where logical byte i lies in the physical image: chunk i mod 360, byte
// i / 360 of it.
std::size_t physical_offset(std::size_t i) { return (i % fd::CHUNK_COUNT) * fd::CHUNK_SIZE + i / fd::CHUNK_COUNT; }

}  // namespace

// What reaches the disk is not fuzzed: flushing it for every input would
// cost most of the time.  The program's own calls come here.
extern "C" int fsync(int) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fdfuzz::Workspace ws;
    static fdfuzz::Bytes physical(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE), expected_logical(fd::IMAGE_SIZE);
    if (size == 0) return 0;
    std::size_t at = 1;
    fd::UnreadableMap failed;
    if (data[0] & 2) {
        for (int n = 0; n < fd::CHUNK_COUNT && at + n / 8 < size; n++) {
            if (data[at + n / 8] & (1u << (n % 8))) failed.mark_chunk(n);
        }
        at += fd::CHUNK_COUNT / 8;
    }
    std::size_t n = at < size ? size - at : 0;
    if (n > MAX_BLOCKS * fd::BLOCK_SIZE) n = MAX_BLOCKS * fd::BLOCK_SIZE;
    for (std::size_t i = 0; i < n; i++) {
        const unsigned char b = failed.chunk_failed(static_cast<std::int32_t>(i % fd::CHUNK_COUNT)) ? 0 : data[at + i];
        physical[physical_offset(i)] = b;
        expected_logical[i] = b;
    }

    ws.clear();
    if (fd::temp_file_refusal()) std::abort();  // the directory is cleared for every input
    const fd::RunOutcome outcome = fd::recover_file(physical.data(), logical.data(), &failed);
    std::fflush(stdout);
    const fdfuzz::Expected e = fdfuzz::expected_outcome(expected_logical, failed);
    fdfuzz::check_run(ws, e, outcome);

    // back to the zero diskette; the blocks past the input were zero and
    // stay so (a zero block is a codeword)
    for (std::size_t i = 0; i < n; i++) physical[physical_offset(i)] = 0;
    std::memset(expected_logical.data(), 0, MAX_BLOCKS * fd::BLOCK_SIZE);
    return 0;
}
