// The demo host against the recording stand-in: the calls it makes, their
// order and arguments, the ways into the shutdown path and its fixed order,
// with test demo hooks and a real render thread.
#include "demosys/demosys.h"
#include "platform/recording/recording.h"
#include "tests/host/test_hooks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The instance handle WinMain is given; only ever passed on.
HINSTANCE const instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000});
constexpr std::int32_t showCommand = SW_SHOWNORMAL;

// Calls made on the render thread, whose place among the main thread's calls
// is not fixed.
bool on_render_thread(std::string_view name) {
    return name == "demomain" || name == "PostMessageA" || name == "_endthread";
}

// What the shared state looks like at the moment of a call.
struct Moment {
    std::string call;
    std::int32_t running;
    HDC dc;
};

// Guards moments; watch, moments_of and start_clean each take it before touching the list.
std::mutex momentsLock;
std::vector<Moment> moments;

// Runs as the recorder's probe and notes the shared state at each main-thread call. Leaving early
// for the other calls also keeps this read of DemoHDC off the render thread.
void watch(std::string_view call) {
    if (on_render_thread(call)) {
        return;
    }
    std::lock_guard<std::mutex> guard(momentsLock);
    moments.push_back({std::string(call), DemoRunning.load(), DemoHDC});
}

// Hands back copies, so a test can index the result after the lock is gone.
std::vector<Moment> moments_of(std::string_view call) {
    std::lock_guard<std::mutex> guard(momentsLock);
    std::vector<Moment> found;
    for (const Moment& m : moments) {
        if (m.call == call) {
            found.push_back(m);
        }
    }
    return found;
}

// Dropping the render thread's calls leaves a sequence that is the same on each run, so tests can
// compare it whole with a fixed list.
Names main_thread_calls() {
    Names names;
    for (const recording::Call& call : recording::calls()) {
        if (!on_render_thread(call.name)) {
            names.emplace_back(call.name);
        }
    }
    return names;
}

Names join(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The two GetSystemMetrics calls are those of window mode 0, which start_clean selects; other
// modes ask for more. The thread starts last, when the window and its device context exist.
const Names startup = {
    "demoinit",         "LoadIconA",        "LoadCursorA",     "GetStockObject", "RegisterClassA",
    "GetSystemMetrics", "GetSystemMetrics", "CreateWindowExA", "ShowWindow",     "GetDC",
    "_beginthread"};
// One full turn of the message loop. The sleep falls between taking a message and dispatching it.
const Names takeMessage = {"GetMessageA", "Sleep", "TranslateMessage", "DispatchMessageA"};
// The render thread is ended before demoquit runs, so no frame can be drawn while or after the
// demo is torn down.
const Names shutdownPath = {"GetExitCodeThread", "TerminateThread", "demoquit", "ReleaseDC",
                            "PostQuitMessage"};
const Names defaultProc = {"DefWindowProcA"};
// The call that takes the quit message: the loop ends on it, so no sleep or dispatch follows.
const Names lastGet = {"GetMessageA"};

// Each test queues messages, runs the host to its end and then compares the recorded calls with
// lists joined from the pieces above.
class Host : public ::testing::Test {
  protected:
    void SetUp() override { start_clean({}); }

    // The host keeps its state in globals that outlive a run, so each is put back here; tests that
    // loop over cases call this again for every case. The probe is set after the list is emptied,
    // so moments holds only calls of the coming run.
    void start_clean(const test_hooks::Settings& settings) {
        recording::reset();
        recording::reset_window_state();
        test_hooks::reset(settings);
        CloseGraphic();
        DemoHWND = nullptr;
        DemoHDC = nullptr;
        ThreadHandle = nullptr;
        Fenster_Modus = 0;
        DemoRunning = 0;
        DemoStartTime = 0;
        {
            std::lock_guard<std::mutex> guard(momentsLock);
            moments.clear();
        }
        recording::set_probe(watch);
    }

    // WinMain runs on the test's own thread until its message loop ends, so whatever is to end it
    // must be queued first or be posted by the render thread.
    static std::int32_t run() { return WinMain(instance, nullptr, nullptr, showCommand); }

    // For checks on a call expected exactly once. Another count fails the test but does not stop
    // it: with no match an empty Call is returned, because front() on an empty vector is
    // undefined.
    static recording::Call only(std::string_view name) {
        std::vector<recording::Call> found = recording::calls_named(name);
        EXPECT_EQ(found.size(), 1u) << name;
        return found.empty() ? recording::Call{} : found.front();
    }
};

std::intptr_t arg(const void* pointer) {
    return recording::as_arg(pointer);
}

} // namespace

