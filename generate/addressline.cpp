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
        // An address's number has one to three digits: those are taken without a check.
        // Past 2^32 a longer number stops growing, out of range whatever follows.
        std::uint64_t value = DigitValue(*p++);
        if (p < end && IsDigit(*p)) {
            value = value * 10 + DigitValue(*p++);
            if (p < end && IsDigit(*p)) {
                value = value * 10 + DigitValue(*p++);
                for (; p < end && IsDigit(*p); ++p) {
                    value = value * 10 + DigitValue(*p);
                    if (value > 0xffffffffu) value = 0x100000000u;
                }
            }
        }
        const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
        if (value > limit) return false;
        numbers[k] = static_cast<std::int32_t>(negative ? 0 - value : value);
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
