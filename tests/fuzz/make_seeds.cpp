// Writes the fuzzers' seed corpora, made with the project's encoder:
//   make_seeds DIR   ->  DIR/rs_decode, DIR/recovery_run, DIR/recovery_small,
//                        DIR/ddrescue_mapfile
// Recordings are given in their logical form (mode byte 0 or 2), cut after
// the blocks the file occupies.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/rs_encoder.h"
#include "recording/diskette_layout.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

void save(const std::string& dir, const std::string& name, const Bytes& bytes) {
    // The result is ignored because the directory usually exists already from an earlier save; a
    // real failure shows up when the file can't be opened. Only the last path level is made, so
    // the parent must exist.
    mkdir(dir.c_str(), 0755);
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

int blocks_of(std::size_t length) {
    // Block 0 carries up to 212 payload bytes and later blocks 232, with 231 added to round up:
    // 213 gives 1 + 232 / 232 = 2. The test for 212 comes first because the unsigned subtraction
    // would wrap below it; length 0 still takes one block, for the header.
    return length <= 212 ? 1 : 1 + static_cast<int>((length - 212 + 231) / 232);
}

// mode 0: the logical image follows; mode 2: a failed-chunk bitmap, then it.
Bytes run_input(const fdtest::Recording& r, int blocks, const std::vector<int>& failed = {}) {
    Bytes in = {static_cast<unsigned char>(failed.empty() ? 0 : 2)};
    if (!failed.empty()) {
        Bytes bitmap(fd::CHUNK_COUNT / 8, 0);
        // Lowest bit first, as the fuzz targets read it: chunk 20 is bit 4 of byte 2. Chunk
        // numbers must be below CHUNK_COUNT, since nothing checks the index.
        for (int c : failed) bitmap[c / 8] |= static_cast<unsigned char>(1u << (c % 8));
        in.insert(in.end(), bitmap.begin(), bitmap.end());
    }
    in.insert(in.end(), r.logical.begin(), r.logical.begin() + 256 * blocks);
    return in;
}

void recovery_run_seeds(const std::string& dir) {
    std::mt19937 rng(1);
    for (std::size_t length : {0, 1, 212, 213, 3000, 20000}) {
        const fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(length, 2), "SEED.BIN");
        save(dir, "clean_" + std::to_string(length), run_input(r, blocks_of(length)));
    }
    {
        fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(5000, 3), "ERR.BIN");
        // 5000 bytes take 22 blocks, so the counts run 0 to 12 and then 0 to 8. Block 12 lies
        // beyond correction, as 2 * 12 = 24 exceeds the 23 check symbols.
        for (int k = 0; k < blocks_of(5000); k++) r.corrupt_block(k, k % 13, rng);
        save(dir, "errors_0_to_12", run_input(r, blocks_of(5000)));
    }
    {
        // 15 chunks fail: blocks need the erasure retry
        fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(8000, 4), "ERA.BIN");
        std::vector<int> failed;
        // Block 0 spans chunks 0 to 254 and loses 15 symbols: too many as unknown errors (at most
        // 11), yet within 23 erasures. Block 3 starts at chunk 768 mod 360 = 48 and loses none.
        for (int c = 20; c < 35; c++) failed.push_back(c);
        save(dir, "failed_chunks_15", run_input(r, blocks_of(8000), failed));
    }
    {
        // mode 16: single bad sectors in 30 chunks, none in the first sector
        // column where this file's blocks lie: the capture loses 30 whole
        // chunks, the salvage reads back every sector the file needs
        const fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(30000, 7), "SECT.BIN");
        Bytes in = {16};
        Bytes bitmap(fd::SECTOR_COUNT / 8, 0);
        for (int n = 0; n < 30; n++) {
            // Sector 3 of chunk 12 * n, the last being 2787 of 2880. The file's 130 blocks reach
            // only byte 33279 / 360 = 92 of a chunk, well inside its first 512-byte sector.
            const int s = 8 * (12 * n) + 3;
            bitmap[s / 8] |= static_cast<unsigned char>(1u << (s % 8));
        }
        in.insert(in.end(), bitmap.begin(), bitmap.end());
        in.insert(in.end(), r.logical.begin(), r.logical.begin() + 256 * blocks_of(30000));
        save(dir, "bad_sectors_in_30_chunks", in);
    }
    const struct {
        const char* seed;
        std::int32_t length;
        const char* name;
    } headers[] = {{"length_negative", -1, "X"}, {"length_too_large", fd::MAX_FILE_LENGTH + 1, "X"},
                   {"length_max", 0x7FFFFFFF, "X"},  {"name_dotdot", 100, ".."},
                   {"name_slash", 100, "a/b"},         {"name_device", 100, "CON"},
                   {"name_datanew", 100, "datanew"},  {"name_empty", 100, ""}};
    for (const auto& h : headers) {
        fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(100, 5), "X");
        std::memset(r.block(0), 0, fd::HEADER_SIZE);
        fd::write_file_header(r.block(0), h.length, h.name);
        // The check symbols must be made anew for the edited header; with the old ones the decoder
        // could take the edit for errors and restore the former header.
        fd::rs_encode(r.block(0));
        save(dir, h.seed, run_input(r, 1));
    }
    {
        fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(100, 6), "X");
        std::memset(r.block(0) + 4, 'N', fd::NAME_FIELD_SIZE);  // no NUL
        fd::rs_encode(r.block(0));
        save(dir, "name_without_nul", run_input(r, 1));
    }
}