// The key message is dispatched to the window procedure, which runs the whole shutdown path and
// only then passes the message on to DefWindowProcA. The quit request it left ends the loop at the
// next GetMessageA.
TEST_F(Host, KeyPressEndsInTheFixedOrder) {
    recording::queue_message(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(main_thread_calls(),
              join({startup, takeMessage, shutdownPath, defaultProc, lastGet}));

    // The window's device context and the render thread the host took.
    HWND window = recording::created_windows().at(0).handle;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DemoHWND, window);
    EXPECT_EQ(only("ShowWindow").args[0], arg(window));
    EXPECT_EQ(only("ShowWindow").args[1], showCommand);
    EXPECT_EQ(only("GetDC").args[0], arg(window));
    recording::Call begin = only("_beginthread");
    EXPECT_EQ(begin.args[0], reinterpret_cast<std::intptr_t>(&DemoThreadStartFunction));
    // The stack size asked for: 1048576 bytes, which is 1 MiB.
    EXPECT_EQ(begin.args[1], 1048576);
    EXPECT_EQ(begin.args[2], 0);
    ASSERT_NE(ThreadHandle, nullptr);

    // The loop waits for any message of the thread, then sleeps 40 ms.
    for (const recording::Call& get : recording::calls_named("GetMessageA")) {
        EXPECT_EQ(get.args[1], 0);
        EXPECT_EQ(get.args[2], 0);
        EXPECT_EQ(get.args[3], 0);
    }
    EXPECT_EQ(only("Sleep").args[0], 40);

    // The render thread is ended with the status it had, still active.
    recording::Call status = only("GetExitCodeThread");
    recording::Call terminate = only("TerminateThread");
    EXPECT_EQ(status.args[0], arg(ThreadHandle));
    EXPECT_EQ(terminate.args[0], arg(ThreadHandle));
    EXPECT_EQ(terminate.args[1], static_cast<std::intptr_t>(STILL_ACTIVE));

    // demoquit finds the run flag still set; it is cleared before the device
    // context goes back, and the context is cleared before the quit request.
    EXPECT_EQ(only("demoquit").args[0], 1);
    recording::Call release = only("ReleaseDC");
    EXPECT_EQ(release.args[0], arg(window));
    EXPECT_EQ(release.args[1], arg(recording::window_dc(window)));
    // After the run both globals are cleared whatever the order was, so only the states noted
    // during the calls can show which step came first.
    EXPECT_EQ(moments_of("ReleaseDC").at(0).running, 0);
    EXPECT_EQ(moments_of("PostQuitMessage").at(0).dc, nullptr);
    EXPECT_EQ(only("PostQuitMessage").args[0], 0);
    recording::Call keyDefault = only("DefWindowProcA");
    EXPECT_EQ(keyDefault.args[1], static_cast<std::intptr_t>(WM_KEYDOWN));
    EXPECT_EQ(keyDefault.args[2], 'A');

    EXPECT_EQ(DemoHDC, nullptr);
    EXPECT_EQ(DemoRunning, 0);
    // The render thread stopped before demoquit and ran no frame after it.
    EXPECT_FALSE(test_hooks::frame_after_quit());
    // Starts at a value other than the expected one, so a call that wrote nothing could not pass.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(ThreadHandle, &code));
    EXPECT_EQ(code, STILL_ACTIVE); // the status it was terminated with
}

TEST_F(Host, ColourTablesAreReadyBeforeDemoinit) {
    recording::queue_message(WM_KEYDOWN, 'A', 0);
    run();
    // The value is the one recorded with the demoinit call itself; a look after the run could not
    // tell whether the tables were ready in time.
    EXPECT_EQ(only("demoinit").args[0], 1);
}

