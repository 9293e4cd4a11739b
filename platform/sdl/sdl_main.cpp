// The windowed program's entry: the platform's start calls WinMain with the
// default show command and ends with its result.
#include "platform/sdl/sdl_layer.h"

#include <string>

// The module's instance handle: a token, never dereferenced.
static char moduleToken;

int main(int argc, char** argv) {
    // The command line without the program's name, as the platform gives it.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    std::int32_t code = WinMain(reinterpret_cast<HINSTANCE>(&moduleToken), nullptr,
                                commandLine.data(), SW_SHOWDEFAULT);
    layer_shut_down();
    return code;
}
