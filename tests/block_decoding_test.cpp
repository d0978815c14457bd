// One block decoded as the run does: on its own first, then, only when that
// fails, with its symbols in unreadable sectors as erasures, then with its
// symbols in failed chunks.
#include "recording/block_decoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "recording/block_walk.h"
#include "recording/diskette_layout.h"
#include "recording/fill_sectors.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

constexpr int K = 3;  // block 3 holds one byte of each of chunks 48 .. 302

struct RetryCase {
    const char* name;
    int failed_chunks;   // chunks 48, 49, ... fail; the block's byte in each is wrong
    int extra_errors;  // wrong bytes in chunks that were read
    int untouched_failed_chunks;  // failed chunks that hold no byte of the block
    bool decodes;
    bool retried;
    bool verified;     // 4 of the 23 check symbols left over
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

const RetryCase kRetryCases[] = {
    {"no_failed_chunks_12_errors", 0, 12, 0, false, false, false},
    {"no_failed_chunks_11_errors", 0, 11, 0, true, false, true},
    {"within_reach_without_the_retry", 5, 3, 0, true, false, true},
    {"12_failed_chunks", 12, 0, 0, true, true, true},
    {"17_failed_chunks_and_1_error", 17, 1, 0, true, true, true},
    {"19_failed_chunks", 19, 0, 0, true, true, true},
    {"18_failed_chunks_and_1_error_unverified", 18, 1, 0, true, true, false},
    {"20_failed_chunks_and_1_error_unverified", 20, 1, 0, true, true, false},
    {"21_failed_chunks_and_1_error_unverified", 21, 1, 0, true, true, false},
    {"23_failed_chunks_unverified", 23, 0, 0, true, true, false},
    {"22_failed_chunks_and_1_error_beyond_reach", 22, 1, 0, false, true, false},
    {"24_failed_chunks_no_retry", 24, 0, 0, false, false, false},
    {"failed_chunks_elsewhere_12_errors", 0, 12, 30, false, false, false},
};

// Block K of r decoded as the run decodes it beside map.  Checks that it
// came back as written when it decodes, and is left as read when not.
fd::BlockOutcome decode_as_the_run(const fdtest::Recording& r, const Bytes& clean, const fd::UnreadableMap& map) {
    const Bytes physical = r.physical();
    Bytes logical(fd::IMAGE_SIZE);
    fd::deinterleave_image(physical.data(), logical.data());
    const fd::BlockOutcome o = fd::decode_block(physical.data(), logical.data(), K, &map);
    const unsigned char* block = fd::block_at(logical.data(), K);
    if (o.result >= 0)
        EXPECT_EQ(std::memcmp(block, fd::block_at(clean.data(), K), fd::RS_N), 0);
    else
        EXPECT_EQ(std::memcmp(block, fd::block_at(r.logical.data(), K), fd::BLOCK_SIZE), 0) << "left as read";
    return o;
}

class ErasureRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(ErasureRetry, decodes_only_within_the_codes_reach) {
    const RetryCase& c = GetParam();
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(60000, 21), "R.BIN");
    const Bytes clean = r.logical;
    std::mt19937 rng(22);
    fd::UnreadableMap failed;
    for (int i = 0; i < c.failed_chunks; i++) {
        const int n = 48 + i;  // byte t = i of block K
        failed.mark_chunk(n);
        r.corrupt(fd::BLOCK_SIZE * K + i, rng);
    }
    for (int i = 0; i < c.untouched_failed_chunks; i++) failed.mark_chunk(303 + i);
    for (int i = 0; i < c.extra_errors; i++) r.corrupt(fd::BLOCK_SIZE * K + 100 + 7 * i, rng);

    const fd::BlockOutcome o = decode_as_the_run(r, clean, failed);
    EXPECT_EQ(o.result >= 0, c.decodes);
    EXPECT_EQ(o.retried, c.retried);
    EXPECT_EQ(o.verified, c.verified);
    EXPECT_EQ(o.erasures, c.failed_chunks);
    if (c.decodes) {
        EXPECT_EQ(o.result, c.failed_chunks + c.extra_errors);  // every wrong symbol corrected, no more
        EXPECT_EQ(o.errors, c.retried ? c.extra_errors : c.failed_chunks + c.extra_errors);
    }
}

