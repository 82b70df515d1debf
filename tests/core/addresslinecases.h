#pragma once

// The address lines that the tests of their reading and of the Mac writer share.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace vorntest {

// Lines as ParseAddressLine reads them, and the four bytes that the Mac list carries for
// each.
struct LineCase {
    const char* label;
    std::string line;
    bool wellFormed;
    std::array<std::int32_t, 4> numbers;
    const char* bytes;  // the four bytes of its Mac entry
};

// Names the case in test reports.
inline void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.label;
}

inline const LineCase kLineCases[] = {
    {"plain", "192.168.1.255", true, {192, 168, 1, 255}, "c0 a8 01 ff"},
    {"blanks_around_everything", " 192 . 168 . 1 . 255 ", true, {192, 168, 1, 255}, "c0 a8 01 ff"},
    {"all_six_blanks",
     "\t\v\f\r\n 192\t.\v168\f.\r1\n. 255",
     true,
     {192, 168, 1, 255},
     "c0 a8 01 ff"},
    {"commas", "192,168,1,255", true, {192, 168, 1, 255}, "c0 a8 01 ff"},
    {"hyphens", "192-168-1-255", true, {192, 168, 1, 255}, "c0 a8 01 ff"},
    {"leading_zeros", "192.168.001.255", true, {192, 168, 1, 255}, "c0 a8 01 ff"},
    {"words_after", "192.168.1.255 main office", true, {192, 168, 1, 255}, "c0 a8 01 ff"},
    {"fifth_number_ignored", "1.2.3.4.5", true, {1, 2, 3, 4}, "01 02 03 04"},
    {"octal_looking", "192.168.010.255", true, {192, 168, 10, 255}, "c0 a8 0a ff"},
    {"many_leading_zeros", "000000000000192.1.1.1", true, {192, 1, 1, 1}, "c0 01 01 01"},
    {"out_of_byte_range", "256.300.-1.1000", true, {256, 300, -1, 1000}, "00 2c ff e8"},
    {"example_line", "172.16.255.255", true, {172, 16, 255, 255}, "ac 10 ff ff"},
    {"signs", "+1.-2.+3.-4", true, {1, -2, 3, -4}, "01 fe 03 fc"},
    {"int32_max", "2147483647.1.1.1", true, {2147483647, 1, 1, 1}, "ff 01 01 01"},
    {"int32_min", "-2147483648.1.1.1", true, {-2147483648, 1, 1, 1}, "00 01 01 01"},
    {"hex_looking", "0x10.1.1.1", true, {0, 10, 1, 1}, "00 0a 01 01"},  // "x" is a separator
    {"digit_as_separator", "192 168 1 255", false, {192, 68, 255, 0}, "c0 44 ff 00"},
    {"blank_separated_single_digits", "1 2 3 4", false, {1, 3, 0, 0}, "01 03 00 00"},
    {"separator_is_any_character", "1a2b3c4", true, {1, 2, 3, 4}, "01 02 03 04"},
    {"empty", "", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"blanks_only", " \t ", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"three_numbers", "1.2.3", false, {1, 2, 3, 0}, "01 02 03 00"},
    {"ends_after_separator", "1.2.3.", false, {1, 2, 3, 0}, "01 02 03 00"},
    {"letter_where_number_due", "1.2.x.4", false, {1, 2, 0, 0}, "01 02 00 00"},
    {"two_separators", "1..2.3", false, {1, 0, 0, 0}, "01 00 00 00"},
    {"words", "a.b.c.d", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"sign_without_digits", "1.2.3.+", false, {1, 2, 3, 0}, "01 02 03 00"},
    {"blank_after_sign", "- 1.2.3.4", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"int32_max_plus_one", "2147483648.1.1.1", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"int32_min_minus_one", "1.-2147483649.1.1", false, {1, 0, 0, 0}, "01 00 00 00"},
    {"beyond_32_bits", "4294967296.1.1.1", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"last_out_of_range", "1.2.3.99999999999999999999", false, {1, 2, 3, 0}, "01 02 03 00"},
    {"shift_jis_text", "\x93\x8c\x8b\x9e", false, {0, 0, 0, 0}, "00 00 00 00"},
    {"non_ascii_separator",
     "1\x81\x45"
     "2.3.4",
     false,
     {1, 0, 0, 0},
     "01 00 00 00"},
};

}  // namespace vorntest
