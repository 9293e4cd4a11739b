// The colour encoding and the frame description: what InitGraphic builds
// before the demo starts.
#include "demosys/demosys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::int32_t Rtab[256];
std::int32_t Gtab[256];
std::int32_t Btab[256];

BITMAPINFO* bitmapinfo = nullptr;

// The header, then the three BI_BITFIELDS masks right after it.
static constexpr std::size_t frame_description_size = sizeof(BITMAPINFOHEADER) + 3 * 4;
static_assert(frame_description_size == 52);

// Clamping before the shifts: 256 is full intensity, -1 none.
std::uint16_t ColorCode(std::int32_t r, std::int32_t g, std::int32_t b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

static void fill_colour_tables() {
    for (std::int32_t i = 0; i < 256; ++i) {
        Rtab[i] = ColorCode(i, 0, 0);
        Gtab[i] = ColorCode(0, i, 0);
        Btab[i] = ColorCode(0, 0, i);
    }
}

static void put_mask(unsigned char* block, std::size_t index, DWORD mask) {
    std::memcpy(block + sizeof(BITMAPINFOHEADER) + 4 * index, &mask, sizeof mask);
}

static void fill_frame_description(unsigned char* block) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = frame_width;
    header.biHeight = -frame_height; // top-down: the first row in memory is the top row
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = BI_BITFIELDS;
    std::memcpy(block, &header, sizeof header);
    put_mask(block, 0, 0xF800);
    put_mask(block, 1, 0x07E0);
    put_mask(block, 2, 0x001F);
}

// The block is taken once and kept, so a second call does not leak the
// first. Without memory there is no description: bitmapinfo stays null and
// BlitGraphic then presents nothing rather than hand the platform a null
// description.
std::int32_t InitGraphic() {
    if (bitmapinfo == nullptr) {
        bitmapinfo = static_cast<BITMAPINFO*>(std::malloc(frame_description_size));
    }
    if (bitmapinfo != nullptr) {
        fill_frame_description(reinterpret_cast<unsigned char*>(bitmapinfo));
    }
    fill_colour_tables();
    return 1;
}

// Clears the pointer as well, so that a later BlitGraphic makes no call
// instead of handing the platform freed memory.
void CloseGraphic() {
    std::free(bitmapinfo);
    bitmapinfo = nullptr;
}
