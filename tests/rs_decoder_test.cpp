// The field tables, the encoder and the decoder against each other, against
// a bitwise definition of the field, and against an independent writer's
// codewords.
#include "codec/rs_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "codec/clean_check.h"
#include "codec/rs_encoder.h"
#include "tests/support/linear_algebra_rs_decoder.h"
#include "tests/support/recordings.h"
#include "tests/support/textbook_rs_decoder.h"

namespace {

using fdtest::Bytes;

class RsTest : public ::testing::Test {
protected:
    static Bytes random_codeword(std::mt19937& rng) {
        Bytes w(255);
        for (int t = 0; t < 232; t++) w[t] = static_cast<unsigned char>(rng());
        fd::rs_encode(w.data());
        return w;
    }

    // A word for trial number trial and the positions named as erasures:
    // by trial % 5 a codeword, a few errors, more than the code reaches,
    // erasures mixed with errors, or no codeword at all with erasures; some
    // named positions are left right.
    struct Trial {
        Bytes word;
        std::vector<int> erased;
    };
    static Trial random_trial(std::mt19937& rng, int trial) {
        Bytes w = random_codeword(rng);
        const int kind = trial % 5;
        int errors = 0, erasures = 0;
        if (kind == 1) errors = 1 + static_cast<int>(rng() % 11);                       // correctable
        if (kind == 2) errors = 12 + static_cast<int>(rng() % 20);                      // beyond
        if (kind == 3) erasures = static_cast<int>(rng() % 24), errors = static_cast<int>(rng() % 8);  // mixes
        if (kind == 4) {
            for (auto& b : w) b = static_cast<unsigned char>(rng());  // no codeword at all
            erasures = static_cast<int>(rng() % 24);
        }
        std::vector<int> pos(255);
        for (int t = 0; t < 255; t++) pos[t] = t;
        std::shuffle(pos.begin(), pos.end(), rng);
        for (int i = 0; i < errors + erasures; i++) {
            // some named positions are left right: they must be counted alike
            if (i >= errors && rng() % 4 == 0) continue;
            w[pos[i]] ^= static_cast<unsigned char>(1 + rng() % 255);
        }
        return {w, std::vector<int>(pos.begin() + errors, pos.begin() + errors + erasures)};
    }
};

TEST_F(RsTest, tables_match_the_bitwise_field) {
    EXPECT_EQ(fd::gf_exp[8], 0x1D);
    EXPECT_EQ(fd::gf_exp[255], 0);
    EXPECT_EQ(fd::gf_log[0], fd::LOG_ZERO);
    for (int e = 0; e < 255; e++) EXPECT_EQ(fd::gf_log[fd::gf_exp[e]], e);
    // every product through the tables equals the carry-less product mod 0x11D
    for (int a = 1; a < 256; a++) {
        for (int b = 1; b < 256; b++) {
            const int table = fd::gf_exp[fd::gf_mod255(fd::gf_log[a] + fd::gf_log[b])];
            ASSERT_EQ(table, fdtest::gf_mul_bitwise(static_cast<unsigned char>(a), static_cast<unsigned char>(b)))
                << a << " * " << b;
        }
    }
}

TEST_F(RsTest, mod255_folds_every_exponent_sum_the_decoder_makes) {
    for (int x = 0; x <= 255 * 255 + 255; x++) ASSERT_EQ(fd::gf_mod255(x), x % 255) << x;
}

// Four codewords from an independent libfec-based writer: our encoder
// reproduces their check symbols and our decoder accepts them untouched.
TEST_F(RsTest, known_answer_codewords) {
    std::ifstream in(fdtest::fixture("codewords.txt"));
    std::string label, hex;
    int rows = 0;
    while (in >> label >> hex) {
        ASSERT_EQ(hex.size(), 510u) << label;
        Bytes word(255);
        for (int t = 0; t < 255; t++) word[t] = static_cast<unsigned char>(std::stoi(hex.substr(2 * t, 2), nullptr, 16));
        Bytes encoded(word.begin(), word.begin() + 232);
        encoded.resize(255);
        fd::rs_encode(encoded.data());
        EXPECT_EQ(encoded, word) << label;
        Bytes decoded = word;
        EXPECT_EQ(fd::rs_decode(decoded.data(), nullptr, 0), 0) << label;
        EXPECT_EQ(decoded, word) << label;
        rows++;
    }
    EXPECT_EQ(rows, 4);
}

TEST_F(RsTest, a_single_error_at_every_position_is_corrected) {
    std::mt19937 rng(873945932);
    const Bytes original = random_codeword(rng);
    for (int t = 0; t < 255; t++) {
        Bytes w = original;
        w[t] ^= static_cast<unsigned char>(1 + rng() % 255);
        ASSERT_EQ(fd::rs_decode(w.data(), nullptr, 0), 1) << "position " << t;
        ASSERT_EQ(w, original) << "position " << t;
    }
}

struct DecodeCase {
    const char* name;
    int errors;           // wrong symbols not named as erasures
    int erasures;         // named positions, all wrong unless right_erasures says otherwise
    int right_erasures;   // of those, how many hold the right value
    int expected;         // result, or kBeyond for "-1 or another codeword"
};
constexpr int kBeyond = -2;

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Each row runs on many random codewords and checks the count, the bytes,
// and that only damaged or named positions changed.
const DecodeCase kDecodeCases[] = {
    {"clean", 0, 0, 0, 0},
    {"clean_with_erasures", 0, 5, 5, 0},
    {"one_error", 1, 0, 0, 1},
    {"eleven_errors", 11, 0, 0, 11},
    {"twentythree_erasures", 0, 23, 0, 23},
    {"ten_erasures_six_errors", 6, 10, 0, 16},
    {"thirteen_erasures_five_errors", 5, 13, 0, 18},
    {"right_valued_erasures_counted", 1, 2, 2, 3},
    {"twelve_errors", 12, 0, 0, kBeyond},
    {"twelve_erasures_six_errors", 6, 12, 0, kBeyond},
    {"forty_errors", 40, 0, 0, kBeyond},
};

class DecodeTable : public RsTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTable, result_bytes_and_positions) {
    const DecodeCase& c = GetParam();
    std::mt19937 rng(0xabadc0ca);
    for (int trial = 0; trial < 300; trial++) {
        const Bytes original = random_codeword(rng);
        std::vector<int> pos(255);
        for (int t = 0; t < 255; t++) pos[t] = t;
        std::shuffle(pos.begin(), pos.end(), rng);
        Bytes w = original;
        std::vector<int> erasures(pos.begin(), pos.begin() + c.erasures);
        for (int i = c.right_erasures; i < c.erasures + c.errors; i++) w[pos[i]] ^= static_cast<unsigned char>(1 + rng() % 255);
        const Bytes received = w;

        const int result = fd::rs_decode(w.data(), erasures.data(), c.erasures);
        if (c.expected == kBeyond) {
            // beyond the code's reach: refused and untouched, or another codeword
            if (result < 0) {
                ASSERT_EQ(w, received) << c.name << " trial " << trial;
            } else {
                ASSERT_TRUE(fdtest::is_codeword(w.data())) << c.name << " trial " << trial;
            }
            continue;
        }
        ASSERT_EQ(result, c.expected) << c.name << " trial " << trial;
        ASSERT_EQ(w, original) << c.name << " trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Rs, DecodeTable, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

TEST_F(RsTest, zero_word_is_a_codeword) {
    Bytes w(255, 0);
    EXPECT_EQ(fd::rs_decode(w.data(), nullptr, 0), 0);
    EXPECT_EQ(w, Bytes(255, 0));
}

// Lists the decoder cannot use are refused before any work is done.
TEST_F(RsTest, bad_erasure_lists_are_refused_and_the_word_kept) {
    std::mt19937 rng(7);
    Bytes original = random_codeword(rng);
    original[3] ^= 0x55;
    std::vector<int> too_many(24);
    for (int i = 0; i < 24; i++) too_many[i] = i;
    const int duplicate[] = {3, 9, 3};
    const int out_of_range[] = {3, 255};
    const int negative[] = {-1};
    struct {
        const char* name;
        const int* list;
        int count;
    } cases[] = {{"24 erasures", too_many.data(), 24},
                 {"duplicate", duplicate, 3},
                 {"position 255", out_of_range, 2},
                 {"negative position", negative, 1},
                 {"negative count", duplicate, -1},
                 {"missing list", nullptr, 2}};
    for (const auto& c : cases) {
        Bytes w = original;
        EXPECT_EQ(fd::rs_decode(w.data(), c.list, c.count), -1) << c.name;
        EXPECT_EQ(w, original) << c.name;
    }
}

// Damage that lands within 11 symbols of another codeword cannot be told
// from ordinary damage; whatever the decoder returns must still be a codeword.
TEST_F(RsTest, never_returns_a_non_codeword) {
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 2000; trial++) {
        Bytes w(255);
        for (auto& b : w) b = static_cast<unsigned char>(rng());
        const Bytes received = w;
        const int result = fd::rs_decode(w.data(), nullptr, 0);
        if (result < 0)
            ASSERT_EQ(w, received);
        else
            ASSERT_TRUE(fdtest::is_codeword(w.data())) << "trial " << trial;
    }
}

}  // namespace

