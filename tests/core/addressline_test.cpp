// The reading of an address line: the classes of its characters, its four numbers and the
// bytes that the Mac list carries for it.

#include "generate/addressline.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/core/addresslinecases.h"

namespace {

using vorntest::kLineCases;
using vorntest::LineCase;

// Every byte: blanks are space and tab to carriage return, digits 0 to 9, nothing else,
// whatever the byte's sign as a char.
TEST(AddressLineChars, BlanksAndDigitsAreTheSixAndTheTenBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const char c = static_cast<char>(byte);
        const bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' ||
                           byte == '\f' || byte == '\r';
        EXPECT_EQ(vorn::IsBlank(c), blank);
        EXPECT_EQ(vorn::IsDigit(c), byte >= '0' && byte <= '9');
    }
}

class ParseAddressLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseAddressLineTable, ReadsAsTheRulesSay) {
    const LineCase& c = GetParam();
    std::array<std::int32_t, 4> numbers{-7, -7, -7, -7};
    EXPECT_EQ(vorn::ParseAddressLine(c.line, numbers), c.wellFormed);
    EXPECT_EQ(numbers, c.numbers);
}

// The Mac entry of the line, as bytes and as the list check shows it.
TEST_P(ParseAddressLineTable, GivesItsMacEntry) {
    const LineCase& c = GetParam();
    unsigned bytes[4];
    ASSERT_EQ(std::sscanf(c.bytes, "%x %x %x %x", &bytes[0], &bytes[1], &bytes[2], &bytes[3]), 4);
    char entry[4];
    vorn::MacEntryOfLine(c.line, entry);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<unsigned char>(entry[k]), bytes[k]) << k;
    char shown[64];
    std::snprintf(shown, sizeof shown, "%u.%u.%u.%u (%02X %02X %02X %02X)", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[0], bytes[1], bytes[2], bytes[3]);
    EXPECT_EQ(vorn::MacBytesOfLine(c.line), shown);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseAddressLineTable, ::testing::ValuesIn(kLineCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

}  // namespace
