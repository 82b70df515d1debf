#include "generate/listcheck.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "generate/writers.h"

namespace vorn {
namespace {

constexpr const char* kOrdinals[] = {"first", "second", "third", "fourth"};

// The blanks of ParseAddressLine: space, and tab to carriage return.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character named for a report: 'l', '\x93'.
std::string Quoted(char c) {
    return "'" + EscapeForReport(std::string_view(&c, 1)) + "'";
}

// What stands where a number or a dot was due: a letter, a sign, a blank, anything else.
std::string Unexpected(char c, const std::string& where) {
    if (IsLetter(c)) return "a letter " + Quoted(c) + " " + where;
    if (IsBlank(c)) return "a blank " + where;
    if (static_cast<unsigned char>(c) >= 0x80)
        return "a byte that is not ASCII " + Quoted(c) + " " + where;
    return Quoted(c) + " " + where;
}

// The well-formed address as a 32-bit number, for finding repeats written differently
// (192.168.1.255 and 192.168.001.255).
bool AddressValue(std::string_view line, std::uint32_t& value) {
    if (!DescribeMalformedLine(line).empty()) return false;
    std::array<std::int32_t, 4> numbers;
    ParseAddressLine(line, numbers);
    value = 0;
    for (std::int32_t n : numbers) value = value * 256 + static_cast<std::uint32_t>(n);
    return true;
}

// The four bytes that the Mac list carries for a line, as a dotted quad and in hex.
std::string MacBytes(std::string_view line) {
    std::array<std::int32_t, 4> numbers;
    ParseAddressLine(line, numbers);
    unsigned bytes[4];
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint32_t>(numbers[k]) & 0xffu;
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u (%02X %02X %02X %02X)", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace

std::string EscapeForReport(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string DescribeMalformedLine(std::string_view line) {
    if (line.empty()) return "an empty line";
    std::size_t first = 0, last = line.size();
    while (first < last && IsBlank(line[first])) ++first;
    if (first == last) return "only blanks";
    while (IsBlank(line[last - 1])) --last;

    std::vector<std::string> problems;
    if (first > 0) problems.push_back("a blank before the address");
    if (last < line.size()) problems.push_back("a blank after the address");

    const std::string_view core = line.substr(first, last - first);
    std::size_t pos = 0;
    std::size_t k = 0;
    for (; k < 4; ++k) {
        if (k > 0) {
            if (pos == core.size()) {
                constexpr const char* kCounts[] = {"", "one number", "two numbers",
                                                   "three numbers"};
                problems.push_back(std::string("a part missing: ") + kCounts[k] +
                                   ", four expected");
                break;
            }
            if (core[pos] != '.') {
                problems.push_back(Unexpected(
                    core[pos], IsLetter(core[pos])
                                   ? std::string("in the ") + kOrdinals[k - 1] + " number"
                                   : std::string("after the ") + kOrdinals[k - 1] +
                                         " number, where a dot belongs"));
                break;
            }
            ++pos;
        }
        if (pos == core.size() || core[pos] == '.') {
            problems.push_back(std::string("the ") + kOrdinals[k] + " number is missing");
            break;
        }
        if (!IsDigit(core[pos])) {
            const char c = core[pos];
            problems.push_back(
                c == '+' || c == '-'
                    ? "a sign " + Quoted(c) + " before the " + kOrdinals[k] + " number"
                    : Unexpected(c, std::string("in the ") + kOrdinals[k] + " number"));
            break;
        }
        const std::size_t start = pos;
        std::uint32_t value = 0;
        for (; pos < core.size() && IsDigit(core[pos]); ++pos) {
            if (value <= 255) value = value * 10 + static_cast<std::uint32_t>(core[pos] - '0');
        }
        if (value > 255) {
            problems.push_back(std::string("the ") + kOrdinals[k] + " number, " +
                               std::string(core.substr(start, pos - start)) + ", is above 255");
        }
    }
    if (k == 4 && pos < core.size()) {
        const char c = core[pos];
        if (IsLetter(c)) {
            problems.push_back(Unexpected(c, "in the fourth number"));
        } else if (c == '.') {
            problems.push_back("more than four numbers");
        } else {
            problems.push_back("more after the fourth number: \"" +
                               EscapeForReport(core.substr(pos)) + "\"");
        }
    }

    std::string text;
    for (const std::string& p : problems) {
        if (!text.empty()) text += "; ";
        text += p;
    }
    return text;
}

std::vector<ListFinding> CheckAddressList(const AddressList& lines, const CheckTargets& targets) {
    std::vector<ListFinding> findings;
    std::unordered_map<std::string_view, std::size_t> seenText;
    std::unordered_map<std::uint32_t, std::size_t> seenAddress;
    seenText.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t number = i + 1;

        std::string malformed = DescribeMalformedLine(line);
        if (!malformed.empty()) {
            if (targets.mac) malformed += "; the Mac list carries " + MacBytes(line);
            findings.push_back({number, ListFinding::Kind::Malformed, std::move(malformed)});
        }

        const auto [text, newText] = seenText.try_emplace(line, number);
        std::uint32_t value = 0;
        if (!newText) {
            findings.push_back({number, ListFinding::Kind::Duplicate,
                                "repeats line " + std::to_string(text->second)});
        } else if (AddressValue(line, value)) {
            const auto [address, newAddress] = seenAddress.try_emplace(value, number);
            if (!newAddress) {
                findings.push_back({number, ListFinding::Kind::Duplicate,
                                    "the same address as line " + std::to_string(address->second)});
            }
        }

        if (targets.mac && i == kMacMaxLines) {
            findings.push_back({number, ListFinding::Kind::TooManyForMac,
                                "the list has " + std::to_string(lines.size()) +
                                    " lines, and the Mac list counts at most " +
                                    std::to_string(kMacMaxLines) + ": a run does not write it"});
        }

        if (targets.win32 && line.find_first_of("\"\\") != std::string_view::npos) {
            findings.push_back(
                {number, ListFinding::Kind::RegistryEscape,
                 "holds '\"' or '\\', which the Win32 registry file " + targets.win32Name +
                     " carries as it is: a registry editor reads '\\' as an escape and '\"' as "
                     "the end of the value, and imports other text or none"});
        }
    }
    return findings;
}

std::string FormatFinding(std::string_view listName, const AddressList& lines,
                          const ListFinding& finding) {
    std::string out(listName);
    out += ":" + std::to_string(finding.line) + ": \"";
    if (finding.line >= 1 && finding.line <= lines.size()) {
        out += EscapeForReport(lines[finding.line - 1]);
    }
    out += "\": " + finding.what;
    return out;
}

}  // namespace vorn
