#pragma once

// Checking an address list before its files are written: lines that are no dotted quad,
// lines that repeat an earlier one, more lines than the Mac list can count, and lines that
// the Win32 registry file cannot carry as they stand. Nothing is written or changed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "generate/addresslist.h"

namespace vorn {

// The targets that the settings enable, which decide some of the findings.
struct CheckTargets {
    bool win32 = false;
    std::string win32Name;  // the file's name, for the report
    bool mac = false;
};

struct ListFinding {
    enum class Kind {
        Malformed,       // not a dotted quad
        Duplicate,       // the same text, or the same address, as an earlier line
        TooManyForMac,   // the first line past what the Mac list's count holds
        RegistryEscape,  // holds '"' or '\', which the Win32 registry file carries unescaped
    };

    std::size_t line = 0;  // 1-based
    Kind kind = Kind::Malformed;
    std::string what;  // in words
};

// Every finding, by line and, within a line, in the order of the kinds above. Empty for a
// list of distinct dotted quads that every enabled target can carry.
std::vector<ListFinding> CheckAddressList(const AddressList& lines, const CheckTargets& targets);

// What keeps a line from being a dotted quad (four decimal numbers from 0 to 255 separated
// by dots, nothing before or after), in words; empty when it is one.
std::string DescribeMalformedLine(std::string_view line);

// The line's bytes for a report: printable ASCII as it is, '"' and '\' with a backslash
// before them, tab as \t, every other byte as \xHH.
std::string EscapeForReport(std::string_view line);

// One report line: `<list>:<line>: "<text>": <what>`.
std::string FormatFinding(std::string_view listName, const AddressList& lines,
                          const ListFinding& finding);

}  // namespace vorn
