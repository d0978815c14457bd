// Recordings for tests: built with the project's encoder and interleave from
// seeded data, damaged on purpose, and read back.
#ifndef FDRECOVER_TESTS_SUPPORT_RECORDINGS_H
#define FDRECOVER_TESTS_SUPPORT_RECORDINGS_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recording/unreadable_map.h"

namespace fdtest {

using Bytes = std::vector<unsigned char>;

Bytes random_bytes(std::size_t n, std::uint32_t seed);

// A recording in stream order; damage is applied here, then the image is
// interleaved for the program.
struct Recording {
    Bytes logical;

    static Recording of(const Bytes& data, const std::string& name);

    unsigned char* block(int k) { return logical.data() + 256 * k; }
    Bytes physical() const;

    // Sets the byte at logical position i to a value different from the one there.
    void corrupt(std::int32_t i, std::mt19937& rng);
    // Puts `errors` wrong symbols at distinct random positions 0..254 of block k.
    void corrupt_block(int k, int errors, std::mt19937& rng);
    // Overwrites every byte of physical chunk n with fill.
    void destroy_chunk(int n, unsigned char fill = 0);
};

// The 23 syndromes of a 255-byte word, syn[j - 1] = c(alpha^j), computed bit
// by bit without the tables; and whether they are all zero.
void syndromes_bitwise(const unsigned char* word, unsigned char syn[23]);
bool is_codeword(const unsigned char* word);
unsigned char gf_mul_bitwise(unsigned char a, unsigned char b);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);

std::string fixture(const std::string& name);

// The 360 progress counts of a capture, with "Defective sector" lines going
// elsewhere.
std::string progress_frames();

// Whether the run would leave the file behind as the image stands (a dry
// walk: nothing printed or written; logical is only working memory).
bool walk_would_lose_the_file(const unsigned char* physical, unsigned char* logical, const fd::UnreadableMap& map);

}  // namespace fdtest

#endif
