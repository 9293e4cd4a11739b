// Placeholder until the scene generator lands.
#include "tools/gen/gen.h"

#include <cstdio>

int tool_gen(int, char**) {
    std::fputs("korvent-tool gen: not built yet\n", stderr);
    return 1;
}
