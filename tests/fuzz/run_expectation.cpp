#include "tests/fuzz/run_expectation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/rs_decoder.h"
#include "driver/recovery_run.h"
#include "io/platform.h"
#include "recording/block_decoding.h"
#include "recording/diskette_layout.h"
#include "recording/stored_name.h"
#include "tests/support/linear_algebra_rs_decoder.h"
#include "tests/support/recordings.h"

namespace fdfuzz {

namespace {

// Whether logical byte i was not read: it lies in an unreadable sector, or
// (chunks) in a failed chunk.  Logical byte i lies in chunk i mod 360 at
// column i / 360, and so in sector 8 * (i mod 360) + (i / 360) / 512.
bool unread(const fd::UnreadableMap& failed, std::int32_t i, bool chunks) {
    const std::int32_t chunk = i % fd::CHUNK_COUNT;
    return chunks ? failed.chunk_failed(chunk) : failed.sector_unreadable(8 * chunk + (i / fd::CHUNK_COUNT) / 512);
}

// The check symbols a decode of block (as read) into word left unused in
// one view: its symbols not read count as erasures whatever they hold, the
// symbols changed elsewhere as errors (negative when the decode used more
// than the code has).
int spare_in_view(const unsigned char* block, const unsigned char* word, std::int32_t k,
                  const fd::UnreadableMap& failed, bool chunks) {
    int erasures = 0, errors = 0;
    for (int t = 0; t < fd::RS_N; t++) {
        if (unread(failed, fd::BLOCK_SIZE * k + t, chunks))
            erasures++;
        else if (word[t] != block[t])
            errors++;
    }
    return fd::RS_CHECK - erasures - 2 * errors;
}

// One erasure retry of block (as read) in one view: the result in word, and
// the check symbols it left unused (-1: beyond correction or not tried).
int retry_in_view(const unsigned char* block, std::int32_t k, const fd::UnreadableMap& failed, bool chunks,
                  unsigned char* word) {
    int erasures[fd::RS_N];
    int e = 0;
    for (int t = 0; t < fd::RS_N; t++) {
        if (unread(failed, fd::BLOCK_SIZE * k + t, chunks)) erasures[e++] = t;
    }
    std::memcpy(word, block, fd::RS_N);
    if (e == 0 || e > fd::RS_CHECK || fdtest::linear_algebra_rs_decode(word, erasures, e) < 0) return -1;
    const int spare = spare_in_view(block, word, k, failed, chunks);
    return spare < 0 ? -1 : spare;
}

// Block k (its bytes as read, corrected here in place) decoded the way the
// run must decode it, with the independent decoder and none of the run's
// block decoding: on its own first, trusted as far as the bytes read carry
// it (its symbols in unreadable sectors count as erasures); unless that
// leaves RETRY_SPARE_CHECKS check symbols to spare, with its symbols in
// unreadable sectors as erasures, then, unless that leaves them, with its
// symbols in failed chunks (at most 23 erasures each).  A result with checks
// to spare is verified and wins; else the one with more to spare, the
// earlier on a tie.  The decoder accepts a word only once its own syndromes
// of the result are zero: what it gives is a codeword.
bool decode_independently(unsigned char* block, std::int32_t k, const fd::UnreadableMap& failed, bool& verified) {
    unsigned char word[fd::RS_N];
    std::memcpy(word, block, sizeof word);
    bool decoded = false;
    int spare = 0;
    if (fdtest::linear_algebra_rs_decode(word, nullptr, 0) >= 0) {
        // with every symbol read, the code's full reach of 11 errors counts
        bool all_read = true;
        for (int t = 0; t < fd::RS_N; t++) all_read = all_read && !unread(failed, fd::BLOCK_SIZE * k + t, false);
        decoded = true;
        spare = all_read ? fd::RS_CHECK : spare_in_view(block, word, k, failed, false);
    }
    const auto take = [&](const unsigned char* candidate, int candidate_spare) {
        if (candidate_spare < 0 || (decoded && candidate_spare <= spare)) return;
        decoded = true;
        spare = candidate_spare;
        std::memcpy(word, candidate, sizeof word);
    };
    unsigned char retried[fd::RS_N];
    if (!decoded || spare < fd::RETRY_SPARE_CHECKS) take(retried, retry_in_view(block, k, failed, false, retried));
    if (!decoded || spare < fd::RETRY_SPARE_CHECKS) take(retried, retry_in_view(block, k, failed, true, retried));
    if (!decoded) return false;
    verified = verified && spare >= fd::RETRY_SPARE_CHECKS;
    std::memcpy(block, word, sizeof word);
    return true;
}

}  // namespace

Expected expected_outcome(Bytes& logical, const fd::UnreadableMap& failed) {
    Expected e;
    bool verified = true;
    const auto decode = [&](std::int32_t k) {
        return decode_independently(logical.data() + fd::BLOCK_SIZE * k, k, failed, verified);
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

Workspace::Workspace() {
    if (chdir(dir.path().c_str()) != 0) std::abort();
}

void Workspace::clear() const {
    for (const std::string& n : dir.entries()) std::remove((dir / n).c_str());
}

void check_run(const Workspace& ws, const Expected& e, const fd::RunOutcome& outcome) {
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
}

}  // namespace fdfuzz
