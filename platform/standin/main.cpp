// The windowed program's entry: the process starts WinMain with the default
// show command, and ends with its result. The command line is the arguments
// after the program's name, separated by spaces, as Windows gives it.
#include "platform/win32.h"

#include <string>

// The module's instance handle: a token, never dereferenced.
static char moduleToken;

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += (i > 1 ? " " : "");
        commandLine += argv[i];
    }
    return WinMain(reinterpret_cast<HINSTANCE>(&moduleToken), nullptr, commandLine.data(),
                   SW_SHOWDEFAULT);
}
