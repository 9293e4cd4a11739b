// InitGraphic and CloseGraphic: the colour tables and the 52-byte
// description of the 16-bit top-down frame.
#include "demosys/demosys.h"

#include <cstdlib>
#include <cstring>

BITMAPINFO* bitmapinfo = nullptr;

// The three masks follow the 40-byte header directly.
static constexpr std::size_t masks_offset = sizeof(BITMAPINFOHEADER);
static constexpr std::size_t frame_description_size = masks_offset + 3 * 4;
static_assert(frame_description_size == 52);

static void put_mask(unsigned char* block, std::size_t index, DWORD mask) {
    std::memcpy(block + masks_offset + 4 * index, &mask, sizeof mask);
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

static void fill_colour_tables() {
    for (std::int32_t i = 0; i < 256; ++i) {
        Rtab[i] = ColorCode(i, 0, 0);
        Gtab[i] = ColorCode(0, i, 0);
        Btab[i] = ColorCode(0, 0, i);
    }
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