namespace {

// The fast decoder against the textbook one, which follows the same steps
// (this checks the fast kernels), and against a decoder by other algorithms
// with field arithmetic of its own (this checks the algorithm), on many
// random words: the same result and the same bytes, inside the code's reach
// and beyond it.
TEST_F(RsTest, fast_decoder_matches_the_textbook_decoder) {
    std::mt19937 rng(20261222);
    int outcomes[3] = {};  // -1, 0, >0
    for (int trial = 0; trial < 20000; trial++) {
        const Trial t = random_trial(rng, trial);
        const Bytes& w = t.word;
        const std::vector<int>& erased = t.erased;
        const int erasures = static_cast<int>(erased.size());
        Bytes fast = w, slow = w, independent = w;
        const int a = fd::rs_decode(fast.data(), erased.data(), erasures);
        const int b = fdtest::textbook_rs_decode(slow.data(), erased.data(), erasures);
        const int c = fdtest::linear_algebra_rs_decode(independent.data(), erased.data(), erasures);
        ASSERT_EQ(a, b) << "trial " << trial;
        ASSERT_EQ(fast, slow) << "trial " << trial;
        ASSERT_EQ(a, c) << "trial " << trial << ": the independent decoder";
        ASSERT_EQ(fast, independent) << "trial " << trial << ": the independent decoder";
        outcomes[a < 0 ? 0 : a == 0 ? 1 : 2]++;
    }
    // the trials really reach every outcome
    EXPECT_GT(outcomes[0], 1000);
    EXPECT_GT(outcomes[1], 1000);
    EXPECT_GT(outcomes[2], 1000);
}

// The decode from the syndromes the clean check formed, as the run decodes
// a block the check did not pass, against rs_decode forming them itself:
// the same result and the same bytes for clean words, correctable and
// uncorrectable damage, erasures, and words that are no codeword at all.
TEST_F(RsTest, decode_from_the_clean_check_syndromes_matches_rs_decode) {
    std::mt19937 rng(20261224);
    int outcomes[3] = {};  // -1, 0, >0
    for (int trial = 0; trial < 5000; trial++) {
        const Trial t = random_trial(rng, trial);
        const Bytes& w = t.word;
        const std::vector<int>& erased = t.erased;
        const int erasures = static_cast<int>(erased.size());
        Bytes slot = w;
        slot.resize(256);  // the check reads 256 bytes a word
        bool clean = false;
        unsigned char syn[fd::RS_CHECK];
        fd::check_codewords(slot.data(), 256, 1, &clean, syn);
        Bytes formed = w, given = w;
        const int a = fd::rs_decode(formed.data(), erased.data(), erasures);
        const int b = fd::rs_decode_with_syndromes(given.data(), syn, erased.data(), erasures);
        ASSERT_EQ(a, b) << "trial " << trial;
        ASSERT_EQ(formed, given) << "trial " << trial;
        outcomes[a < 0 ? 0 : a == 0 ? 1 : 2]++;
    }
    EXPECT_GT(outcomes[0], 500);
    EXPECT_GT(outcomes[1], 500);
    EXPECT_GT(outcomes[2], 500);
}

}  // namespace
