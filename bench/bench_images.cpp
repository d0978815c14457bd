/*
 * Builds the benchmark inputs in a chain: seeded random bytes are recorded into a clean logical
 * image, which is then copied and damaged. The clean stages are built once, on first use, and
 * shared by reference.
 */
#include "bench/bench_images.h"

#include <algorithm>
#include <random>

#include "recording/diskette_layout.h"
#include "recording/recording_writer.h"

namespace fdbench {

const Bytes& clean_file() {
    static const Bytes data = [] {
        std::mt19937 rng(873945932);
        Bytes d(fd::MAX_FILE_LENGTH);
        for (auto& b : d) b = static_cast<unsigned char>(rng());
        return d;
    }();
    return data;
}

const Bytes& clean_logical() {
    static const Bytes image = [] {
        Bytes logical(fd::IMAGE_SIZE);
        fd::write_logical_recording(clean_file().data(), fd::MAX_FILE_LENGTH, "BENCH.BIN", logical.data());
        return logical;
    }();
    return image;
}

DamagedImage damaged_logical(int errors, int erasures) {
    DamagedImage d;
    d.logical = clean_logical();
    d.erasures_per_block = erasures;
    std::mt19937 rng(0xabadc0ca + 31 * errors + erasures);
    int pos[255];
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        for (int t = 0; t < 255; t++) pos[t] = t;
        // The leading errors + erasures entries are distinct positions, so no symbol is hit twice;
        // the sum must not exceed 255.
        std::shuffle(pos, pos + 255, rng);
        unsigned char* block = fd::block_at(d.logical.data(), k);
        // The XOR value is 1 to 255, never 0, so every chosen symbol changes.
        for (int i = 0; i < errors + erasures; i++) block[pos[i]] ^= static_cast<unsigned char>(1 + rng() % 255);
        // With errors 1 and erasures 20, pos[0] stays unlisted and pos[1] to pos[20] are appended.
        d.erasure_positions.insert(d.erasure_positions.end(), pos + errors, pos + errors + erasures);
    }
    return d;
}

}  // namespace fdbench
