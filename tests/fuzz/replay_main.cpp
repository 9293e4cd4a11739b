// Runs a fuzz target over files and directories of inputs without libFuzzer,
// so that every kept finding is replayed in every build, fuzz or not. An
// input named good-* must be accepted and one named bad-* refused; any other
// name only has to pass without a fault. Fails when it is given no input at
// all: an empty replay would prove nothing.
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

static std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& arg) {
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(arg)) {
        for (const auto& entry : std::filesystem::directory_iterator(arg)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
        std::sort(inputs.begin(), inputs.end());
    } else if (std::filesystem::is_regular_file(arg)) {
        inputs.push_back(arg);
    }
    return inputs;
}

// False when the outcome contradicts the input's name.
static bool replay(const std::filesystem::path& input) {
    std::ifstream file(input, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay %s (%zu bytes)\n", input.c_str(), bytes.size());
    // Copied into a block of exactly its size, as libFuzzer hands it over, so
    // that a read past the end is caught.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    fuzz_input_accepted = false;
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
    std::string name = input.filename().string();
    bool must_accept = name.starts_with("good-");
    bool must_refuse = name.starts_with("bad-");
    if ((must_accept && !fuzz_input_accepted) || (must_refuse && fuzz_input_accepted)) {
        std::fprintf(stderr, "  %s was %s\n", name.c_str(),
                     fuzz_input_accepted ? "accepted" : "refused");
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    // Before the target's set-up, which may change the working directory.
    std::vector<std::filesystem::path> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(std::filesystem::absolute(argv[i]));
    }
    LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    std::size_t wrong = 0;
    for (const auto& arg : args) {
        for (const auto& input : inputs_of(arg)) {
            wrong += replay(input) ? 0 : 1;
            ++replayed;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed, %zu with the wrong outcome\n", replayed, wrong);
    return replayed > 0 && wrong == 0 ? 0 : 1;
}
