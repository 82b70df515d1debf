// How the reports print the user's bytes: one line each, no character that a terminal acts
// on, and every other byte as it is; inside a report's quotes, printable ASCII only.

#include "text/escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using vorn::EscapeFor;
using vorn::EscapeText;

struct EscapeCase {
    const char* label;
    std::string text;
    std::string line;   // EscapeFor::Line, and UserLine where names are UTF-8
    std::string quote;  // EscapeFor::Quote
    // Only UTF-8 text holds the character: in the ANSI code page of Windows the bytes are
    // other characters, and UserLine prints them as they are.
    bool utf8Only = false;
};

// Names the case in test reports.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.label;
}

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, AsEachReportPrintsIt) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(EscapeText(c.text, EscapeFor::Line), c.line);
    EXPECT_EQ(EscapeText(c.text, EscapeFor::Quote), c.quote);
#ifdef _WIN32
    EXPECT_EQ(EscapeText(c.text, EscapeFor::UserLine), c.utf8Only ? c.text : c.line);
#else
    EXPECT_EQ(EscapeText(c.text, EscapeFor::UserLine), c.line);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Table, Escape,
    ::testing::Values(
        EscapeCase{"plain", "ip list 1.txt", "ip list 1.txt", "ip list 1.txt"},
        EscapeCase{"empty", "", "", ""},
        // A line end would start a line of the name's own making.
        EscapeCase{"forged_line", "x\nWin32 written  /etc/passwd (1 bytes)",
                   "x\\x0AWin32 written  /etc/passwd (1 bytes)",
                   "x\\x0AWin32 written  /etc/passwd (1 bytes)"},
        EscapeCase{"cr_lf_tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c", "a\\x0D\\x0Ab\\tc"},
        EscapeCase{"c0_and_del", std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F",
                   "\\x00\\x01\\x1F\\x7F"},
        EscapeCase{"escape_sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07",
                   "\\x1B[2J\\x1B]0;title\\x07"},
        // A backslash and a quote are the name's own, as in a Windows path; inside quotes
        // they are escaped.
        EscapeCase{"backslash_and_quote", "C:\\ip\\\"a\".reg", "C:\\ip\\\"a\".reg",
                   "C:\\\\ip\\\\\\\"a\\\".reg"},
        EscapeCase{"text_that_reads_as_an_escape", "\\x0A", "\\x0A", "\\\\x0A"},
        // The C1 controls in UTF-8: U+0080, NEL U+0085, CSI U+009B, U+009F.
        EscapeCase{"c1_controls",
                   "a\xC2\x80\xC2\x85\xC2\x9B"
                   "2J\xC2\x9F",
                   "a\\xC2\\x80\\xC2\\x85\\xC2\\x9B2J\\xC2\\x9F",
                   "a\\xC2\\x80\\xC2\\x85\\xC2\\x9B2J\\xC2\\x9F", true},
        // The bidirectional formatting characters reorder what a terminal shows: LRE U+202A,
        // RLO U+202E, LRI U+2066, PDI U+2069.
        EscapeCase{"bidi_embedding_and_override", "\xE2\x80\xAAx\xE2\x80\xAEgpj.exe",
                   "\\xE2\\x80\\xAAx\\xE2\\x80\\xAEgpj.exe",
                   "\\xE2\\x80\\xAAx\\xE2\\x80\\xAEgpj.exe", true},
        EscapeCase{"bidi_isolates", "\xE2\x81\xA6x\xE2\x81\xA9", "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9",
                   "\\xE2\\x81\\xA6x\\xE2\\x81\\xA9", true},
        // Their neighbours are text: U+00A0, U+2029, U+202F, U+2065, U+206A.
        EscapeCase{"neighbours", "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                   "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                   "\\xC2\\xA0\\xE2\\x80\\xA9\\xE2\\x80\\xAF\\xE2\\x81\\xA5\\xE2\\x81\\xAA"},
        EscapeCase{"japanese", "東京ﾘｽﾄ.txt", "東京ﾘｽﾄ.txt",
                   "\\xE6\\x9D\\xB1\\xE4\\xBA\\xAC\\xEF\\xBE\\x98\\xEF\\xBD\\xBD\\xEF\\xBE\\x84"
                   ".txt"},
        // Bytes that are not UTF-8 are another code page's, which a UTF-8 terminal shows as
        // characters it cannot read and never acts on: a Shift-JIS character whose second
        // byte is '\', lone bytes 0x85 and 0x9B, a sequence cut short, an overlong one.
        EscapeCase{"not_utf8", "\x95\x5c.lst \x85\x9B \xE2\x80 \xC0\x9B \xFF",
                   "\x95\x5c.lst \x85\x9B \xE2\x80 \xC0\x9B \xFF",
                   "\\x95\\\\.lst \\x85\\x9B \\xE2\\x80 \\xC0\\x9B \\xFF"},
        EscapeCase{"cut_before_a_control", "\xE2\x80\n", "\xE2\x80\\x0A", "\\xE2\\x80\\x0A"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace
