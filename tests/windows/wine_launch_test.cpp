// How the tests are started under Wine: without address randomization, so
// that the Wine loader's heap never lands on the pages Windows keeps at fixed
// addresses (a start that fails at once, now and then, at random). Wine shows
// the Linux files on drive Z:, this process's own personality among them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The Linux personality flag that turns address randomization off.
constexpr unsigned long addr_no_randomize = 0x0040000;

TEST(WineLaunch, StartsWithoutAddressRandomization) {
#ifndef KORVENT_WINE_WITHOUT_RANDOMIZATION
    GTEST_SKIP() << "this system does not let setarch -R start Wine";
#else
    std::FILE* file = std::fopen("Z:\\proc\\self\\personality", "r");
    ASSERT_NE(file, nullptr) << "Wine shows no Z:\\proc\\self\\personality";
    char text[32] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    ASSERT_TRUE(read);
    const unsigned long personality = std::strtoul(text, nullptr, 16);
    EXPECT_NE(personality & addr_no_randomize, 0u) << "personality " << text;
#endif
}

} // namespace