INSTANTIATE_TEST_SUITE_P(Block, ErasureRetry, ::testing::ValuesIn(kRetryCases),
                         [](const ::testing::TestParamInfo<RetryCase>& i) { return std::string(i.param.name); });

struct SectorCase {
    const char* name;
    int failed_chunks;   // chunks 48, 49, ... failed; the block's byte in each is wrong unless said otherwise
    int unreadable;      // of those, the first hold the block's byte in an unreadable sector
    int wrong_readable;  // the others: how many hold a wrong byte in a sector that was read
    bool decodes;
    bool retried;
    bool verified;
    int erasures;        // of the retry taken
};

void PrintTo(const SectorCase& c, std::ostream* os) { *os << c.name; }

const SectorCase kSectorCases[] = {
    // the sector view reaches past the 23 chunks the chunk view can take
    {"thirty_failed_chunks_eighteen_sectors", 30, 18, 0, true, true, true, 18},
    {"sixty_failed_chunks_nineteen_sectors", 60, 19, 0, true, true, true, 19},
    // wrong bytes in readable sectors of failed chunks: the chunk view does better
    {"sector_view_beyond_reach_chunk_view_verified", 14, 4, 10, true, true, true, 14},
    {"sector_view_unverified_chunk_view_verified", 14, 6, 7, true, true, true, 14},
    // neither verified: the one with more check symbols to spare
    {"both_unverified_sector_view_kept", 22, 20, 1, true, true, false, 20},
    // every sector read again, though wrong: only the chunk view is left
    {"no_unreadable_sector_left", 12, 0, 12, true, true, true, 12},
    {"beyond_both_views", 30, 24, 6, false, false, false, 24},
};

class SectorErasures : public ::testing::TestWithParam<SectorCase> {};

TEST_P(SectorErasures, the_verified_view_wins) {
    const SectorCase& c = GetParam();
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(60000, 23), "S.BIN");
    const Bytes clean = r.logical;
    std::mt19937 rng(24);
    fd::UnreadableMap map;
    for (int t = 0; t < c.failed_chunks; t++) {
        const int sector = fd::sector_of(K, t);
        if (t < c.unreadable) {
            map.mark_sector(sector);
            r.corrupt(fd::BLOCK_SIZE * K + t, rng);
        } else {
            // another sector of the same chunk could not be read
            map.mark_sector(fd::first_sector_of_chunk(fd::chunk_of(K, t)) + (sector % 8 + 1) % 8);
            if (t - c.unreadable < c.wrong_readable) r.corrupt(fd::BLOCK_SIZE * K + t, rng);
        }
    }
    ASSERT_EQ(map.failed_chunks(), c.failed_chunks);

    const fd::BlockOutcome o = decode_as_the_run(r, clean, map);
    EXPECT_EQ(o.result >= 0, c.decodes);
    EXPECT_EQ(o.retried, c.retried);
    EXPECT_EQ(o.verified, c.verified);
    EXPECT_EQ(o.erasures, c.erasures);
}

INSTANTIATE_TEST_SUITE_P(Block, SectorErasures, ::testing::ValuesIn(kSectorCases),
                         [](const ::testing::TestParamInfo<SectorCase>& i) { return std::string(i.param.name); });

// A decode is trusted only as far as the bytes that were read carry it: the
// block's symbols in unreadable sectors count against its check symbols
// whichever decode produced it, also when they happen to hold the right
// bytes (a zero fill where the block had zeros) and the block decodes
// without erasures.
struct AsReadCase {
    const char* name;
    int intact_failed_chunks;  // failed chunks 48, 49, ... holding the block's byte as written
    int wrong_failed_chunks;   // the next failed chunks, holding a wrong byte
    int extra_errors;          // wrong bytes in chunks that were read
    bool retried;
    bool verified;
};

void PrintTo(const AsReadCase& c, std::ostream* os) { *os << c.name; }

