// The process runs WinMain with the arguments after the program's name as one
// command line, quoted and separated by spaces as Windows gives it.
#include "platform/win32.h"

#include <string>

// The module's instance handle: a token, never dereferenced.
static char moduleToken;

// Quoted so that splitting the line the Windows way gives the argument back:
// in quotes when empty or holding a blank, tab or quote; a quote, and the
// backslashes before a quote or the closing one, escaped with backslashes.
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
