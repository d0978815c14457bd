// This platform's diskette device as the capture meets it: what its open
// says it found, and the page-aligned memory its reads go into.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "io/disk_device.h"
#include "io/page_aligned_buffer.h"
#include "tests/support/recordings.h"
#include "tests/support/run_program.h"

namespace {

using Found = fd::DeviceOpening::Found;

TEST(PlatformDevice, open_says_what_it_found) {
    fdtest::TempDir dir;
    fdtest::write_file(dir / "short.img", fdtest::Bytes(3 * 4096, 0x5A));
    fdtest::write_file(dir / "whole.img", fdtest::Bytes(fd::IMAGE_SIZE, 0));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        Found found;
        std::int64_t file_size;
        int error;
    } cases[] = {
        {dir / "whole.img", Found::opened, fd::IMAGE_SIZE, 0},
        {dir / "short.img", Found::opened, 3 * 4096, 0},
        {"/dev/null", Found::opened, -1, 0},  // a character device: no file, no block device
        {dir / "fifo", Found::not_a_disk, -1, 0},
        {dir.path(), Found::not_a_disk, -1, 0},
        {dir / "none", Found::cannot_open, -1, ENOENT},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<fd::DiskDevice> device = fd::make_platform_device(c.path.c_str());
        const fd::DeviceOpening found = device->open();
        EXPECT_EQ(found.found, c.found) << c.path;
        EXPECT_EQ(found.file_size, c.file_size) << c.path;
        EXPECT_EQ(found.device_size, -1) << c.path;
        EXPECT_EQ(found.error, c.error) << c.path;
        EXPECT_EQ(fd::has_wrong_size(found), c.file_size >= 0 && c.file_size != fd::IMAGE_SIZE) << c.path;
        device->close();
    }
}

// Positional reads, in any order; past the end of a short image a read
// fails, and the sectors before the end still count as read.
TEST(PlatformDevice, reads_at_offsets_and_fails_past_the_end) {
    fdtest::TempDir dir;
    const fdtest::Bytes content = fdtest::random_bytes(3 * 4096 + 512, 5);
    fdtest::write_file(dir / "short.img", content);
    const std::unique_ptr<fd::DiskDevice> device = fd::make_platform_device((dir / "short.img").c_str());
    ASSERT_TRUE(device->open().opened());
    const fd::PageAlignedBuffer staging = device->staging(4096);
    ASSERT_TRUE(staging);
    for (const std::uint32_t at : {2u * 4096, 0u, 4096u}) {
        ASSERT_TRUE(device->read_at(at, staging.data(), 4096)) << at;
        EXPECT_TRUE(std::equal(staging.data(), staging.data() + 4096, content.begin() + at)) << at;
    }
    fd::UnreadableMap map;
    EXPECT_FALSE(device->read_at(3 * 4096, staging.data(), 4096));
    device->mark_unread(3 * 4096, 4096, map);
    EXPECT_FALSE(map.sector_unreadable(24));  // the one sector before the end
    EXPECT_TRUE(map.sector_unreadable(25) && map.sector_unreadable(31));
    EXPECT_FALSE(device->read_at(8 * 4096, staging.data(), 4096));
    EXPECT_FALSE(device->gone());
    device->close();
}

TEST(PageAlignedBuffer, page_aligned_zero_filled_and_owned_by_one) {
    // memory of 2 MiB or more starts at a huge page's boundary; all of it is
    // there to be written, to its last byte
    const struct {
        std::size_t size, alignment;
    } sizes[] = {{4096, 4096},
                 {fd::IMAGE_SIZE, 4096},
                 {2 * static_cast<std::size_t>(fd::IMAGE_SIZE), std::size_t(2) << 20},
                 {(std::size_t(4) << 20) + 1, std::size_t(2) << 20}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        fd::PageAlignedBuffer m(c.size);
        ASSERT_TRUE(m);
        EXPECT_EQ(m.size(), c.size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.data()) % c.alignment, 0u);
        EXPECT_TRUE(std::all_of(m.data(), m.data() + m.size(), [](unsigned char b) { return b == 0; }));
        std::fill(m.data(), m.data() + m.size(), 0x5A);
        EXPECT_EQ(m.data()[c.size - 1], 0x5A);
    }

    fd::PageAlignedBuffer a(fd::IMAGE_SIZE);
    ASSERT_TRUE(a);
    unsigned char* const memory = a.data();
    fd::PageAlignedBuffer b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.data(), memory);
    b.release();
    EXPECT_FALSE(b);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_FALSE(fd::PageAlignedBuffer());
}

}  // namespace
