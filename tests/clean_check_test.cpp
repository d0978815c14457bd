// The clean check, every kernel this processor can run, against syndromes
// worked out bit by bit and against rs_decode's own verdict.
#include "codec/clean_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codec/rs_decoder.h"
#include "codec/rs_encoder.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

const fd::CleanCheckKernel kKernels[] = {fd::CleanCheckKernel::portable, fd::CleanCheckKernel::ssse3,
                                         fd::CleanCheckKernel::avx2};

class EveryKernel : public ::testing::TestWithParam<fd::CleanCheckKernel> {
protected:
    void SetUp() override {
        if (!fd::CLEAN_CHECK_KERNELS.available(GetParam()))
            GTEST_SKIP() << "this processor has no " << fd::CLEAN_CHECK_KERNELS.name(GetParam());
    }
};

// Words side by side at a stride, with noise in every byte that is not a
// symbol of a word: the check must not look at it.
struct Words {
    std::ptrdiff_t stride;
    Bytes bytes;
    Words(std::size_t count, std::ptrdiff_t stride_) : stride(stride_), bytes(count * static_cast<std::size_t>(stride_)) {
        std::mt19937 rng(5);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    }
    unsigned char* word(std::size_t i) { return bytes.data() + static_cast<std::ptrdiff_t>(i) * stride; }
    std::size_t count() const { return bytes.size() / static_cast<std::size_t>(stride); }
};

void expect_bitwise_syndromes(Words& w, const bool* clean, const unsigned char* syn, const std::string& what) {
    for (std::size_t i = 0; i < w.count(); i++) {
        unsigned char expected[fd::RS_CHECK];
        fdtest::syndromes_bitwise(w.word(i), expected);
        ASSERT_EQ(std::memcmp(syn + i * fd::RS_CHECK, expected, fd::RS_CHECK), 0) << what << " word " << i;
        ASSERT_EQ(clean[i], fdtest::is_codeword(w.word(i))) << what << " word " << i;
    }
}

// The syndromes are a linear function of the word's bits: agreeing on every
// word with a single bit set, the check agrees on every word.
TEST_P(EveryKernel, agrees_with_the_bitwise_syndromes_on_a_basis_of_all_words) {
    Words w(fd::RS_N * 8 + 1, 256);
    for (std::size_t i = 0; i < w.count(); i++) std::memset(w.word(i), 0, fd::RS_N);
    for (int t = 0; t < fd::RS_N; t++) {
        for (int b = 0; b < 8; b++) w.word(8 * t + b)[t] = static_cast<unsigned char>(1 << b);
    }
    // the last word stays zero: a codeword
    std::vector<char> clean(w.count());
    Bytes syn(w.count() * fd::RS_CHECK);
    fd::check_codewords(w.bytes.data(), w.stride, w.count(), reinterpret_cast<bool*>(clean.data()), syn.data(),
                        GetParam());
    expect_bitwise_syndromes(w, reinterpret_cast<bool*>(clean.data()), syn.data(), "basis");
    EXPECT_TRUE(clean.back());
}

// Codewords, codewords with a few or many wrong symbols, and random words:
// clean exactly where rs_decode returns 0.
TEST_P(EveryKernel, clean_exactly_where_rs_decode_finds_a_codeword) {
    std::mt19937 rng(20261222);
    Words w(3001, 300);
    for (std::size_t i = 0; i < w.count(); i++) {
        unsigned char* c = w.word(i);
        const int kind = static_cast<int>(i % 4);
        if (kind == 3) continue;  // noise
        for (int t = 0; t < fd::RS_K; t++) c[t] = static_cast<unsigned char>(rng());
        fd::rs_encode(c);
        const int errors = kind == 0 ? 0 : kind == 1 ? 1 + static_cast<int>(rng() % 11) : 12 + static_cast<int>(rng() % 40);
        for (int e = 0; e < errors; e++) c[rng() % fd::RS_N] ^= static_cast<unsigned char>(1 + rng() % 255);
    }
    std::vector<char> clean(w.count());
    Bytes syn(w.count() * fd::RS_CHECK);
    fd::check_codewords(w.bytes.data(), w.stride, w.count(), reinterpret_cast<bool*>(clean.data()), syn.data(),
                        GetParam());
    expect_bitwise_syndromes(w, reinterpret_cast<bool*>(clean.data()), syn.data(), "mixed");
    int codewords = 0;
    for (std::size_t i = 0; i < w.count(); i++) {
        Bytes copy(w.word(i), w.word(i) + fd::RS_N);
        const int result = fd::rs_decode(copy.data(), nullptr, 0);
        ASSERT_EQ(clean[i] != 0, result == 0) << "word " << i;
        codewords += clean[i];
    }
    EXPECT_GT(codewords, 700);
    EXPECT_LT(codewords, 800);
}

// Every count, whole groups of lanes or not: each word's answer lands at its
// own place and nothing is written past the last.
TEST_P(EveryKernel, any_count_of_words) {
    std::mt19937 rng(3);
    Words w(100, 256);
    for (std::size_t i = 0; i < w.count(); i += 3) {
        for (int t = 0; t < fd::RS_K; t++) w.word(i)[t] = static_cast<unsigned char>(rng());
        fd::rs_encode(w.word(i));
    }
    for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 99}) {
        std::vector<char> clean(w.count() + 1, 2);
        Bytes syn((w.count() + 1) * fd::RS_CHECK, 0xEE);
        fd::check_codewords(w.bytes.data(), w.stride, n, reinterpret_cast<bool*>(clean.data()), syn.data(), GetParam());
        for (std::size_t i = 0; i < n; i++) {
            ASSERT_EQ(clean[i] != 0, i % 3 == 0) << n << " words, word " << i;
            unsigned char expected[fd::RS_CHECK];
            fdtest::syndromes_bitwise(w.word(i), expected);
            ASSERT_EQ(std::memcmp(syn.data() + i * fd::RS_CHECK, expected, fd::RS_CHECK), 0) << n << " words, word " << i;
        }
        EXPECT_EQ(clean[n], 2) << n << " words";
        EXPECT_EQ(syn[n * fd::RS_CHECK], 0xEE) << n << " words";
    }
    // the syndromes are optional
    bool clean1[5];
    fd::check_codewords(w.bytes.data(), w.stride, 5, clean1, nullptr, GetParam());
    EXPECT_TRUE(clean1[0] && clean1[3] && !clean1[1] && !clean1[2] && !clean1[4]);
}

INSTANTIATE_TEST_SUITE_P(CleanCheck, EveryKernel, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<fd::CleanCheckKernel>& i) {
                             return std::string(fd::CLEAN_CHECK_KERNELS.name(i.param));
                         });

}  // namespace
