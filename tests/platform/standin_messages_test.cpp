// The stand-in's message queue and message calls, with input scripted on the
// headless backend: posting, quitting, keys and system keys, closing and the
// window's destruction.
#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Scripts input on the headless backend, takes it back out through the message calls and checks
// both the messages and what the window procedure heard. The fixture opens a fresh window for each
// test, and drain() pulls messages without dispatching them, so the procedure hears nothing until
// a test dispatches one itself. The procedure appends what it hears to the shared list below,
// which the fixture empties once the window exists.
struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    BOOL clientRectDuring; // GetClientRect's result while it was handled
};
std::vector<Received> received;

// Records first and only then hands on to the default procedure. Handling WM_CLOSE there brings a
// nested WM_DESTROY through here, so this order keeps the list in order of arrival.
LRESULT CALLBACK record_messages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RECT rect{};
    received.push_back({window, message, wParam, GetClientRect(window, &rect)});
    return DefWindowProcA(window, message, wParam, lParam);
}

SeamEvent key(SeamEventKind kind, std::uint32_t vk, bool system) {
    return SeamEvent{kind, vk, system, 0, 0};
}

class StandinMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        // A class name can be registered only once per process, so the static runs this for the
        // first test and keeps the result for the later ones.
        static const bool registered = [] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = record_messages;
            windowClass.lpszClassName = "messages";
            return RegisterClassA(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        window = CreateWindowExA(0, "messages", "", WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                 258, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Drops whatever creating the window sent, so that tests count only their own messages.
        received.clear();
    }

    // Takes what is queued and scripted, up to an end mark scripted last.
    static std::vector<MSG> drain() {
        std::vector<MSG> taken;
        MSG msg{};
        // Key 0xFE is reserved as the end mark: a test that scripts its release would end the
        // drain early. Without a mark GetMessageA would wait for input once the queue is empty.
        SeamEvent end = key(SeamEventKind::key_up, 0xFE, false);
        headless_push_event(end);
        while (GetMessageA(&msg, nullptr, 0, 0) != 0) {
            if (msg.message == WM_KEYUP && msg.wParam == 0xFE) {
                // The quit makes a later GetMessageA return 0, which ends the loop; neither the
                // mark nor WM_QUIT gets into the result.
                PostQuitMessage(0);
                continue;
            }
            taken.push_back(msg);
        }
        return taken;
    }

    HWND window = nullptr;
};

TEST_F(StandinMessages, QuitComesAfterThePostedMessagesAndCarriesItsCode) {
    EXPECT_TRUE(PostMessageA(window, WM_KEYUP, 1, 0));
    EXPECT_TRUE(PostMessageA(nullptr, WM_KEYUP, 2, 0));
    PostQuitMessage(7);
    // Posted after the quit yet received before it: WM_QUIT is held back until the queue is empty.
    EXPECT_TRUE(PostMessageA(window, WM_KEYUP, 3, 0));
    MSG msg{};
    for (WPARAM expected : {1u, 2u, 3u}) {
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.message, WM_KEYUP);
        EXPECT_EQ(msg.wParam, expected);
    }
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(TranslateMessage(&msg));
}

TEST_F(StandinMessages, KeysBecomeKeyOrSystemKeyMessages) {
    struct Case {
        const char* name;
        SeamEvent event;
        UINT message;
        // Bit 29 is set while Alt is down, bits 30 and 31 on a release, and the low 1 is the
        // repeat count. Alt with a key gives 0x20000001, its release 0xE0000001; F10 is a system
        // key without Alt, so bit 29 stays clear.
        std::uint32_t lParam;
    };
    const Case cases[] = {
        {"letter", key(SeamEventKind::key_down, 'A', false), WM_KEYDOWN, 1},
        {"escape", key(SeamEventKind::key_down, VK_ESCAPE, false), WM_KEYDOWN, 1},
        {"F10", key(SeamEventKind::key_down, VK_F10, true), WM_SYSKEYDOWN, 1},
        {"Alt with a key", key(SeamEventKind::key_down, 'X', true), WM_SYSKEYDOWN, 1u | 1u << 29},
        {"release", key(SeamEventKind::key_up, 'A', false), WM_KEYUP, 1u | 3u << 30},
        {"Alt release", key(SeamEventKind::key_up, 'X', true), WM_SYSKEYUP, 1u | 7u << 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_push_event(c.event);
        std::vector<MSG> taken = drain();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].hwnd, window);
        EXPECT_EQ(taken[0].message, c.message);
        EXPECT_EQ(taken[0].wParam, c.event.key);
        EXPECT_EQ(static_cast<std::uint32_t>(taken[0].lParam), c.lParam);
        EXPECT_TRUE(TranslateMessage(&taken[0]));
    }
}

TEST_F(StandinMessages, ResizeChangesTheClientArea) {
    headless_push_event(SeamEvent{SeamEventKind::resize, 0, false, 640, 480});
    // A resize yields no message, but it takes effect only as the queue is read, so the drain must
    // come before GetClientRect.
    EXPECT_TRUE(drain().empty());
    RECT rect{};
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
}

TEST_F(StandinMessages, DispatchDeliversToTheWindowProcedureOnly) {
    MSG msg{window, WM_KEYDOWN, 'A', 1};
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(received[0].message, WM_KEYDOWN);
    EXPECT_EQ(received[0].wParam, 'A');
    // Thread messages and strangers reach no procedure.
    int notAWindow = 0;
    for (HWND other : {static_cast<HWND>(nullptr), reinterpret_cast<HWND>(&notAWindow)}) {
        MSG elsewhere{other, WM_KEYDOWN, 'B', 1};
        EXPECT_EQ(DispatchMessageA(&elsewhere), 0);
    }
    EXPECT_EQ(received.size(), 1u);
}

// The close request comes as WM_CLOSE; the default handling destroys the
// window, which hears WM_DESTROY while it still exists and is gone after.
TEST_F(StandinMessages, CloseRequestDestroysTheWindowThroughTheDefaultProcedure) {
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    headless_push_event(SeamEvent{SeamEventKind::close, 0, false, 0, 0});
    std::vector<MSG> taken = drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, window);
    EXPECT_EQ(taken[0].message, WM_CLOSE);
    DispatchMessageA(&taken[0]);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_CLOSE);
    EXPECT_EQ(received[1].message, WM_DESTROY);
    EXPECT_TRUE(received[1].clientRectDuring);

    RECT rect{};
    EXPECT_FALSE(GetClientRect(window, &rect));
    // The handle is stale now: dispatching to it returns 0 and reaches no procedure, which the
    // unchanged count of 2 below confirms.
    EXPECT_EQ(DispatchMessageA(&taken[0]), 0);
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(StandinMessages, OtherMessagesNeedNothingOfTheDefaultProcedure) {
    // Called directly, not dispatched, so the list would show only messages the default procedure
    // itself sent. WM_DESTROY is a notice here, and the window outlives it.
    for (UINT message : {WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP, WM_DESTROY}) {
        EXPECT_EQ(DefWindowProcA(window, message, VK_F10, 0), 0);
    }
    EXPECT_TRUE(received.empty());
    RECT rect{};
    EXPECT_TRUE(GetClientRect(window, &rect));
}

} // namespace
