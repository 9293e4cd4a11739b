// korvent.exe's resources: the window class loads icon 101 and cursor 102
// from the program's own module; both must be there and load as what they
// are.
#include "platform/win32.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsResources, IconAndCursorLoadByTheirNumbers) {
    const HMODULE program = LoadLibraryExA(KORVENT_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << KORVENT_EXE;
    struct Case {
        const char* what;
        LPCSTR type;
        WORD number;
    };
    const Case cases[] = {{"icon", MAKEINTRESOURCEA(14), 101},    // RT_GROUP_ICON
                          {"cursor", MAKEINTRESOURCEA(12), 102}}; // RT_GROUP_CURSOR
    for (const Case& c : cases) {
        EXPECT_NE(FindResourceA(program, MAKEINTRESOURCEA(c.number), c.type), nullptr) << c.what;
    }
    const auto icon =
        static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(101), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(icon != nullptr && GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    const auto cursor = static_cast<HCURSOR>(
        LoadImageA(program, MAKEINTRESOURCEA(102), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    EXPECT_NE(cursor, nullptr);
    // Nothing else is numbered like them.
    EXPECT_EQ(FindResourceA(program, MAKEINTRESOURCEA(103), MAKEINTRESOURCEA(14)), nullptr);
    FreeLibrary(program);
}

} // namespace
