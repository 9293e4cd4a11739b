// The windowed program's entry: the process starts WinMain with the default
// show command, and ends with its result. The command line is the arguments
// after the program's name, quoted and separated by spaces, as Windows gives
// it.
#include "platform/win32.h"

#include <string>

// The module's instance handle: a token, never dereferenced.
static char moduleToken;

// One argument as Windows quotes it on a command line, so that splitting the
// line the Windows way gives it back unchanged: in double quotes when it is
// empty or holds a blank, a tab or a quote; a quote, and the backslashes
// right before a quote or the closing one, doubled up with backslashes.
static void append_quoted(std::string& line, const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
}

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += (i > 1 ? " " : "");
        append_quoted(commandLine, argv[i]);
    }
    return WinMain(reinterpret_cast<HINSTANCE>(&moduleToken), nullptr, commandLine.data(),
                   SW_SHOWDEFAULT);
}
