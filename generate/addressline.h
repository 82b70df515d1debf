#pragma once

// An address line as the client files read it: the classes of its characters, the four
// numbers that the Mac list takes from it, and the bytes it carries there. The Mac writer
// and the list check read lines through these alone.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The address that reaches every host, which the Mac list and the comma list carry before
// the lines' own.
inline constexpr std::string_view kBroadcastAll = "255.255.255.255";

// Space, and the five control characters from horizontal tab to carriage return.
inline bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

// Reads a dotted quad: four decimal numbers, each after optional blanks and an optional
// sign, separated by any one non-blank character; whatever follows the fourth is ignored.
// True when all four were read. Numbers not read, and a number outside the signed 32-bit
// range, are 0.
bool ParseAddressLine(std::string_view line, std::array<std::int32_t, 4>& numbers);

// The four bytes that the Mac list carries for a line: each number of ParseAddressLine
// modulo 256, at `to`.
void MacEntryOfLine(std::string_view line, char* to);

// The same four bytes as "a.b.c.d (AA BB CC DD)".
std::string MacBytesOfLine(std::string_view line);

}  // namespace vorn
