// The C run-time's decimal conversions on Windows, which the scene file and
// korvent-tool's TIME arguments go through: fscanf's %f and %lli, strtof,
// strtod and printf's %.9g and %.17g must give exactly what a correctly
// rounding conversion gives, as glibc does on Linux. std::from_chars and
// std::to_chars (libstdc++'s own code, not the run-time's) are the
// reference.
#include <gtest/gtest.h>

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Decimals that a conversion which rounds twice (through double, or through
// too few digits) gets wrong, or that need many digits to decide.
const char* const awkward[] = {
    "1.0000000596046447753906251", // just above the midpoint between 1 and the next float
    "1.0000000596046447753906249", // just below it
    "1.000000059604644775390625",  // exactly on it: ties to even
    "1.0000001788139343261718750", // the midpoint above the next float: ties to even upward
    "0.1",
    "0.3",
    "-0.7",
    "+2.5",
    "16777217",
    "16777219",
    "33554435",
    "3.4028235e38",
    "3.4028235677973366e38", // the largest float's upper midpoint: rounds to infinity
    "1.17549435e-38",
    "1.4e-45",
    "7.0064923216240854e-46", // half the smallest subnormal: ties to zero
    "7.0064923216240862e-46", // just above it
    "123456.789",
    "65535.99999999999",
    "0.000000000000000000000000000000000000000000000000001",
    "-1638.4000244140625",
    "4095.99975585937500001",
    "1e10",
    "2.5E-3",
    "0x1.8p3",
};

std::vector<std::string> random_decimals() {
    std::mt19937_64 random(20261224);
    std::vector<std::string> out;
    for (int i = 0; i < 3000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 24);
        std::string text = (random() % 4 == 0) ? "-" : "";
        const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += '.';
            }
            text += static_cast<char>('0' + random() % 10);
        }
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> all_cases() {
    std::vector<std::string> cases(std::begin(awkward), std::end(awkward));
    const std::vector<std::string> more = random_decimals();
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// The reference value; from_chars takes neither a leading '+' nor "0x".
template <typename T> T reference(const std::string& text) {
    std::string plain = text[0] == '+' ? text.substr(1) : text;
    std::chars_format format = std::chars_format::general;
    std::string hex;
    if (plain.rfind("0x", 0) == 0) {
        plain = plain.substr(2);
        format = std::chars_format::hex;
    }
    T value{};
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value, format);
    // Out of range: from_chars leaves the value alone, the run-time gives
    // infinity or zero with ERANGE; compare with what the run-time must give.
    if (result.ec == std::errc::result_out_of_range) {
        const bool tiny = plain.find("e-") != std::string::npos || plain.rfind("0.0", 0) == 0;
        const bool negative = plain[0] == '-';
        value = tiny ? T(0) : std::numeric_limits<T>::infinity();
        value = negative ? -value : value;
    }
    return value;
}

template <typename T> std::uint64_t bits(T value) {
    std::uint64_t out = 0;
    std::memcpy(&out, &value, sizeof value);
    return out;
}

// fscanf reads from a file, as the scene loading does.
float scan_float_from_file(const std::string& text) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return 0;
    }
    std::fprintf(file, "%s\n", text.c_str());
    std::rewind(file);
    float value = -12345.0f;
    EXPECT_EQ(std::fscanf(file, "%f", &value), 1) << text;
    std::fclose(file);
    return value;
}

TEST(WindowsNumbers, FloatsReadFromAFileRoundCorrectly) {
    for (const std::string& text : all_cases()) {
        EXPECT_EQ(bits(scan_float_from_file(text)), bits(reference<float>(text))) << text;
    }
}

TEST(WindowsNumbers, StrtofAndStrtodRoundCorrectly) {
    for (const std::string& text : all_cases()) {
        EXPECT_EQ(bits(std::strtof(text.c_str(), nullptr)), bits(reference<float>(text))) << text;
        EXPECT_EQ(bits(std::strtod(text.c_str(), nullptr)), bits(reference<double>(text))) << text;
    }
}

// printf gives the shortest-digit forms korvent-tool prints back exactly:
// the same text as to_chars at that precision, and it reads back to the
// same bits.
TEST(WindowsNumbers, PrintedDigitsMatchAndReadBack) {
    for (const std::string& text : all_cases()) {
        const double value = reference<double>(text);
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17g", value);
        char expected[64];
        const auto end = std::to_chars(expected, expected + sizeof expected - 1, value,
                                       std::chars_format::general, 17);
        *end.ptr = '\0';
        EXPECT_STREQ(printed, expected) << text;
        EXPECT_EQ(bits(std::strtod(printed, nullptr)), bits(value)) << text;

        const float single = reference<float>(text);
        std::snprintf(printed, sizeof printed, "%.9g", static_cast<double>(single));
        EXPECT_EQ(bits(std::strtof(printed, nullptr)), bits(single)) << text;
    }
}

// msvcrt's own scanf has no %lli; the scene file's counts are read with it,
// in decimal, octal and hexadecimal.
TEST(WindowsNumbers, LongLongConversionsOfTheSceneFileWork) {
    struct Case {
        const char* text;
        long long value;
    };
    const Case cases[] = {{"42", 42},
                          {"-7", -7},
                          {"010", 8},
                          {"0x1F", 31},
                          {"9223372036854775807", 9223372036854775807LL},
                          {"2147483648", 2147483648LL}};
    for (const Case& c : cases) {
        long long value = 0;
        EXPECT_EQ(std::sscanf(c.text, "%lli", &value), 1) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        char printed[32];
        std::snprintf(printed, sizeof printed, "%lld", value);
        EXPECT_EQ(std::strtoll(printed, nullptr, 10), c.value) << c.text;
    }
}

} // namespace
