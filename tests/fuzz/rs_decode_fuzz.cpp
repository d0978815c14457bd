// rs_decode on any 255 bytes with any list of 0 to 23 distinct positions.
// Input: the word (255 bytes, zero-padded when shorter), then one byte whose
// value mod 24 is the number of erasures, then one byte per position (mod
// 255; a position already listed is skipped).
//
// Checks: a result >= 0 leaves a word whose 23 syndromes are zero (computed
// bit by bit, without the decoder's tables); -1 leaves the word as it was;
// and the result and bytes are those of the textbook decoder (the same steps)
// and of the linear-algebra decoder (other algorithms, its own field).  The
// clean check, with every kernel this processor runs and the word in any
// lane, finds it clean exactly when the decoder returns 0 without erasures,
// with the same syndromes as the bit-by-bit ones; and the decode from those
// syndromes gives rs_decode's result and bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/clean_check.h"
#include "codec/rs_decoder.h"
#include "tests/support/linear_algebra_rs_decoder.h"
#include "tests/support/recordings.h"
#include "tests/support/textbook_rs_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char word[fd::RS_N] = {};
    std::memcpy(word, data, size < sizeof word ? size : sizeof word);
    int erasures[fd::RS_CHECK];
    int count = 0;
    if (size > fd::RS_N) {
        const int wanted = data[fd::RS_N] % (fd::RS_CHECK + 1);
        bool listed[fd::RS_N] = {};
        for (std::size_t i = fd::RS_N + 1; i < size && count < wanted; i++) {
            const int u = data[i] % fd::RS_N;
            if (listed[u]) continue;
            listed[u] = true;
            erasures[count++] = u;
        }
    }

    unsigned char decoded[fd::RS_N], reference[fd::RS_N], independent[fd::RS_N];
    std::memcpy(decoded, word, sizeof word);
    std::memcpy(reference, word, sizeof word);
    std::memcpy(independent, word, sizeof word);
    const int result = fd::rs_decode(decoded, erasures, count);
    const int expected = fdtest::textbook_rs_decode(reference, erasures, count);
    const int answer = fdtest::linear_algebra_rs_decode(independent, erasures, count);

    if (result != expected || std::memcmp(decoded, reference, sizeof decoded) != 0) std::abort();
    if (result != answer || std::memcmp(decoded, independent, sizeof decoded) != 0) std::abort();
    if (result >= 0 && !fdtest::is_codeword(decoded)) std::abort();
    if (result < 0 && std::memcmp(decoded, word, sizeof word) != 0) std::abort();
    if (result > fd::RS_CHECK) std::abort();  // 2 * errors + erasures <= 23

    // the word in any lane of a group, zero words before it
    static unsigned char group[32 * 256];
    const std::size_t lane = size % 32;
    std::memset(group, 0, sizeof group);
    std::memcpy(group + 256 * lane, word, sizeof word);
    unsigned char plain[fd::RS_N];
    std::memcpy(plain, word, sizeof word);
    const bool codeword = fd::rs_decode(plain, nullptr, 0) == 0;
    unsigned char expected_syn[fd::RS_CHECK];
    fdtest::syndromes_bitwise(word, expected_syn);
    for (fd::CleanCheckKernel k : {fd::CleanCheckKernel::portable, fd::CleanCheckKernel::ssse3, fd::CleanCheckKernel::avx2}) {
        if (!fd::CLEAN_CHECK_KERNELS.available(k)) continue;
        bool clean[32];
        unsigned char syn[32 * fd::RS_CHECK];
        fd::check_codewords(group, 256, lane + 1, clean, syn, k);
        if (clean[lane] != codeword || std::memcmp(syn + fd::RS_CHECK * lane, expected_syn, fd::RS_CHECK) != 0)
            std::abort();
        unsigned char given[fd::RS_N];
        std::memcpy(given, word, sizeof word);
        if (fd::rs_decode_with_syndromes(given, syn + fd::RS_CHECK * lane, erasures, count) != result ||
            std::memcmp(given, decoded, sizeof given) != 0)
            std::abort();
    }
    return 0;
}
