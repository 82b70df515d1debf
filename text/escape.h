#pragma once

// Text printed where each line must stay one line and show what it holds: the reports of the
// command-line tool on a terminal or in a mail, the closing message of a run. The names and
// lines in them are the user's bytes, which may hold anything a file name or a list line can.

#include <string>
#include <string_view>

namespace vorn {

enum class EscapeFor {
    // UTF-8 text, such as a message, on one line. A control character (C0 below 0x20, DEL,
    // and the C1 controls U+0080 to U+009F) and a bidirectional formatting character
    // (U+202A to U+202E, U+2066 to U+2069), which would break the line or reorder what a
    // terminal shows, print as \xHH for each of its bytes. Every other byte is the text's
    // own, a backslash included, and so is a byte that is not part of a UTF-8 sequence (the
    // bytes of another code page): a terminal shows it as a character it cannot read, and
    // never acts on it.
    Line,
    // The user's bytes as the system has them, on one line: as Line, for the UTF-8 of this
    // system; on Windows, in the ANSI code page, which holds neither C1 controls nor
    // bidirectional formatting characters, the C0 controls and DEL only.
    UserLine,
    // A line's bytes between double quotes, to be read exactly: printable ASCII as it is,
    // '"' and '\' with a backslash before them, tab as \t, every other byte as \xHH.
    Quote,
};

// `text` as `how` shows it; \xHH is written with two upper-case hexadecimal digits.
std::string EscapeText(std::string_view text, EscapeFor how);

}  // namespace vorn
