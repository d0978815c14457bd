/*
 * Checks the mapping between the physical order of a diskette's bytes and the logical stream, the
 * 256-byte blocks cut from that stream, and the file header and data laid in them. Logical byte i
 * comes from chunk i % 360 at byte i / 360, and the tests hold this formula against what
 * de-interleaving really moves. physical_source_of_logical turns the byte mover into a table of
 * source offsets, against which the index functions are checked. Later tests compare a written
 * recording with a fixture, and the last ones put the transpose kernels through the same formula,
 * skipping those the processor lacks.
 */
#include "recording/diskette_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "recording/image_transpose.h"
#include "recording/recording_writer.h"
#include "tests/support/recordings.h"

namespace {

using fdtest::Bytes;

// Marks every physical byte with its own offset, de-interleaves, and reads
// back where each logical byte came from.
std::vector<std::int32_t> physical_source_of_logical() {
    std::vector<std::int32_t> phys(fd::IMAGE_SIZE), logical(fd::IMAGE_SIZE);
    Bytes p(fd::IMAGE_SIZE), l(fd::IMAGE_SIZE);
    // three passes, one per byte of the offset
    for (int shift = 0; shift < 24; shift += 8) {
        // Offsets below 1,474,560 need 21 bits and a byte carries 8, so each pass moves one byte
        // of the offset: 4096 (0x1000) travels as 0x00, 0x10, 0x00. The OR below joins them, which
        // relies on logical starting at zero.
        for (std::int32_t o = 0; o < fd::IMAGE_SIZE; o++) p[o] = static_cast<unsigned char>(o >> shift);
        fd::deinterleave_image(p.data(), l.data());
        for (std::int32_t i = 0; i < fd::IMAGE_SIZE; i++) logical[i] |= static_cast<std::int32_t>(l[i]) << shift;
    }
    return logical;
}

TEST(DisketteLayout, logical_bytes_come_from_their_physical_offsets) {
    const std::vector<std::int32_t> src = physical_source_of_logical();
    // Logical 359 is the first byte of the last chunk, 359 * 4096 = 1470464; logical 360 wraps
    // round to chunk 0, at its byte 1.
    const struct {
        std::int32_t logical, physical;
    } cases[] = {{0, 0}, {1, 4096}, {359, 1470464}, {360, 1}, {1474559, 1474559}};
    for (const auto& c : cases) EXPECT_EQ(src[c.logical], c.physical) << "logical " << c.logical;
    // 997 shares no factor with 360, so the samples reach all 360 chunks instead of the same few.
    for (std::int32_t i = 0; i < fd::IMAGE_SIZE; i += 997)
        ASSERT_EQ(src[i], (i % 360) * 4096 + i / 360) << "logical " << i;
}

TEST(DisketteLayout, blocks_take_one_byte_from_each_of_their_chunks) {
    const std::vector<std::int32_t> src = physical_source_of_logical();
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        // A block is 256 consecutive logical bytes, fewer than the 360 chunks of one round, so no
        // chunk can occur twice in it and the set must end up with 256 members.
        std::set<std::int32_t> chunks;
        for (int t = 0; t < 256; t++) {
            const std::int32_t chunk = src[256 * k + t] / fd::CHUNK_SIZE;
            ASSERT_EQ(chunk, fd::chunk_of(k, t));
            ASSERT_EQ(src[256 * k + t], fd::symbol_offset(k, t));
            ASSERT_EQ(src[256 * k + t] / fd::SECTOR_SIZE, fd::sector_of(k, t));
            ASSERT_EQ(fd::chunk_of_sector(fd::sector_of(k, t)), chunk);
            ASSERT_EQ(fd::logical_index(src[256 * k + t]), 256 * k + t);
            chunks.insert(chunk);
        }
        ASSERT_EQ(chunks.size(), 256u) << "block " << k;
    }
    EXPECT_EQ(fd::chunk_of(0, 0), 0);
    EXPECT_EQ(fd::chunk_of(0, 255), 255);
    EXPECT_EQ(fd::chunk_of(1, 0), 256);
    EXPECT_EQ(fd::chunk_of(1, 103), 359);
    // Block 1 starts at logical 256, so its symbol 104 is logical 360, where the chunks start
    // over; symbol 255 is logical 511, and 511 % 360 = 151.
    EXPECT_EQ(fd::chunk_of(1, 104), 0);
    EXPECT_EQ(fd::chunk_of(1, 255), 151);
    // block k's symbols lie in sector column (256k / 360) / 512 of their chunks
    EXPECT_EQ(fd::sector_of(0, 0), 0);
    EXPECT_EQ(fd::sector_of(0, 255), 8 * 255);
    EXPECT_EQ(fd::sector_of(720, 0), 1);           // logical 184320: chunk 0, column 512
    EXPECT_EQ(fd::sector_of(5759, 255), 2879);
}

