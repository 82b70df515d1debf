// ParseAddressLine against a reading of the same rules built on strtoll, and the rules'
// own consequences: what follows the fourth number and blanks before the first change
// nothing.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "generate/addressline.h"
#include "generate/listcheck.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the line as the rules say: a number after blanks, then (after blanks) any one
// character as the separator, three times more. The digits go to strtoll.
bool Reference(const std::string& line, std::array<std::int32_t, 4>& numbers) {
    numbers = {0, 0, 0, 0};
    std::size_t pos = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            while (pos < line.size() && IsBlank(line[pos])) ++pos;
            if (pos == line.size()) return false;
            ++pos;  // the separator
        }
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        std::size_t digits = pos;
        if (digits < line.size() && (line[digits] == '+' || line[digits] == '-')) ++digits;
        if (digits >= line.size() || line[digits] < '0' || line[digits] > '9') return false;
        std::size_t end = digits;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        const std::string number = line.substr(pos, end - pos);
        errno = 0;
        const long long value = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
        numbers[k] = static_cast<std::int32_t>(value);
        pos = end;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::array<std::int32_t, 4> got, want;
    const bool ok = vorn::ParseAddressLine(line, got);
    const bool refOk = Reference(line, want);
    FUZZ_CHECK(ok == refOk);
    FUZZ_CHECK(got == want);

    std::array<std::int32_t, 4> again;
    FUZZ_CHECK(vorn::ParseAddressLine(" \t" + line, again) == ok && again == got);
    if (ok) {
        FUZZ_CHECK(vorn::ParseAddressLine(line + " main office", again) && again == got);
    }

    // The list check's reading of a dotted quad: a line without a problem, whose address is
    // the four numbers read.
    std::uint32_t address = 0;
    bool leadingZero = false;
    const bool quad = vorn::ReadDottedQuad(line, address, leadingZero);
    FUZZ_CHECK(quad == vorn::FindLineProblems(line).empty());
    if (quad) {
        FUZZ_CHECK(ok);
        std::uint32_t value = 0;
        for (const std::int32_t n : got) value = value * 256 + static_cast<std::uint32_t>(n);
        FUZZ_CHECK(address == value);
        bool zero = false;
        for (std::size_t pos = 0; pos < line.size(); pos = line.find('.', pos) + 1) {
            if (line[pos] == '0' && pos + 1 < line.size() && line[pos + 1] != '.') zero = true;
            if (line.find('.', pos) == std::string::npos) break;
        }
        FUZZ_CHECK(leadingZero == zero);
    }
    return 0;
}