// The default handling of WM_CLOSE destroys the window, and that sends WM_DESTROY, whose handling
// runs the shutdown path. DefWindowProcA therefore appears twice: first for WM_CLOSE, then, after
// the shutdown path, for WM_DESTROY.
TEST_F(Host, ClosingTheWindowEndsThroughItsDestruction) {
    recording::queue_message(WM_CLOSE, 0, 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(main_thread_calls(),
              join({startup, takeMessage, defaultProc, shutdownPath, defaultProc, lastGet}));
    std::vector<recording::Call> defaults = recording::calls_named("DefWindowProcA");
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0].args[1], static_cast<std::intptr_t>(WM_CLOSE));
    EXPECT_EQ(defaults[1].args[1], static_cast<std::intptr_t>(WM_DESTROY));
    EXPECT_FALSE(test_hooks::frame_after_quit());
}

TEST_F(Host, OtherMessagesGoToTheDefaultProcedureOnly) {
    // F10 or Alt with a key arrives as WM_SYSKEYDOWN: it does not end the demo.
    const UINT messages[] = {WM_SYSKEYDOWN, WM_SYSKEYUP, WM_KEYUP, WM_CHAR};
    for (UINT message : messages) {
        SCOPED_TRACE(message);
        start_clean({});
        recording::queue_message(message, 0x79, 0);
        // The key press is there to end the run. The second takeMessage in the expected list shows
        // that the loop went on after the first message.
        recording::queue_message(WM_KEYDOWN, 'A', 0);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(main_thread_calls(), join({startup, takeMessage, defaultProc, takeMessage,
                                             shutdownPath, defaultProc, lastGet}));
        recording::Call first = recording::calls_named("DefWindowProcA").at(0);
        EXPECT_EQ(first.args[1], static_cast<std::intptr_t>(message));
        EXPECT_EQ(first.args[2], 0x79);
    }
}

