// Client size and bitmap output of the recording stand-in: each call is
// logged with every argument; nothing is drawn.
#include "platform/recording/recording.h"
#include "platform/threads/thread_control.h"

using recording::as_arg;

// Answers the client-size query and the two bitmap calls without a screen. Each call passes
// thread_checkpoint first, so a thread that is stopped there leaves no entry, then logs its
// arguments and returns a plausible result. The rectangle comes from the value the test set; bits
// and info are logged as addresses and their contents are not read.
BOOL GetClientRect(HWND window, RECT* rect) {
    thread_checkpoint();
    recording::record("GetClientRect", {as_arg(window), as_arg(rect)});
    if (rect == nullptr) {
        return FALSE;
    }
    *rect = recording::client_rect();
    return TRUE;
}

std::int32_t SetDIBitsToDevice(HDC dc, std::int32_t xDest, std::int32_t yDest, DWORD width,
                               DWORD height, std::int32_t xSrc, std::int32_t ySrc, UINT startScan,
                               UINT scanLines, const void* bits, const BITMAPINFO* info,
                               UINT colorUse) {
    thread_checkpoint();
    recording::record("SetDIBitsToDevice",
                      {as_arg(dc), as_arg(xDest), as_arg(yDest), as_arg(width), as_arg(height),
                       as_arg(xSrc), as_arg(ySrc), as_arg(startScan), as_arg(scanLines),
                       as_arg(bits), as_arg(info), as_arg(colorUse)});
    // Reports every requested scan line as set: 240 for a frame of 240 lines.
    return static_cast<std::int32_t>(scanLines);
}

std::int32_t StretchDIBits(HDC dc, std::int32_t xDest, std::int32_t yDest, std::int32_t destWidth,
                           std::int32_t destHeight, std::int32_t xSrc, std::int32_t ySrc,
                           std::int32_t srcWidth, std::int32_t srcHeight, const void* bits,
                           const BITMAPINFO* info, UINT usage, DWORD rop) {
    thread_checkpoint();
    recording::record("StretchDIBits",
                      {as_arg(dc), as_arg(xDest), as_arg(yDest), as_arg(destWidth),
                       as_arg(destHeight), as_arg(xSrc), as_arg(ySrc), as_arg(srcWidth),
                       as_arg(srcHeight), as_arg(bits), as_arg(info), as_arg(usage), as_arg(rop)});
    // The source height, not the stretched one: 240 lines drawn 480 high still give 240.
    return srcHeight;
}
