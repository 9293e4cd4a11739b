// Shared by the loader tests: a temporary directory to write built files
// into, and the load of a built file.
#pragma once

#include "bmpload/bmpload.h"
#include "tests/support/bmp_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class BmpFiles : public ::testing::Test {
  protected:
    // Writes the bytes as a file of the temporary directory and loads it.
    std::int32_t load_bytes(const std::vector<std::uint8_t>& bytes, bitmaptype& bmp) {
        const std::string path = dir.file("picture.bmp");
        EXPECT_TRUE(testsupport::write_file(path, bytes));
        return bmp_load(path.c_str(), bmp);
    }
    std::int32_t load(const testsupport::BmpFile& layout, bitmaptype& bmp) {
        return load_bytes(testsupport::bmp_bytes(layout), bmp);
    }
    void TearDown() override { bmp_free(loaded); }

    testsupport::TempDir dir;
    bitmaptype loaded{};
};

inline bool is_zero(const bitmaptype& bmp) {
    return bmp.width == 0 && bmp.height == 0 && bmp.bpp == 0 && bmp.pitch == 0 &&
           bmp.pixels == nullptr && bmp.palette == nullptr;
}

// Fills a record with values that a failed load must overwrite.
inline void scribble(bitmaptype& bmp) {
    static std::uint8_t dummy[4];
    bmp = bitmaptype{7, 7, 7, 7, dummy, dummy};
}
