#pragma once

// The lines of the registry editor's text files (REGEDIT4 and the exports of later
// editors), taken apart as every reader of them needs: lines, quoted strings, and data
// that goes on over the lines after it.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Hands out a text's lines one at a time, without their line ends (LF or CR LF), and
// counts them.
class RegeditLines {
public:
    explicit RegeditLines(std::string_view text) : text_(text) {}

    bool Next(std::string_view& line);
    // The number of the line handed out last, from 1.
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// Names and keywords compare without regard to the case of ASCII letters.
bool EqualFolded(std::string_view a, std::string_view b);
bool StartsWithFolded(std::string_view s, std::string_view prefix);

// Reads a quoted string at the start of `s` ("...", with \\ and \" escaped) and moves `s`
// past it. False for anything else, with `why`, when given, saying what is wrong.
bool ReadQuoted(std::string_view& s, std::string& out, std::string* why = nullptr);

// Data whose line ends in a backslash goes on in the next line. Joins `first` and the
// lines that continue it, taken from `lines` and trimmed of blanks, without the
// backslashes. False when the text ends where another line was due.
bool JoinContinuedLines(std::string_view first, RegeditLines& lines, std::string& joined);

}  // namespace vorn
