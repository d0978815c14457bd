// rs_decode on any 255 bytes with any list of 0 to 23 distinct positions.
// Input: the word (255 bytes, zero-padded when shorter), then one byte whose
// value mod 24 is the number of erasures, then one byte per position (mod
// 255; a position already listed is skipped).
//
// Checks: a result >= 0 leaves a word whose 23 syndromes are zero (computed
// bit by bit, without the decoder's tables); -1 leaves the word as it was;
// and the result and bytes are those of the textbook decoder (the same steps)
// and of the linear-algebra decoder (other algorithms, its own field).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/rs_decoder.h"
#include "tests/support/linear_algebra_rs_decoder.h"
#include "tests/support/recordings.h"
#include "tests/support/textbook_rs_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (fd::gf_init(), true);
    (void)ready;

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
    return 0;
}