// Both messages are queued before the run. A quit request is delivered only once the queue holds
// nothing else, so the second message is still dispatched after the first has asked to quit, and
// the shutdown path runs twice in full.
TEST_F(Host, RepeatedShutdownIsHarmless) {
    struct Case {
        const char* name;
        UINT first;
        UINT second;
        Names calls;
    };
    const Names keyTaken = join({takeMessage, shutdownPath, defaultProc});
    // A close passes through DefWindowProcA before the shutdown path, and a key press only after
    // it; the two lists differ in just that first entry.
    const Names closeTaken = join({takeMessage, defaultProc, shutdownPath, defaultProc});
    const Case cases[] = {
        {"two key presses", WM_KEYDOWN, WM_KEYDOWN, join({startup, keyTaken, keyTaken, lastGet})},
        {"key press, then close", WM_KEYDOWN, WM_CLOSE,
         join({startup, keyTaken, closeTaken, lastGet})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_clean({});
        recording::queue_message(c.first, 0, 0);
        recording::queue_message(c.second, 0, 0);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(main_thread_calls(), c.calls);
        EXPECT_EQ(test_hooks::quit_calls(), 2);
        // The second time there is no device context left to give back.
        std::vector<recording::Call> releases = recording::calls_named("ReleaseDC");
        ASSERT_EQ(releases.size(), 2u);
        EXPECT_NE(releases[0].args[1], 0);
        EXPECT_EQ(releases[1].args[1], 0);
        for (const recording::Call& quit : recording::calls_named("PostQuitMessage")) {
            EXPECT_EQ(quit.args[0], 0);
        }
        EXPECT_FALSE(test_hooks::frame_after_quit());
    }
}

// A result of 0 from demoinit ends WinMain before it loads or registers anything. The queued key
// press is never fetched, and the exit code is still 0.
TEST_F(Host, DemoinitFailingEndsWithoutAWindow) {
    start_clean({.initResult = 0});
    recording::queue_message(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(main_thread_calls(), (Names{"demoinit"}));
    EXPECT_EQ(test_hooks::quit_calls(), 0);
    EXPECT_EQ(ThreadHandle, nullptr);
}

// The expected list is startup cut off after CreateWindowExA: nothing is shown, no device context
// is taken, no thread is started and the message loop is not entered.
TEST_F(Host, WindowCreationFailingEndsWithoutTheRenderThread) {
    recording::fail_window_creation(true);
    recording::queue_message(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(main_thread_calls(),
              (Names{"demoinit", "LoadIconA", "LoadCursorA", "GetStockObject", "RegisterClassA",
                     "GetSystemMetrics", "GetSystemMetrics", "CreateWindowExA"}));
    EXPECT_EQ(test_hooks::quit_calls(), 0);
    EXPECT_EQ(ThreadHandle, nullptr);
    EXPECT_EQ(DemoHDC, nullptr);
}

// No message is queued here. When demomain returns, the render thread posts WM_CLOSE to the
// window, and the main thread then makes the same calls as when a user closes it.
TEST_F(Host, DemomainReturningClosesTheWindow) {
    start_clean({.frameLoop = test_hooks::FrameLoop::returnAtOnce});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(main_thread_calls(),
              join({startup, takeMessage, defaultProc, shutdownPath, defaultProc, lastGet}));

    HWND window = recording::created_windows().at(0).handle;
    recording::Call post = only("PostMessageA");
    EXPECT_EQ(post.args[0], arg(window));
    EXPECT_EQ(post.args[1], static_cast<std::intptr_t>(WM_CLOSE));
    EXPECT_EQ(post.args[2], 0);
    EXPECT_EQ(post.args[3], 0);
    EXPECT_EQ(only("demomain").arg_count, 0u);
    EXPECT_EQ(recording::calls_named("DefWindowProcA").at(0).args[1],
              static_cast<std::intptr_t>(WM_CLOSE));
    EXPECT_EQ(test_hooks::quit_calls(), 1);
    EXPECT_EQ(DemoRunning, 0);
    // The thread ended through _endthread, with exit code 0.
    EXPECT_EQ(recording::calls_named("_endthread").size(), 1u);
    // Preset to STILL_ACTIVE, so the zero checked below must have been written by the call.
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeThread(ThreadHandle, &code));
    EXPECT_EQ(code, 0u);
}

// The main thread's calls are the same as with a running render thread: the host enters its
// message loop and goes through the full shutdown path, only with a null thread handle.
TEST_F(Host, FailedThreadStartStillEndsOnAKeyPress) {
    recording::fail_thread_start(true);
    recording::queue_message(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(main_thread_calls(),
              join({startup, takeMessage, shutdownPath, defaultProc, lastGet}));
    EXPECT_EQ(ThreadHandle, nullptr);
    EXPECT_EQ(only("GetExitCodeThread").args[0], 0);
    // Nothing was read, so the code passed on is a defined zero.
    EXPECT_EQ(only("TerminateThread").args[1], 0);
}

// Calls InitDemoWindow directly, so no message has to be queued and no loop has to end.
TEST_F(Host, WindowClass) {
    ASSERT_EQ(InitDemoWindow(showCommand, instance), 1);
    std::vector<recording::ClassRecord> classes = recording::registered_classes();
    ASSERT_EQ(classes.size(), 1u);
    const WNDCLASSA& fields = classes[0].fields;
    EXPECT_EQ(fields.style, CS_BYTEALIGNCLIENT);
    EXPECT_EQ(fields.lpfnWndProc, &WindowProc);
    EXPECT_EQ(fields.cbClsExtra, 0);
    EXPECT_EQ(fields.cbWndExtra, 0);
    EXPECT_EQ(fields.hInstance, instance);
    // Icon and cursor are null in the class here, so the checks on the recorded load calls further
    // down are what pin the requested ids.
    EXPECT_EQ(fields.hIcon, nullptr);
    EXPECT_EQ(fields.hCursor, nullptr);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(fields.hbrBackground),
              recording::stock_object(BLACK_BRUSH));
    EXPECT_EQ(fields.lpszMenuName, nullptr);
    EXPECT_EQ(classes[0].className, "demo");

    // Icon 101, cursor 102 and the black brush, in that order, for the class.
    EXPECT_EQ(only("LoadIconA").args[0], arg(instance));
    EXPECT_EQ(only("LoadIconA").args[1], 101);
    EXPECT_EQ(only("LoadCursorA").args[0], arg(instance));
    EXPECT_EQ(only("LoadCursorA").args[1], 102);
    EXPECT_EQ(only("GetStockObject").args[0], BLACK_BRUSH);
}

// One window mode with the position, size and styles expected for it. The entries of metricsAsked
// are short names, in the order the host asks, which the test turns into SM_ constants.
struct GeometryCase {
    std::int32_t mode;
    std::int32_t x, y, width, height;
    DWORD style;
    DWORD exStyle;
    Names metricsAsked;
};

// Does not derive from Host, so the test body itself resets the recorder and the globals it relies
// on.
class WindowGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Distinct metrics, so that each one's place in the sizes shows.
TEST_P(WindowGeometry, SizeAndStylesFollowTheMode) {
    const GeometryCase& c = GetParam();
    recording::reset();
    recording::reset_window_state();
    recording::set_system_metric(SM_CYCAPTION, 23);
    recording::set_system_metric(SM_CYBORDER, 2);
    recording::set_system_metric(SM_CXFRAME, 5);
    recording::set_system_metric(SM_CYFRAME, 7);
    recording::set_system_metric(SM_CXSCREEN, 800);
    recording::set_system_metric(SM_CYSCREEN, 600);
    Fenster_Modus = c.mode;
    DemoHWND = nullptr;
    DemoHDC = nullptr;

    ASSERT_EQ(InitDemoWindow(SW_SHOWDEFAULT, instance), 1);
    std::vector<recording::WindowRecord> windows = recording::created_windows();
    ASSERT_EQ(windows.size(), 1u);
    const recording::WindowRecord& w = windows[0];
    EXPECT_EQ(w.exStyle, c.exStyle);
    EXPECT_EQ(w.className, "demo");
    EXPECT_EQ(w.title, "Korvent Demo");
    EXPECT_EQ(w.style, c.style);
    EXPECT_EQ(w.x, c.x);
    EXPECT_EQ(w.y, c.y);
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.height, c.height);
    EXPECT_EQ(w.parent, nullptr);
    EXPECT_EQ(w.menu, nullptr);
    EXPECT_EQ(w.instance, instance);
    EXPECT_EQ(w.param, nullptr);
    EXPECT_EQ(DemoHWND, w.handle);
    EXPECT_EQ(DemoHDC, recording::window_dc(w.handle));

    // Order and number of the queries are compared as well, so an extra query fails even if the
    // window comes out right. Mode 2 asks for caption and border although its expected size is
    // just the screen's.
    std::vector<std::int32_t> asked;
    for (const recording::Call& call : recording::calls_named("GetSystemMetrics")) {
        asked.push_back(static_cast<std::int32_t>(call.args[0]));
    }
    std::vector<std::int32_t> expected;
    for (const std::string& name : c.metricsAsked) {
        // A name that matches none of the others counts as SM_CYSCREEN, so a misspelt entry in the
        // table would be taken for the screen height.
        expected.push_back(name == "caption"    ? SM_CYCAPTION
                           : name == "border"   ? SM_CYBORDER
                           : name == "frame-x"  ? SM_CXFRAME
                           : name == "frame-y"  ? SM_CYFRAME
                           : name == "screen-x" ? SM_CXSCREEN
                                                : SM_CYSCREEN);
    }
    EXPECT_EQ(asked, expected);
}

// With the metrics set above, mode 0 gives 320 by 261, since 23 + 240 - 2 = 261. Mode 1 adds a
// frame on both sides: 320 + 2 * 5 = 330 by 261 + 2 * 7 = 275. Mode 2 covers the 800 by 600 screen
// from its corner.
INSTANTIATE_TEST_SUITE_P(
    Modes, WindowGeometry,
    ::testing::Values(GeometryCase{0,
                                   CW_USEDEFAULT,
                                   CW_USEDEFAULT,
                                   320,
                                   23 + 240 - 2,
                                   WS_SYSMENU,
                                   0,
                                   {"caption", "border"}},
                      GeometryCase{1,
                                   CW_USEDEFAULT,
                                   CW_USEDEFAULT,
                                   320 + 2 * 5,
                                   23 + 240 - 2 + 2 * 7,
                                   WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                   0,
                                   {"caption", "border", "frame-x", "frame-y"}},
                      GeometryCase{2,
                                   0,
                                   0,
                                   800,
                                   600,
                                   WS_POPUP,
                                   WS_EX_TOPMOST,
                                   {"caption", "border", "screen-x", "screen-y"}}),
    [](const ::testing::TestParamInfo<GeometryCase>& param) {
        // Names each case after its mode, such as Mode1. GoogleTest needs these names to be
        // unique, so a second case for the same mode would need another suffix.
        return "Mode" + std::to_string(param.param.mode);
    });
