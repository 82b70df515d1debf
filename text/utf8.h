#pragma once

// Reading UTF-8 strictly, one character at a time.

#include <cstddef>
#include <string_view>

namespace vorn {

// The length of the well-formed UTF-8 sequence at the start of `text` (shortest form, no
// surrogate, at most U+10FFFF), its code point in `cp`; 0 where none starts there.
std::size_t DecodeUtf8Sequence(std::string_view text, char32_t& cp);

}  // namespace vorn
