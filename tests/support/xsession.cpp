/*
 * Starts a virtual X server as a child process and talks to it through Xlib. start_x fills the
 * XSession with the server's id, its display name and the open connection; the window functions
 * use that connection, while run_xdotool reaches the same server by the display name. Windows are
 * passed around as plain ids, so a window may be gone by the time a function asks about it. stop_x
 * ends the session.
 */
#include "tests/support/xsession.h"
#include "tests/support/processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace e2e {

// Xvfb writes its display number, then a newline, to the given descriptor.
static std::string read_display_number(int fd, int timeoutMs) {
    std::string number;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout applies to the wait for each byte. A timeout, a closed pipe and a read error
        // all give the empty string, which start_x takes as a failed start.
        if (poll(&p, 1, timeoutMs) <= 0) {
            return "";
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            return "";
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
}

// Windows come and go while the test looks at them (SDL makes short-lived
// helper windows); a request about a vanished window must not end the test.
static int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

bool start_x(XSession* session) {
    // Xlib's default handler ends the process on a protocol error. The handler is shared by the
    // whole process, and it is set before any connection is opened.
    XSetErrorHandler(ignore_x_error);
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    Launch launch;
    // The child inherits the pipe across fork and exec, so the descriptor number means the same
    // pipe in Xvfb.
    launch.argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                   "-screen",   "0",          "1024x768x24",
                   "-nolisten", "tcp",        "-noreset"};
    session->server = start(launch);
    // The test's own copy of the write end has to go: while it is open, a server that died early
    // would not show as end of file, and the read would wait for the full timeout.
    close(fds[1]);
    std::string number = session->server > 0 ? read_display_number(fds[0], 10000) : "";
    close(fds[0]);
    if (number.empty()) {
        stop_x(session);
        return false;
    }
    session->display = ":" + number;
    session->connection = XOpenDisplay(session->display.c_str());
    return session->connection != nullptr;
}

void stop_x(XSession* session) {
    // The connection is closed while the server is still alive, since Xlib treats a lost server as
    // a fatal error. Both fields are reset, so a second call does nothing.
    if (session->connection != nullptr) {
        XCloseDisplay(session->connection);
        session->connection = nullptr;
    }
    stop(session->server);
    session->server = -1;
}

static std::string window_title(Display* dpy, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(dpy, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

std::string title_of(XSession& session, unsigned long window) {
    return window_title(session.connection, window);
}

std::vector<unsigned long> icon_of(XSession& session, unsigned long window) {
    Display* dpy = session.connection;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> icon;
    // The length is counted in 32-bit units, so up to 4 MiB of icon data is read. The call can
    // succeed for a window without the property; the count is then 0 and the result stays empty.
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1L << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Format 32 comes as longs, whatever their width.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        icon.assign(values, values + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return icon;
}

unsigned long find_window(XSession& session, const std::string& title) {
    Display* dpy = session.connection;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    // Looks at the direct children of the root, where top-level windows sit as long as no window
    // manager puts them into frames. The first match ends the loop.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes{};
        if (window_title(dpy, children[i]) == title &&
            XGetWindowAttributes(dpy, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

Screenshot screenshot(XSession& session, unsigned long window) {
    Display* dpy = session.connection;
    Screenshot shot;
    XWindowAttributes attributes{};
    // Asking for the image of an unmapped window is a protocol error, so the state is checked
    // first and the empty shot returned.
    if (XGetWindowAttributes(dpy, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return shot;
    }
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            shot.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return shot;
}

void request_close(XSession& session, unsigned long window) {
    Display* dpy = session.connection;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(dpy, window, False, NoEventMask, &event);
    // No reply is awaited, so without the flush the request could stay in Xlib's buffer.
    XFlush(dpy);
}

std::optional<int> run_xdotool(XSession& session, const std::vector<std::string>& arguments,
                               int timeoutMs) {
    Launch l;
    l.argv = {"xdotool"};
    l.argv.insert(l.argv.end(), arguments.begin(), arguments.end());
    l.env = {{"DISPLAY", session.display}};
    const pid_t tool = start(l);
    if (tool <= 0) {
        return -1;
    }
    const std::optional<int> done = wait_exit(tool, timeoutMs);
    // After a timeout this kills xdotool; after a normal end the child is already reaped and
    // nothing happens.
    stop(tool);
    return done;
}

} // namespace e2e
