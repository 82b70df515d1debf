#pragma once

// Text in the system's ANSI code page: on Windows, the code page of the registry's and the
// file system's ANSI entry points, which the program's byte strings are in. Elsewhere the
// byte strings are taken as UTF-8, and both conversions leave them as they are.

#include <string>
#include <string_view>

namespace vorn::os {

// Bytes in the ANSI code page as UTF-8. A byte that the code page does not define becomes
// the system's stand-in character rather than ending the text.
std::string AnsiToUtf8(std::string_view bytes);

// UTF-8 as bytes in the ANSI code page. With `exact`, a character that the code page lacks
// makes it false, with nothing converted (no look-alike stands in for it); without, such a
// character becomes the code page's look-alike or default character, as the system
// converts it.
std::string Utf8ToAnsi(std::string_view utf8, bool* exact = nullptr);

}  // namespace vorn::os
