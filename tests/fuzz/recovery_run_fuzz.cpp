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
// every block the run accepted is a codeword (checked without the decoder's
// tables); the run's outcome says "created", with that name and length,
// exactly when the stored name holds the file; and nothing appears beside the
// directory.  What the blocks decode to is worked out with the linear-algebra
// decoder of tests/support, which shares no code with the run's decoder or
// its block decoding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "codec/clean_check.h"
#include "recording/block_decoding.h"
#include "recording/image_transpose.h"
#include "io/disk_device.h"
#include "io/platform.h"
#include "driver/diskette_capture.h"
#include "recording/diskette_layout.h"
#include "driver/recovery_run.h"
#include "recording/stored_name.h"
#include "tests/support/linear_algebra_rs_decoder.h"
#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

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

// What the run must leave: the payload it may write and under which name.
struct Expected {
    Bytes payload;
    std::string name;  // empty: the payload stays in "datanew"
};

// Block k (its bytes as read, corrected here in place) decoded the way the
// run must decode it, with the independent decoder and none of the run's
// block decoding: on its own first; when that fails and some of its symbols
// lie in unreadable rows (at most 23 of them), again with those as erasures,
// the result trusted only with RETRY_SPARE_CHECKS check symbols to spare.
// Every chunk that fails here fails whole, so the rows are all there is to
// know of what was not read.
bool decode_independently(unsigned char* block, std::int32_t k, const fd::UnreadableMap& failed, bool& verified) {
    unsigned char word[fd::RS_N];
    std::memcpy(word, block, sizeof word);
    if (fdtest::linear_algebra_rs_decode(word, nullptr, 0) >= 0) {
        std::memcpy(block, word, sizeof word);
        return true;
    }
    int erasures[fd::RS_N];
    int e = 0;
    for (int t = 0; t < fd::RS_N; t++) {
        // logical byte i lies in row i mod 360
        if (failed.chunk_failed((fd::BLOCK_SIZE * k + t) % fd::CHUNK_COUNT)) erasures[e++] = t;
    }
    if (e == 0 || e > fd::RS_CHECK || fdtest::linear_algebra_rs_decode(word, erasures, e) < 0) return false;
    int errors = 0;
    for (int t = 0; t < fd::RS_N; t++) {
        if (word[t] != block[t] && !failed.chunk_failed((fd::BLOCK_SIZE * k + t) % fd::CHUNK_COUNT)) errors++;
    }
    verified = verified && e + 2 * errors <= fd::RS_CHECK - fd::RETRY_SPARE_CHECKS;
    std::memcpy(block, word, sizeof word);
    return true;
}

// logical: the image in stream order as read (worked on here).
Expected expected_outcome(Bytes& logical, const fd::UnreadableMap& failed) {
    Expected e;
    bool verified = true;
    const auto decode = [&](std::int32_t k) {
        unsigned char* block = logical.data() + fd::BLOCK_SIZE * k;
        const bool decoded = decode_independently(block, k, failed, verified);
        if (decoded && !fdtest::is_codeword(block)) std::abort();
        return decoded;
    };
    if (!decode(0)) return e;
    const fd::FileHeader h = fd::read_file_header(logical.data());
    if (!h.valid()) return e;
    const std::int32_t first = h.length < fd::FIRST_PAYLOAD ? h.length : fd::FIRST_PAYLOAD;
    const unsigned char* p = logical.data() + fd::HEADER_SIZE;
    e.payload.assign(p, p + first);
    std::int32_t remaining = h.length - first;
    for (std::int32_t k = 1; remaining > 0; k++) {
        if (!decode(k)) return e;
        const std::int32_t n = remaining < fd::BLOCK_PAYLOAD ? remaining : fd::BLOCK_PAYLOAD;
        const unsigned char* b = fd::block_at(logical.data(), k);
        e.payload.insert(e.payload.end(), b, b + n);
        remaining -= n;
    }
    if (verified && fd::is_plain_file_name(h.name, fd::PLATFORM_NAME_RULES)) e.name = h.name;
    return e;
}

// A directory of its own for the run, inside another that must stay empty
// but for it.
struct Workspace {
    fdtest::TempDir parent;
    fdtest::TempDir dir{parent.path()};
    Workspace() {
        if (chdir(dir.path().c_str()) != 0) std::abort();
        fd::gf_init();
    }
    void clear() const {
        for (const std::string& n : dir.entries()) std::remove((dir / n).c_str());
    }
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
    static const Workspace ws;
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
    const Expected e = expected_outcome(expected_logical, fail);
    const std::vector<std::string> left = ws.dir.entries();
    if (left.size() != 1) std::abort();
    // the outcome says what the directory shows
    // (a recording that stores the name "datanew" itself keeps its file there:
    // the rename onto its own name is refused)
    const bool renamed = !e.name.empty() && e.name != fd::TEMP_FILE_NAME;
    if ((outcome.ending == fd::Ending::created) != renamed) std::abort();
    if (!e.name.empty()) {
        const auto length = static_cast<std::int32_t>(e.payload.size());
        if (renamed && (outcome.name != e.name || outcome.length != length)) std::abort();
        if (left[0] != e.name || !fd::is_plain_file_name(left[0].c_str(), fd::PLATFORM_NAME_RULES)) std::abort();
        if (fdtest::read_file(ws.dir / e.name) != e.payload) std::abort();
    } else {
        if (left[0] != fd::TEMP_FILE_NAME) std::abort();
        const Bytes kept = fdtest::read_file(ws.dir / fd::TEMP_FILE_NAME);
        if (kept != e.payload) std::abort();
    }
    if (ws.parent.entries().size() != 1) std::abort();
    return 0;
}
