// The held file ends its hold when it goes, however the code that held it
// leaves: another run may then take the name.
#include "io/held_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace {

TEST(HeldFile, hold_ends_when_the_file_goes) {
    fdtest::TempDir dir;
    const std::string name = dir / "datanew";
    {
        fd::HeldFile file;
        ASSERT_EQ(fd::hold_new_file(name.c_str(), file), fd::HoldStatus::held);
        ASSERT_NE(file.stream, nullptr);
        EXPECT_EQ(fd::path_state(name.c_str()), fd::PathState::in_the_way);
    }
    EXPECT_EQ(fd::path_state(name.c_str()), fd::PathState::empty_file);
    fd::HeldFile again;
    EXPECT_EQ(fd::hold_new_file(name.c_str(), again), fd::HoldStatus::held);
}

TEST(HeldFile, released_file_is_not_closed_again) {
    fdtest::TempDir dir;
    const std::string name = dir / "out";
    fd::HeldFile file;
    ASSERT_EQ(fd::hold_new_file(name.c_str(), file), fd::HoldStatus::held);
    EXPECT_TRUE(fd::release_file(file));
    EXPECT_EQ(file.stream, nullptr);
    EXPECT_EQ(fd::path_state(name.c_str()), fd::PathState::empty_file);
}

}  // namespace
