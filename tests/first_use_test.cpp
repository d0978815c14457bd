// The codec's first use in a process, with no set-up call before it: the
// encoder's check symbols and the decoder's correction must be right from
// the first call on.  This binary holds this one case only, so that nothing
// else has touched the codec in its process before it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/rs_decoder.h"
#include "codec/rs_encoder.h"
#include "tests/support/recordings.h"

namespace {

TEST(FirstUse, encode_then_decode_corrects_a_block_with_no_set_up_call) {
    std::mt19937 rng(873945932);
    fdtest::Bytes original(fd::RS_N);
    for (int t = 0; t < fd::RS_K; t++) original[t] = static_cast<unsigned char>(rng());
    fd::rs_encode(original.data());
    ASSERT_TRUE(fdtest::is_codeword(original.data()));

    // five errors and thirteen erasures: 2*5 + 13 = 23, the code's full reach
    std::vector<int> pos(fd::RS_N);
    for (int t = 0; t < fd::RS_N; t++) pos[t] = t;
    std::shuffle(pos.begin(), pos.end(), rng);
    fdtest::Bytes w = original;
    for (int i = 0; i < 18; i++) w[pos[i]] ^= static_cast<unsigned char>(1 + rng() % 255);
    const std::vector<int> erasures(pos.begin() + 5, pos.begin() + 18);

    EXPECT_EQ(fd::rs_decode(w.data(), erasures.data(), 13), 18);
    EXPECT_EQ(w, original);
}

}  // namespace
