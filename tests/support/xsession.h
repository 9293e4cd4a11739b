// A private X server for one end-to-end test, and what the test does on it
// as the user and the window manager would: find a window by its title, take
// a screenshot of it, press a key, ask it to close.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

struct XSession {
    pid_t server = -1;
    std::string display; // ":N"
    _XDisplay* connection = nullptr;
};

// Starts Xvfb on a free display (it picks the number) and connects to it.
// False if no server came up within a few seconds.
bool start_x(XSession* session);
void stop_x(XSession* session);

// The shown (mapped) top-level window with this title, 0 while there is none.
// A hidden one does not count: SDL makes its window hidden and may destroy
// and make it anew for its renderer before showing it, and on a loaded
// machine the first one can be seen long enough to be picked up.
unsigned long find_window(XSession& session, const std::string& title);
// The window's title now.
std::string title_of(XSession& session, unsigned long window);
// The window's _NET_WM_ICON: width, height, then ARGB pixels, each icon it
// offers in turn; empty when it has none.
std::vector<unsigned long> icon_of(XSession& session, unsigned long window);

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, rows from the top

    std::uint32_t at(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

// The window's contents as the screen shows them; empty if it cannot be read.
Screenshot screenshot(XSession& session, unsigned long window);

// A close request as a window manager sends it: WM_PROTOCOLS with
// WM_DELETE_WINDOW.
void request_close(XSession& session, unsigned long window);

// Runs xdotool with these arguments on the session's display: its exit code,
// nothing if it still ran after timeoutMs (-1 if it could not be started).
// The fixtures press keys and move the focus through it.
std::optional<int> run_xdotool(XSession& session, const std::vector<std::string>& arguments,
                               int timeoutMs);

} // namespace e2e
