// The simple file calls the loader reads through, on POSIX descriptors.
#include "platform/win32.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <numeric>
#include <vector>

using namespace testsupport;

namespace {

TEST(FileCalls, OpenFailsWithHfileError) {
    TempDir dir;
    EXPECT_EQ(_lopen(dir.file("missing").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen("", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen(nullptr, OF_READ), HFILE_ERROR);
}

// The descriptor must not leak into programs the process starts.
TEST(FileCalls, OpenedFilesCloseOnExec) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("f"), {1, 2, 3}));
    const HFILE f = _lopen(dir.file("f").c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_NE(fcntl(f, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(_lclose(f), 0);
}

TEST(FileCalls, ReadsInSequenceAndReportsTheEnd) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(100);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    ASSERT_TRUE(write_file(dir.file("f"), bytes));
    const HFILE f = _lopen(dir.file("f").c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    std::uint8_t buffer[64] = {};
    ASSERT_EQ(_lread(f, buffer, 60), 60u);
    EXPECT_EQ(buffer[59], 59);
    ASSERT_EQ(_lread(f, buffer, 64), 40u); // only 40 are left
    EXPECT_EQ(buffer[0], 60);
    EXPECT_EQ(buffer[39], 99);
    EXPECT_EQ(_lread(f, buffer, 64), 0u);
    EXPECT_EQ(_lread(f, buffer, 0), 0u);
    EXPECT_EQ(_lclose(f), 0);
}

// A packet socket hands out one packet per read, so every read of the
// source is short: _lread must keep reading until it has the count.
TEST(FileCalls, ShortReadsAreJoined) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    for (std::uint8_t packet = 0; packet < 5; ++packet) {
        const std::uint8_t bytes[3] = {packet, packet, packet};
        ASSERT_EQ(write(fds[1], bytes, sizeof bytes), 3);
    }
    close(fds[1]);
    std::uint8_t buffer[20] = {};
    EXPECT_EQ(_lread(fds[0], buffer, 12), 12u);
    EXPECT_EQ(buffer[11], 3);
    EXPECT_EQ(_lread(fds[0], buffer, 20), 3u); // the last packet, then the end
    EXPECT_EQ(buffer[2], 4);
    EXPECT_EQ(_lclose(fds[0]), 0);
}

TEST(FileCalls, ReadErrorIsNotACount) {
    TempDir dir;
    const HFILE d = _lopen(dir.path.c_str(), OF_READ); // a directory opens, but cannot be read
    ASSERT_NE(d, HFILE_ERROR);
    std::uint8_t buffer[8];
    EXPECT_EQ(_lread(d, buffer, 8), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(d), 0);
}

} // namespace
