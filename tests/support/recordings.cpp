/*
 * Builds recordings from seeded data in logical order, damages them at chosen logical positions
 * and interleaves them into a physical image. Each physical() interleaves anew, so damage shows
 * only in an image taken after it. The codeword checks use a bitwise field multiplication instead
 * of tables. Small file helpers and a dry walk over an image complete the set.
 */
#include "tests/support/recordings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "reading/reading_sequence.h"
#include "recording/block_walk.h"
#include "recording/diskette_layout.h"
#include "recording/recording_writer.h"

namespace fdtest {

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<unsigned char>(rng());
    return out;
}

Recording Recording::of(const Bytes& data, const std::string& name) {
    Recording r;
    r.logical.assign(fd::IMAGE_SIZE, 0);
    fd::write_logical_recording(data.data(), static_cast<std::int32_t>(data.size()), name.c_str(), r.logical.data());
    return r;
}

Bytes Recording::physical() const {
    Bytes out(fd::IMAGE_SIZE);
    fd::interleave_image(logical.data(), out.data());
    return out;
}

void Recording::corrupt(std::int32_t i, std::mt19937& rng) {
    // The mask lies in 1..255; a mask of 0 would leave the byte as it was.
    logical[i] ^= static_cast<unsigned char>(1 + rng() % 255);
}

void Recording::corrupt_block(int k, int errors, std::mt19937& rng) {
    std::vector<int> pos(255);
    for (int t = 0; t < 255; t++) pos[t] = t;
    std::shuffle(pos.begin(), pos.end(), rng);
    // Taking the front of a shuffled 0..254 gives distinct positions, so no error can undo
    // another; errors may be 255 at most. Blocks lie 256 bytes apart, and the byte at offset 255
    // is not touched.
    for (int e = 0; e < errors; e++) corrupt(256 * k + pos[e], rng);
}

// The step of 360 is longer than a 256-byte block, so a lost chunk costs a block one byte at most.
void Recording::destroy_chunk(int n, unsigned char fill) {
    // byte c of chunk n holds logical byte 360*c + n
    for (int c = 0; c < fd::CHUNK_SIZE; c++) logical[360 * c + n] = fill;
}

unsigned char gf_mul_bitwise(unsigned char a, unsigned char b) {
    unsigned p = 0, x = a;
    for (int i = 0; i < 8; i++) {
        if (b & (1u << i)) p ^= x;
        x <<= 1;
        // Reduces modulo the field polynomial as soon as bit 8 is set: 0x80 doubled is 0x100,
        // which becomes 0x1D.
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<unsigned char>(p);
}

void syndromes_bitwise(const unsigned char* word, unsigned char syn[23]) {
    unsigned char alpha_j = 1;
    for (int j = 1; j <= 23; j++) {
        // Multiplied before use, so the first syndrome is taken at alpha = 2 and not at 1.
        alpha_j = gf_mul_bitwise(alpha_j, 2);
        // Horner from the top coefficient: c(alpha^j)
        unsigned char s = 0;
        for (int t = 254; t >= 0; t--) s = static_cast<unsigned char>(gf_mul_bitwise(s, alpha_j) ^ word[t]);
        syn[j - 1] = s;
    }
}

bool is_codeword(const unsigned char* word) {
    unsigned char syn[23];
    syndromes_bitwise(word, syn);
    for (unsigned char s : syn) {
        if (s != 0) return false;
    }
    return true;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link that points nowhere still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string fixture(const std::string& name) { return std::string(FDRECOVER_FIXTURES_DIR) + "/" + name; }

std::string progress_frames() {
    std::string out;
    char frame[32];
    for (unsigned n = 0; n < 360; n++) {
        // Integer division rounds down: n = 4 gives 3200 / 2879 = 1, and the last, n = 359, gives
        // 99, so 100 is not reached.
        std::snprintf(frame, sizeof frame, "\b\b\b\b\b\b\b\b\b%03u/100", 8 * n * 100 / 2879);
        out += frame;
    }
    return out;
}

bool walk_would_lose_the_file(const unsigned char* physical, unsigned char* logical, const fd::UnreadableMap& map) {
    fd::NoWalkVisitor dry;
    return fd::walk_blocks(physical, logical, &map, dry, fd::AtLostBlock::stop).loses_the_file();
}

}  // namespace fdtest