const AsReadCase kAsReadCases[] = {
    {"nineteen_failed_chunks_with_the_right_bytes", 19, 0, 0, false, true},
    {"twenty_failed_chunks_with_the_right_bytes", 20, 0, 0, true, false},
    {"twelve_right_and_eight_wrong_failed_chunks", 12, 8, 0, true, false},
    {"ten_right_five_wrong_and_two_errors", 10, 5, 2, false, true},
    {"ten_right_five_wrong_and_three_errors", 10, 5, 3, true, false},
};

class TrustedAsRead : public ::testing::TestWithParam<AsReadCase> {};

TEST_P(TrustedAsRead, unreadable_symbols_count_against_the_margin) {
    const AsReadCase& c = GetParam();
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(60000, 25), "T.BIN");
    const Bytes clean = r.logical;
    std::mt19937 rng(26);
    fd::UnreadableMap failed;
    const int in_failed = c.intact_failed_chunks + c.wrong_failed_chunks;
    for (int i = 0; i < in_failed; i++) {
        failed.mark_chunk(48 + i);  // byte t = i of block K
        if (i >= c.intact_failed_chunks) r.corrupt(fd::BLOCK_SIZE * K + i, rng);
    }
    for (int i = 0; i < c.extra_errors; i++) r.corrupt(fd::BLOCK_SIZE * K + 100 + 7 * i, rng);

    const fd::BlockOutcome o = decode_as_the_run(r, clean, failed);
    ASSERT_GE(o.result, 0);
    EXPECT_EQ(o.retried, c.retried);
    EXPECT_EQ(o.verified, c.verified);
    EXPECT_EQ(o.erasures, in_failed);
    EXPECT_EQ(o.errors, c.extra_errors + (c.retried ? 0 : c.wrong_failed_chunks));
}

INSTANTIATE_TEST_SUITE_P(Block, TrustedAsRead, ::testing::ValuesIn(kAsReadCases),
                         [](const ::testing::TestParamInfo<AsReadCase>& i) { return std::string(i.param.name); });

// A 300,000-byte recording of which chunks 0 .. 243 could not be read: zero
// there, as a failed read leaves them, and marked failed.  Block 0 then holds
// 244 zeros and 11 of its bytes as written.
struct FirstChunksFailed {
    FirstChunksFailed() {
        for (int n = 0; n < 244; n++) {
            failed.mark_chunk(n);
            std::fill_n(physical.begin() + fd::CHUNK_SIZE * n, fd::CHUNK_SIZE, 0);
        }
    }
    Bytes physical = fdtest::Recording::of(fdtest::random_bytes(300000, 27), "Z.BIN").physical();
    fd::UnreadableMap failed;
};

// Failed reads leave zeros, and the all-zero word is a codeword: a block
// whose bytes were mostly not read "corrects" to it, and must not count.
TEST(TrustedAsRead, a_block_the_zero_fill_brings_near_the_zero_word_is_not_verified) {
    FirstChunksFailed d;
    Bytes& physical = d.physical;
    const fd::UnreadableMap& failed = d.failed;
    Bytes logical(fd::IMAGE_SIZE);
    fd::deinterleave_image(physical.data(), logical.data());
    const fd::BlockOutcome o = fd::decode_block(physical.data(), logical.data(), 0, &failed);
    EXPECT_FALSE(o.verified) << "result " << o.result;
    // and nothing read at all: the zero image's block 0 is clean, not verified
    const Bytes zeros(fd::IMAGE_SIZE, 0);
    Bytes zero_logical(fd::IMAGE_SIZE, 0);
    fd::UnreadableMap everything;
    for (int n = 0; n < fd::CHUNK_COUNT; n++) everything.mark_chunk(n);
    const fd::BlockOutcome z = fd::decode_block(zeros.data(), zero_logical.data(), 0, &everything);
    EXPECT_EQ(z.result, 0);
    EXPECT_FALSE(z.verified);
}