TEST(DisketteLayout, blocks_for_a_length_and_sectors_on_the_drive) {
    // Block 0 holds 212 file bytes behind its 20-byte header and each later block 232, so 444
    // bytes still fit two blocks and 212 + 5759 * 232 = 1336300 fills all 5760. An empty file
    // still takes the header's block.
    const struct {
        std::int32_t length, blocks;
    } cases[] = {{0, 1}, {212, 1}, {213, 2}, {444, 2}, {445, 3}, {1336300, 5760}};
    for (const auto& c : cases) EXPECT_EQ(fd::blocks_for_length(c.length), c.blocks) << c.length;
    EXPECT_EQ(fd::sector_at(0, 0, 0), 0);
    EXPECT_EQ(fd::sector_at(0, 1, 0), 18);
    // All three arguments count from zero, with 18 sectors to a side: 1 * 36 + 0 * 18 + 17 = 53.
    EXPECT_EQ(fd::sector_at(1, 0, 17), 53);
    EXPECT_EQ(fd::sector_at(79, 1, 17), 2879);
}

TEST(DisketteLayout, interleave_undoes_deinterleave) {
    const Bytes physical = fdtest::random_bytes(fd::IMAGE_SIZE, 42);
    Bytes logical(fd::IMAGE_SIZE), back(fd::IMAGE_SIZE);
    fd::deinterleave_image(physical.data(), logical.data());
    fd::interleave_image(logical.data(), back.data());
    EXPECT_EQ(back, physical);
}

TEST(DisketteLayout, file_header_fields) {
    // The bytes not listed are zero, so the name is terminated and it is the length, read as -1,
    // that makes the header invalid.
    unsigned char block0[256] = {0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B'};
    fd::FileHeader h = fd::read_file_header(block0);
    EXPECT_EQ(h.length, -1);
    EXPECT_STREQ(h.name, "AB");
    EXPECT_FALSE(h.valid());

    // The name field is bytes 4 to 19 and its last byte is kept for the NUL, so a longer name is
    // cut to 15 characters.
    fd::write_file_header(block0, 1336300, "FIFTEEN_CHARS__AND_MORE");
    EXPECT_EQ(block0[0], 0xEC);  // 1,336,300 = 0x001463EC
    EXPECT_EQ(block0[1], 0x63);
    EXPECT_EQ(block0[2], 0x14);
    EXPECT_EQ(block0[3], 0x00);
    h = fd::read_file_header(block0);
    EXPECT_EQ(h.length, 1336300);
    EXPECT_STREQ(h.name, "FIFTEEN_CHARS__");
    EXPECT_TRUE(h.valid());

    // The length bytes keep their good value, so the missing NUL alone makes the header invalid.
    // The name must still read back as a string of exactly 16 characters, which needs a terminator
    // beyond the field.
    for (int i = 4; i < 20; i++) block0[i] = 'X';  // no NUL in the field
    h = fd::read_file_header(block0);
    EXPECT_FALSE(h.name_terminated);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(std::string(h.name), std::string(16, 'X'));
}

// Our writer lays out hello.txt as the independent writer did, in every byte
// that belongs to a codeword (that writer left noise in byte 255 of each block,
// which no reader looks at).
TEST(DisketteLayout, writer_reproduces_the_independent_recording) {
    const Bytes text = fdtest::read_file(fdtest::fixture("hello.txt"));
    Bytes ours(fd::IMAGE_SIZE), theirs(fd::IMAGE_SIZE);
    fd::write_logical_recording(text.data(), static_cast<std::int32_t>(text.size()), "HELLO.TXT", ours.data());
    // The fixture is a physical image while ours is already in logical order, so it is
    // de-interleaved before the two are compared.
    fd::deinterleave_image(fdtest::read_file(fdtest::fixture("hello.img")).data(), theirs.data());
    int noise = 0;
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        ASSERT_TRUE(std::equal(ours.begin() + 256 * k, ours.begin() + 256 * k + 255, theirs.begin() + 256 * k))
            << "block " << k;
        noise += theirs[256 * k + 255] != 0;
    }
    EXPECT_GT(noise, 0);  // the fixture really does exercise "byte 255 is never read"
}