void rs_decode_seeds(const std::string& dir) {
    std::mt19937 rng(7);
    for (int errors : {0, 1, 5, 11, 12}) {
        Bytes w = fdtest::random_bytes(255, static_cast<std::uint32_t>(errors));
        fd::rs_encode(w.data());
        // 37 shares no factor with 255, so the positions are distinct, and the XOR value is 1 to
        // 255, so every hit changes its byte. The seed thus holds exactly the number of errors in
        // its name.
        for (int i = 0; i < errors; i++) w[(37 * i + 3) % 255] ^= static_cast<unsigned char>(1 + rng() % 255);
        // A zero count byte after the word: no erasures are listed.
        w.push_back(0);
        save(dir, "errors_" + std::to_string(errors), w);
    }
    for (int erasures : {1, 20, 23}) {
        Bytes w = fdtest::random_bytes(255, static_cast<std::uint32_t>(100 + erasures));
        fd::rs_encode(w.data());
        Bytes list = {static_cast<unsigned char>(erasures)};
        for (int i = 0; i < erasures; i++) {
            // Positions are distinct and reach at most 11 * 22 + 5 = 247, so the target skips none
            // as a repeat and uses the full count.
            const int u = (11 * i + 5) % 255;
            w[u] = 0;
            list.push_back(static_cast<unsigned char>(u));
        }
        w.insert(w.end(), list.begin(), list.end());
        save(dir, "erasures_" + std::to_string(erasures), w);
    }
}

void mapfile_seeds(const std::string& dir) {
    const std::string all_read =
        "# Mapfile. Created by GNU ddrescue version 1.27\n"
        "# current_pos  current_status  current_pass\n"
        "0x00167E00     +               1\n"
        "#      pos        size  status\n"
        "0x00000000  0x00168000  +\n";
    save(dir, "all_read", Bytes(all_read.begin(), all_read.end()));
    const std::string some_bad =
        "0x00000000 -\n0x00000000  0x00001000  -\n0x00001000  0x00006000  +\n0x00007000  0x00001000  *\n"
        "0x00008000  0x0015F000  +\n0x00167000  0x00001000  ?\n";
    save(dir, "some_bad", Bytes(some_bad.begin(), some_bad.end()));
    // The pieces join without a gap and end at 0x7400 + 0x160C00 = 0x168000, the diskette's size.
    // The piece at 0x7200 is the single sector 57.
    const std::string mixed = "# Mapfile\n0x0 ? 1\n0x0 0x7200 +\n0x7200 0x200 -\n0x7400 0x160C00 /\n";
    save(dir, "mixed", Bytes(mixed.begin(), mixed.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    // Made before the seeds because save creates just the subdirectory below it.
    mkdir(out.c_str(), 0755);
    recovery_run_seeds(out + "/recovery_run");
    // the small target reads the start of the same inputs
    recovery_run_seeds(out + "/recovery_small");
    rs_decode_seeds(out + "/rs_decode");
    mapfile_seeds(out + "/ddrescue_mapfile");
    return 0;
}