// Sectors of an image without a map that read as a fill are suspect: a
// block that does not correct otherwise takes its symbols there as
// erasures.
TEST(SuspectSectors, a_fill_of_any_one_value_is_suspect_and_serves_the_blocks_that_need_it) {
    for (const unsigned char fill : {0x00, 0xF6}) {
        fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(60000, 28), "F.BIN");
        const Bytes clean = r.logical;
        Bytes physical = r.physical();
        // block K's first 15 symbols lie in the first sectors of chunks 48 .. 62
        for (int t = 0; t < 15; t++)
            std::fill_n(physical.begin() + fd::SECTOR_SIZE * fd::sector_of(K, t), fd::SECTOR_SIZE, fill);
        fd::UnreadableMap map;
        // past the file's blocks every sector is zero: sector 2005 unreadable
        // (so not suspect as well), sector 2006 one byte apart from a fill
        map.mark_sector(2005);
        physical[fd::SECTOR_SIZE * 2006 + 100] ^= 1;
        fd::mark_suspect_sectors(physical.data(), map);
        for (int t = 0; t < 15; t++) EXPECT_TRUE(map.sector_suspect(fd::sector_of(K, t))) << int(fill) << " " << t;
        EXPECT_FALSE(map.sector_suspect(2005));
        EXPECT_FALSE(map.sector_suspect(2006));
        EXPECT_TRUE(map.sector_suspect(2007));

        Bytes logical(fd::IMAGE_SIZE);
        fd::deinterleave_image(physical.data(), logical.data());
        const fd::BlockOutcome o = fd::decode_block(physical.data(), logical.data(), K, &map);
        EXPECT_TRUE(o.retried);
        EXPECT_TRUE(o.verified);
        EXPECT_EQ(o.erasures, 15);
        EXPECT_EQ(std::memcmp(fd::block_at(logical.data(), K), fd::block_at(clean.data(), K), fd::RS_N), 0);
    }
}

TEST(ErasureRetry, positions_are_the_blocks_bytes_in_failed_chunks) {
    fd::UnreadableMap failed;
    for (int n : {0, 47, 48, 100, 302, 303, 359}) failed.mark_chunk(n);
    int positions[fd::RS_N];
    ASSERT_EQ(fd::erasure_positions(K, failed, fd::ErasureView::chunks, positions), 3);
    EXPECT_EQ(positions[0], 0);    // chunk 48
    EXPECT_EQ(positions[1], 52);   // chunk 100
    EXPECT_EQ(positions[2], 254);  // chunk 302; byte 255 (chunk 303) is not a symbol
    // in the sector view only the unreadable sectors count: block 3 lies in
    // the first sector of each chunk
    fd::UnreadableMap sectors;
    sectors.mark_sector(8 * 48);      // block 3, byte 0
    sectors.mark_sector(8 * 100 + 1);  // chunk 100, not the block's sector
    ASSERT_EQ(fd::erasure_positions(K, sectors, fd::ErasureView::sectors, positions), 1);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(fd::erasure_positions(K, sectors, fd::ErasureView::chunks, positions), 2);
}

}  // namespace

namespace {

// The clean check in front of the decode changes no outcome: over a whole
// recording with clean blocks, blocks with errors, blocks beyond correction
// and unreadable sectors, every block decodes to the same result and bytes
// with and without it, and it finds exactly the blocks rs_decode leaves
// alone.
TEST(CleanBlocks, found_clean_exactly_where_rs_decode_returns_0_and_no_outcome_changes) {
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(fd::MAX_FILE_LENGTH, 31), "C.BIN");
    std::mt19937 rng(32);
    for (int k = 1; k < fd::BLOCK_COUNT; k += 7) r.corrupt_block(k, 1 + k % 14, rng);  // some beyond reach
    fd::UnreadableMap map;
    for (std::int32_t s : {17, 400, 401, 2000}) map.mark_sector(s);
    const Bytes physical = r.physical();
    Bytes with(fd::IMAGE_SIZE), without(fd::IMAGE_SIZE);
    fd::deinterleave_image(physical.data(), with.data());
    fd::deinterleave_image(physical.data(), without.data());