TEST(DisketteLayout, file_bytes_sit_where_the_layout_puts_them) {
    const Bytes data = fdtest::random_bytes(fd::MAX_FILE_LENGTH, 9);
    fdtest::Recording r = fdtest::Recording::of(data, "BIG");
    // These lie on both sides of each block boundary: 211 is block 0 byte 231, 212 is block 1 byte
    // 0, 443 is block 1 byte 231, and 444 is block 2 byte 0.
    for (std::int32_t n : {0, 211, 212, 443, 444, 1336299}) {
        const std::int32_t k = n < 212 ? 0 : 1 + (n - 212) / 232;
        const std::int32_t t = n < 212 ? 20 + n : (n - 212) % 232;
        EXPECT_EQ(r.block(k)[t], data[n]) << "file byte " << n;
    }
    EXPECT_EQ(r.block(5759)[231], data[1336299]);
    for (int k = 0; k < fd::BLOCK_COUNT; k += 50) EXPECT_TRUE(fdtest::is_codeword(r.block(k))) << "block " << k;
}

TEST(DisketteLayout, a_destroyed_chunk_costs_each_block_at_most_one_symbol) {
    fdtest::Recording r = fdtest::Recording::of(fdtest::random_bytes(fd::MAX_FILE_LENGTH, 3), "X");
    const Bytes clean = r.logical;
    r.destroy_chunk(200, 0x5A);
    for (int k = 0; k < fd::BLOCK_COUNT; k++) {
        int changed = 0;
        for (int t = 0; t < 256; t++) changed += r.block(k)[t] != clean[256 * k + t];
        // Some blocks lose nothing: block 1 draws on chunks 256 to 359 and 0 to 151, so chunk 200
        // does not touch it.
        ASSERT_LE(changed, 1) << "block " << k;
    }
}

}  // namespace

namespace {

const fd::TransposeKernel kTransposeKernels[] = {fd::TransposeKernel::portable, fd::TransposeKernel::sse2,
                                                 fd::TransposeKernel::avx2};

class EveryTranspose : public ::testing::TestWithParam<fd::TransposeKernel> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a kernel is not called on a
        // processor without its instructions.
        if (!fd::TRANSPOSE_KERNELS.available(GetParam()))
            GTEST_SKIP() << "this processor has no " << fd::TRANSPOSE_KERNELS.name(GetParam());
    }
};

TEST_P(EveryTranspose, deinterleave_puts_every_byte_at_its_stream_position) {
    const Bytes physical = fdtest::random_bytes(fd::IMAGE_SIZE, 77);
    Bytes logical(fd::IMAGE_SIZE), back(fd::IMAGE_SIZE);
    fd::deinterleave_image(physical.data(), logical.data(), GetParam());
    for (std::int32_t i = 0; i < fd::IMAGE_SIZE; i++)
        ASSERT_EQ(logical[i], physical[(i % 360) * 4096 + i / 360]) << "logical " << i;
    fd::interleave_image(logical.data(), back.data(), GetParam());
    EXPECT_EQ(back, physical);
}

// Shapes whose sides are multiples of 8 but not of the wider tiles, so that
// every kernel hands its edges on to the narrower ones, and larger than the
// blocks a kernel walks the matrix in, with partial blocks at both edges.
TEST_P(EveryTranspose, any_shape_in_multiples_of_eight) {
    const struct {
        std::int32_t rows, cols;
    } shapes[] = {{8, 8}, {8, 40}, {24, 16}, {16, 32}, {40, 72}, {136, 200}, {48, 96}, {200, 552}, {104, 296}};
    for (const auto& s : shapes) {
        const Bytes src = fdtest::random_bytes(static_cast<std::size_t>(s.rows * s.cols), 5);
        // The 64 extra bytes are a guard: a kernel storing a whole vector too far at the edge
        // would overwrite the 0xEE pattern checked below.
        Bytes dst(src.size() + 64, 0xEE);
        // Row r, column c moves to c * rows + r: in the 8 by 40 shape, row 1, column 2 goes from
        // byte 42 to byte 17.
        fd::transpose_bytes(src.data(), s.rows, s.cols, dst.data(), GetParam());
        for (std::int32_t r = 0; r < s.rows; r++) {
            for (std::int32_t c = 0; c < s.cols; c++)
                ASSERT_EQ(dst[c * s.rows + r], src[r * s.cols + c]) << s.rows << "x" << s.cols << " at " << r << "," << c;
        }
        EXPECT_EQ(Bytes(dst.end() - 64, dst.end()), Bytes(64, 0xEE)) << s.rows << "x" << s.cols << ": written past the end";
    }
}

INSTANTIATE_TEST_SUITE_P(DisketteLayout, EveryTranspose, ::testing::ValuesIn(kTransposeKernels),
                         [](const ::testing::TestParamInfo<fd::TransposeKernel>& i) {
                             return std::string(fd::TRANSPOSE_KERNELS.name(i.param));
                         });

}  // namespace
