#include "generate/addressline.h"

#include <cstdio>

namespace vorn {

namespace {

// A digit's value, and 10 or more for any other character.
inline std::uint32_t DigitValue(char c) {
    return static_cast<unsigned char>(c - '0');
}

// ParseAddressLine, given here so that the Mac entry of a line is read without a call.
inline bool ReadAddressLine(std::string_view line, std::array<std::int32_t, 4>& numbers) {
    numbers = {0, 0, 0, 0};
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            // Any one character after the blanks is the separator, a digit included.
            while (p < end && IsBlank(*p)) ++p;
            if (p == end) return false;
            ++p;
        }
        while (p < end && IsBlank(*p)) ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        if (p == end || !IsDigit(*p)) return false;
        std::uint32_t value = DigitValue(*p++);
        // A number of an address has one to three digits, and how many is not to be
        // guessed: the second and third, where the line has room for them, are added in
        // times 1 or 0 rather than after a branch a digit.
        if (end - p >= 2) {
            const std::uint32_t second = DigitValue(p[0]), third = DigitValue(p[1]);
            const std::uint32_t two = second <= 9;
            const std::uint32_t three = two & (third <= 9);
            value += two * (value * 9 + second);  // value * 10 + second, where two digits
            value += three * (value * 9 + third);
            p += two + three;
        }
        // Past 2^31 the value is out of range whatever follows; it stops growing there.
        bool inRange = true;
        for (; p < end && IsDigit(*p); ++p) {
            if (value > 214748364u) inRange = false;
            value = inRange ? value * 10 + DigitValue(*p) : value;
        }
        const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
        if (!inRange || value > limit) return false;
        numbers[k] = static_cast<std::int32_t>(negative ? 0u - value : value);
    }
    return true;
}

}  // namespace

bool ParseAddressLine(std::string_view line, std::array<std::int32_t, 4>& numbers) {
    return ReadAddressLine(line, numbers);
}

void MacEntryOfLine(std::string_view line, char* to) {
    std::array<std::int32_t, 4> numbers;
    ReadAddressLine(line, numbers);
    for (std::size_t k = 0; k < 4; ++k) {
        to[k] = static_cast<char>(static_cast<std::uint32_t>(numbers[k]) & 0xffu);
    }
}

std::string MacBytesOfLine(std::string_view line) {
    char entry[4];
    MacEntryOfLine(line, entry);
    unsigned bytes[4];
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>(entry[k]);
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u (%02X %02X %02X %02X)", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace vorn