    fd::CleanBlocks clean;
    clean.check(with.data(), 1, fd::BLOCK_COUNT - 1);
    EXPECT_FALSE(clean.clean(0)) << "block 0 was not checked";
    int found = 0;
    for (std::int32_t k = 1; k < fd::BLOCK_COUNT; k++) {
        Bytes copy(fd::block_at(without.data(), k), fd::block_at(without.data(), k) + fd::RS_N);
        ASSERT_EQ(clean.clean(k), fd::rs_decode(copy.data(), nullptr, 0) == 0) << "block " << k;
        found += clean.clean(k);

        const fd::BlockOutcome a = fd::decode_block(physical.data(), with.data(), k, &map, &clean);
        const fd::BlockOutcome b = fd::decode_block(physical.data(), without.data(), k, &map);
        ASSERT_EQ(a.result, b.result) << "block " << k;
        ASSERT_EQ(a.retried, b.retried) << "block " << k;
        ASSERT_EQ(a.erasures, b.erasures) << "block " << k;
        ASSERT_EQ(a.errors, b.errors) << "block " << k;
        ASSERT_EQ(a.verified, b.verified) << "block " << k;
    }
    EXPECT_EQ(with, without);
    EXPECT_GT(found, 4000);
}

}  // namespace

// A fill stands in for bytes that were not read, as a failed read's zeros
// do beside a mapfile.  A block of a file that is nearly all zeros (one
// byte set) has its other symbols' sectors full of the dense file around
// it; where 18 of its check symbols lie in fill sectors, what is left of it
// is 6 symbols from the zero word, and a decode to that word must not count
// as verified: with its fill symbols as erasures it decodes, verified, to
// the block as written, as it does beside the mapfile of those sectors.
TEST(SuspectSectors, a_fill_that_brings_a_nearly_empty_block_near_the_zero_word_is_not_taken) {
    Bytes file = fdtest::random_bytes(300000, 29);
    std::fill_n(file.begin() + 676, 232, 0);  // block 3's payload
    file[681] = 0x41;
    fdtest::Recording r = fdtest::Recording::of(file, "NEARLY.BIN");
    const Bytes clean = r.logical;
    Bytes physical = r.physical();
    fd::UnreadableMap mapped;
    for (int t = 232; t < 250; t++) {
        std::fill_n(physical.begin() + fd::SECTOR_SIZE * fd::sector_of(K, t), fd::SECTOR_SIZE, 0);
        mapped.mark_sector(fd::sector_of(K, t));
    }
    for (const bool with_map : {true, false}) {
        fd::UnreadableMap map = with_map ? mapped : fd::UnreadableMap();
        if (!with_map) fd::mark_suspect_sectors(physical.data(), map);
        Bytes logical(fd::IMAGE_SIZE);
        fd::deinterleave_image(physical.data(), logical.data());
        const fd::BlockOutcome o = fd::decode_block(physical.data(), logical.data(), K, &map);
        const bool as_written = std::memcmp(fd::block_at(logical.data(), K), fd::block_at(clean.data(), K), fd::RS_N) == 0;
        EXPECT_TRUE(o.verified && as_written) << (with_map ? "beside the map" : "suspect sectors") << ": result "
                                              << o.result << (o.verified ? ", verified" : "");
    }
}

namespace {

class Quiet final : public fd::BlockVisitor {
public:
    void block_decoded(std::int32_t, const fd::BlockOutcome&, const unsigned char*, const unsigned char*) override {}
    void payload(std::int32_t, const unsigned char*, std::int32_t) override {}
};

}  // namespace

// Block 0 "corrected" to the zero word from a diskette of which chunks
// 0 .. 243 could not be read is not verified: its empty header says nothing
// of whether the diskette holds a recording, and the run must not say it
// holds none ("The diskette holds no valid recording") of a recording it
// could not read; block 0 is beyond what the reads carry.
TEST(TrustedAsRead, an_unverified_block_0_with_no_header_is_no_proof_of_no_recording) {
    FirstChunksFailed d;
    Bytes& physical = d.physical;
    const fd::UnreadableMap& failed = d.failed;
    Bytes logical(fd::IMAGE_SIZE);
    Quiet quiet;
    const fd::WalkResult w = fd::walk_blocks(physical.data(), logical.data(), &failed, quiet, fd::AtLostBlock::stop);
    EXPECT_FALSE(w.no_recording) << "unverified " << w.unverified;
    EXPECT_TRUE(w.header_lost);
}
