#pragma once

// The classes of characters that an address line is read by, for the parser of lines and
// the checker that explains what the parser refused.

namespace vorn {

// Space, and the five control characters from horizontal tab to carriage return.
inline bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

}  // namespace vorn
