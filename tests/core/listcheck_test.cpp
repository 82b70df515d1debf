// Checking an address list: what a line that is no dotted quad is told, repeats, the Mac
// list's count, and the quoting of the Win32 registry file.

#include "generate/listcheck.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "generate/clientfiles.h"
#include "tests/support/support.h"

namespace {

using vorntest::Lines;

struct LineCase {
    std::string line;
    std::string what;  // empty for a dotted quad
};

// Names the case in test reports.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << '"' << vorn::EscapeForReport(c.line) << '"';
}

class MalformedLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MalformedLine, IsDescribed) {
    EXPECT_EQ(vorn::DescribeMalformedLine(GetParam().line), GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedLine,
    ::testing::Values(
        // Dotted quads.
        LineCase{"192.168.1.255", ""}, LineCase{"0.0.0.0", ""}, LineCase{"255.255.255.255", ""},
        LineCase{"10.0.0.255", ""},
        // A leading zero leaves the number decimal, as the Mac list reads it.
        LineCase{"192.168.010.255", ""},
        // The typing errors of a real day.
        LineCase{"192.168.l.255", "a letter 'l' in the third number"},
        LineCase{"192.168.1.256", "the fourth number, 256, is above 255"},
        LineCase{"10.0.0.255 ", "a blank after the address"},
        LineCase{"\t10.0.0.255", "a blank before the address"},
        LineCase{" 300.0.0.1 ",
                 "a blank before the address; a blank after the address; the "
                 "first number, 300, is above 255"},
        LineCase{"", "an empty line"}, LineCase{" \t ", "only blanks"},
        LineCase{"192.168.1", "a part missing: three numbers, four expected"},
        LineCase{"192", "a part missing: one number, four expected"},
        LineCase{"192.168..255", "the third number is missing"},
        LineCase{"192.168.1.", "the fourth number is missing"},
        LineCase{".1.2.3", "the first number is missing"},
        LineCase{"1.2.3.4.5", "more than four numbers"},
        LineCase{"10.1.2.3 main office", "more after the fourth number: \" main office\""},
        LineCase{"192.168.1.25x", "a letter 'x' in the fourth number"},
        LineCase{"192,168,1,255", "',' after the first number, where a dot belongs"},
        LineCase{"192 168 1 255", "a blank after the first number, where a dot belongs"},
        LineCase{"-1.2.3.4", "a sign '-' before the first number"},
        LineCase{"1.+2.3.4", "a sign '+' before the second number"},
        LineCase{"4294967296.1.1.1", "the first number, 4294967296, is above 255"},
        // A number is named whole up to the length of a quote, and by its length beyond.
        LineCase{"1.1.1." + std::string(80, '9'),
                 "the fourth number, " + std::string(80, '9') + ", is above 255"},
        LineCase{"1.1.1." + std::string(81, '9'), "the fourth number, of 81 digits, is above 255"},
        LineCase{"256.300.1.1000",
                 "the first number, 256, is above 255; the second number, "
                 "300, is above 255; the fourth number, 1000, is above 255"},
        LineCase{"1.2.\x93\x8c.4", "a byte that is not ASCII '\\x93' in the third number"},
        LineCase{"a\"b\\c", "a letter 'a' in the first number"},
        // What an editor saving UTF-8 "with signature" puts before the first line.
        LineCase{"\xEF\xBB\xBF"
                 "10.0.0.255",
                 "a UTF-8 byte order mark (EF BB BF) before the address"},
        LineCase{"\xEF\xBB\xBF", "a UTF-8 byte order mark (EF BB BF) and no address"},
        LineCase{"\xEF\xBB\xBF ",
                 "a UTF-8 byte order mark (EF BB BF) before the address; only blanks"},
        LineCase{"\xEF\xBB"
                 "10.0.0.255",
                 "a byte that is not ASCII '\\xEF' in the first number"}));

TEST(EscapeForReport, ShowsPrintableAsciiAndEscapesTheRest) {
    EXPECT_EQ(vorn::EscapeForReport("10.0.0.255 "), "10.0.0.255 ");
    EXPECT_EQ(vorn::EscapeForReport("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(vorn::EscapeForReport(std::string("\t\x01\x7f\x93\x8c\0", 6)),
              "\\t\\x01\\x7F\\x93\\x8C\\x00");
}

// The Win32 file (by its name) and the Mac list on or off, the others off.
vorn::EnabledFiles Enabled(bool win32, const std::string& win32Name, bool mac) {
    vorn::EnabledFiles files;
    vorn::At(files, vorn::ClientFile::Win32) = {win32, win32Name};
    vorn::At(files, vorn::ClientFile::Mac) = {mac, {}};
    return files;
}

std::vector<std::string> Report(const vorn::AddressList& lines, const vorn::EnabledFiles& targets) {
    std::vector<std::string> out;
    for (const auto& finding : vorn::CheckAddressList(lines, targets)) {
        out.push_back(vorn::FormatFinding("list.txt", lines, finding));
    }
    return out;
}

const std::vector<std::string> kDayList = {
    "192.168.1.255",
    "192.168.l.255",
    "192.168.1.256",
    "10.0.0.255 ",
    "",
    "192.168.1.255",
    "10.0.0.255",
    "",
    "192.168.001.255",
    "a\"b\\c",
    "172.16.255.255",
};

TEST(CheckAddressList, ReportsEveryFindingWithItsLineAndText) {
    EXPECT_EQ(Report(Lines(kDayList), vorn::EnabledFiles{}),
              (std::vector<std::string>{
                  "list.txt:2: \"192.168.l.255\": a letter 'l' in the third number",
                  "list.txt:3: \"192.168.1.256\": the fourth number, 256, is above 255",
                  "list.txt:4: \"10.0.0.255 \": a blank after the address",
                  "list.txt:5: \"\": an empty line",
                  "list.txt:6: \"192.168.1.255\": repeats line 1",
                  "list.txt:8: \"\": an empty line",
                  "list.txt:8: \"\": repeats line 5",
                  "list.txt:9: \"192.168.001.255\": the same address as line 1",
                  "list.txt:9: \"192.168.001.255\": the third number, 001, has a leading zero, "
                  "which some programs read as an octal number",
                  "list.txt:10: \"a\\\"b\\\\c\": a letter 'a' in the first number",
              }));
}

// What a person mistakes rather than mistypes: numbers a reader may take as octal, an
// address of no host, the entry the files hold anyway.
TEST(CheckAddressList, NamesWhatAPersonMistakes) {
    EXPECT_EQ(Report(Lines({"10.0.0.255", "010.000.1.09", "0.0.0.0", "255.255.255.255", "0.0.0.255",
                            "10.0.0.255"}),
                     vorn::EnabledFiles{}),
              (std::vector<std::string>{
                  "list.txt:2: \"010.000.1.09\": the first number, 010, has a leading zero, "
                  "which some programs read as an octal number; the second number, 000, has a "
                  "leading zero, which some programs read as an octal number; the fourth "
                  "number, 09, has a leading zero, which some programs read as an octal number",
                  "list.txt:3: \"0.0.0.0\": 0.0.0.0 names no host and no network to send to",
                  "list.txt:4: \"255.255.255.255\": 255.255.255.255 is the first entry of the "
                  "Mac list and of the comma list already",
                  "list.txt:6: \"10.0.0.255\": repeats line 1",
              }));
}

TEST(CheckAddressList, NamesTheMacBytesAndTheWin32FileWhenTheyAreEnabled) {
    const vorn::EnabledFiles targets = Enabled(true, "ipmsg32.reg", true);
    EXPECT_EQ(Report(Lines(kDayList), targets),
              (std::vector<std::string>{
                  "list.txt:2: \"192.168.l.255\": a letter 'l' in the third number; the Mac list "
                  "carries 192.168.0.0 (C0 A8 00 00)",
                  "list.txt:3: \"192.168.1.256\": the fourth number, 256, is above 255; the Mac "
                  "list carries 192.168.1.0 (C0 A8 01 00)",
                  "list.txt:4: \"10.0.0.255 \": a blank after the address; the Mac list carries "
                  "10.0.0.255 (0A 00 00 FF)",
                  "list.txt:5: \"\": an empty line; the Mac list carries 0.0.0.0 (00 00 00 00)",
                  "list.txt:6: \"192.168.1.255\": repeats line 1",
                  "list.txt:8: \"\": an empty line; the Mac list carries 0.0.0.0 (00 00 00 00)",
                  "list.txt:8: \"\": repeats line 5",
                  "list.txt:9: \"192.168.001.255\": the same address as line 1",
                  "list.txt:9: \"192.168.001.255\": the third number, 001, has a leading zero, "
                  "which some programs read as an octal number",
                  "list.txt:10: \"a\\\"b\\\\c\": a letter 'a' in the first number; the Mac list "
                  "carries 0.0.0.0 (00 00 00 00)",
                  "list.txt:10: \"a\\\"b\\\\c\": holds '\"' or '\\', which the Win32 registry "
                  "file ipmsg32.reg carries as it is: a registry editor reads '\\' as an escape "
                  "and '\"' as the end of the value, and imports other text or none",
              }));
}

// The list's name and the Win32 file's are the user's bytes: a report prints them on its one
// line, with what would break it or reorder it escaped.
TEST(FormatFinding, PrintsTheNamesOnTheReportsLine) {
    const vorn::AddressList lines = Lines({"a\"b", "1.2.3.4"});
    const auto findings =
        vorn::CheckAddressList(lines, Enabled(true, "w\n32\xE2\x80\xAE.reg", false));
    ASSERT_EQ(findings.size(), 2u);
    for (const auto& finding : findings) {
        const std::string report = vorn::FormatFinding("l\nl:9", lines, finding);
        EXPECT_EQ(report.find('\n'), std::string::npos) << report;
        EXPECT_EQ(report.rfind("l\\x0Al:9:1: \"a\\\"b\": ", 0), 0u) << report;
    }
#ifdef _WIN32
    // A name in the ANSI code page holds no bidirectional formatting character: the bytes
    // after the line end are the code page's own characters.
    const std::string shown = "w\\x0A32";
#else
    const std::string shown = "w\\x0A32\\xE2\\x80\\xAE.reg carries as it is";
#endif
    EXPECT_NE(vorn::FormatFinding("l", lines, findings[1])
                  .find(", which the Win32 registry file " + shown),
              std::string::npos);
}

TEST(CheckAddressList, CleanListHasNoFinding) {
    const vorn::EnabledFiles all = Enabled(true, "ipmsg32.reg", true);
    EXPECT_TRUE(vorn::CheckAddressList(Lines(vorntest::ExampleLines()), all).empty());
    EXPECT_TRUE(vorn::CheckAddressList(Lines({"0.0.0.1", "255.255.255.254", "192.168.10.255"}), all)
                    .empty());
}

// Distinct dotted quads, `n` of them.
vorn::AddressList Distinct(std::size_t n) {
    std::vector<std::string> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        lines.push_back("10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) +
                        "." + std::to_string(i & 255));
    }
    return Lines(lines);
}

TEST(CheckAddressList, MoreLinesThanTheMacListCountsIsOneFindingAtTheFirstLinePast) {
    const vorn::EnabledFiles mac = Enabled(false, "", true);
    EXPECT_TRUE(vorn::CheckAddressList(Distinct(vorn::kMacMaxLines), mac).empty());

    const vorn::AddressList over = Distinct(vorn::kMacMaxLines + 3);
    const auto findings = vorn::CheckAddressList(over, mac);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(vorn::FormatFinding("l", over, findings[0]),
              "l:65535: \"10.0.255.254\": the list has 65537 lines, and the Mac list counts at "
              "most 65534: a run does not write it");
    EXPECT_TRUE(vorn::CheckAddressList(over, vorn::EnabledFiles{}).empty());  // the Mac list is off
}

// A list without a single dotted quad writes files without an address: that is a finding
// about the whole list, after those of its lines.
TEST(CheckAddressList, AListWithoutAnAddressIsAFinding) {
    const std::string kNone =
        "l: the list holds no address, and a run writes every file without one";
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> report;
    };
    for (const Case& c : {
             Case{{}, {kNone}},
             Case{{"", " \t"}, {"l:1: \"\": an empty line", "l:2: \" \\t\": only blanks", kNone}},
             Case{{"10.0.0.255 ", "10.0.0.255x"},
                  {"l:1: \"10.0.0.255 \": a blank after the address",
                   "l:2: \"10.0.0.255x\": a letter 'x' in the fourth number", kNone}},
             Case{{"", "10.0.0.255"}, {"l:1: \"\": an empty line"}},
         }) {
        const vorn::AddressList lines = Lines(c.lines);
        std::vector<std::string> report;
        for (const auto& finding : vorn::CheckAddressList(lines, vorn::EnabledFiles{})) {
            report.push_back(vorn::FormatFinding("l", lines, finding));
        }
        EXPECT_EQ(report, c.report);
    }
}

// Where the reading met a NUL, the finding stands on the NUL's line, after the others of
// that line, and says how much of the file is left out.
TEST(CheckAddressList, ANulIsAFindingOnItsLine) {
    struct Case {
        vorn::ListCut cut;
        std::string report;
    };
    const vorn::AddressList lines = Lines({"10.0.0.255", "10.0"});
    for (const Case& c : {
             Case{{true, 2, 5000, true},
                  "l:2: \"10.0\": a NUL byte: the list ends here; 5000 bytes after it are ignored"},
             Case{{true, 2, 1, true},
                  "l:2: \"10.0\": a NUL byte: the list ends here; 1 byte after it is ignored"},
             Case{{true, 3, 0, true},
                  "l:3: \"\": a NUL byte: the list ends here; no byte follows it"},
             Case{{true, 3, 65535, false},
                  "l:3: \"\": a NUL byte: the list ends here; at least 65535 bytes after it are "
                  "ignored"},
             Case{{true, 3, 0, false},
                  "l:3: \"\": a NUL byte: the list ends here; whatever follows it is ignored"},
         }) {
        const auto findings = vorn::CheckAddressList(lines, vorn::EnabledFiles{}, c.cut);
        ASSERT_EQ(findings.size(), 2u);
        EXPECT_EQ(findings[0].kind, vorn::ListFinding::Kind::Malformed);
        EXPECT_EQ(vorn::FormatFinding("l", lines, findings[1]), c.report);
    }
}

// A report quotes the first 80 bytes of a long line and says how long it is; so does the
// text after a fourth number. A number longer than that is told by its count of digits.
TEST(FormatFinding, QuotesTheStartOfALongLine) {
    const std::string tail(1000, 'x');
    const std::string digits(200, '9');
    const vorn::AddressList lines = Lines({"10.0.0.255 " + tail, digits + ".1.1.1", "1.1.1.1"});
    const auto findings = vorn::CheckAddressList(lines, vorn::EnabledFiles{});
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(vorn::FormatFinding("l", lines, findings[0]),
              "l:1: \"10.0.0.255 " + std::string(69, 'x') +
                  "...\" (line of 1011 bytes): more after the fourth number: \" " +
                  std::string(79, 'x') + "...\"");
    EXPECT_EQ(vorn::FormatFinding("l", lines, findings[1]),
              "l:2: \"" + std::string(80, '9') +
                  "...\" (line of 206 bytes): the first number, of 200 digits, is above 255");

    // At 80 bytes, or 80 bytes that escape to more, the line is quoted whole.
    const std::string eighty = "1.1.1.1." + std::string(72, '\x01');
    const vorn::AddressList whole = Lines({eighty, "1.1.1.1"});
    EXPECT_EQ(
        vorn::FormatFinding("l", whole, vorn::CheckAddressList(whole, vorn::EnabledFiles{})[0])
            .substr(0, 6 + 8 + 4 * 72 + 3),
        "l:1: \"1.1.1.1." + vorn::EscapeForReport(std::string(72, '\x01')) + "\": ");
}

// The repeats, compared with a plain reading of their rule on lists with many of them:
// a line with the text of an earlier one repeats the first such line; another line with
// the address of an earlier one names the first line with that address.
TEST(CheckAddressList, RepeatsAgreeWithTheirRule) {
    std::mt19937 random(7);
    for (const std::size_t n : {1u, 2u, 50u, 5000u}) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned v = random() % 40;
            switch (random() % 4) {
                case 0:
                    lines.push_back("10.0.0." + std::to_string(v));
                    break;
                case 1:
                    lines.push_back("10.0.0.00" + std::to_string(v % 10));
                    break;
                case 2:
                    lines.push_back("x" + std::to_string(v));
                    break;
                default:
                    lines.push_back(std::string(v % 3, ' '));
                    break;
            }
        }
        std::vector<std::string> expected;
        std::map<std::string, std::size_t> firstText;
        std::map<std::uint32_t, std::size_t> firstAddress;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& line = lines[i];
            const bool quad = vorn::DescribeMalformedLine(line).empty();
            const auto [text, newText] = firstText.try_emplace(line, i + 1);
            std::uint32_t value = 0;
            if (quad) value = static_cast<std::uint32_t>(std::stoul(line.substr(7)));
            if (!newText) {
                expected.push_back(std::to_string(i + 1) + ": repeats line " +
                                   std::to_string(text->second));
            } else if (quad) {
                const auto [address, newAddress] = firstAddress.try_emplace(value, i + 1);
                if (!newAddress) {
                    expected.push_back(std::to_string(i + 1) + ": the same address as line " +
                                       std::to_string(address->second));
                }
            }
        }
        std::vector<std::string> repeats;
        for (const auto& f : vorn::CheckAddressList(Lines(lines), vorn::EnabledFiles{})) {
            if (f.kind == vorn::ListFinding::Kind::Duplicate) {
                repeats.push_back(std::to_string(f.line) + ": " + f.what);
            }
        }
        EXPECT_EQ(repeats, expected) << n << " lines";
    }
}

// The search for repeats within a small budget, which takes the list in passes over ranges
// of the lines' hashes and in windows of lines, finds what it finds in one table: every
// finding, whole, the same.
TEST(CheckAddressList, FindsTheSameInPassesAsInOneTable) {
    std::mt19937 random(11);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 2000; ++i) {
        const unsigned v = random() % 400;
        switch (random() % 5) {
            case 0:
                lines.push_back("10.0." + std::to_string(v / 256) + "." + std::to_string(v % 256));
                break;
            case 1:
                lines.push_back("10.0.0" + std::to_string(v / 256) + ".0" + std::to_string(v % 10));
                break;
            case 2:
                lines.push_back("x\"" + std::to_string(v));
                break;
            case 3:
                lines.push_back(std::to_string(v % 300) + ".1.2.3");
                break;
            default:
                lines.push_back(std::string(v % 3, ' '));
                break;
        }
    }
    const vorn::AddressList list = Lines(lines);
    const vorn::EnabledFiles files = Enabled(true, "w.reg", true);
    const std::vector<vorn::ListFinding> whole = vorn::CheckAddressList(list, files);
    std::size_t repeats = 0;
    for (const auto& f : whole) repeats += f.kind == vorn::ListFinding::Kind::Duplicate;
    ASSERT_GT(repeats, 500u);
    // The least table and room for repeats there is (a dozen entries, eight repeats), and
    // room for about a hundred entries and forty repeats, then for four times as many.
    for (const std::size_t budget : {0u, 2000u, 8000u}) {
        const std::vector<vorn::ListFinding> found =
            vorn::CheckAddressList(list, files, {}, budget);
        ASSERT_EQ(found.size(), whole.size()) << budget << " bytes";
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(found[i].line, whole[i].line) << budget << " bytes, finding " << i;
            EXPECT_EQ(found[i].kind, whole[i].kind) << budget << " bytes, finding " << i;
            EXPECT_EQ(found[i].what, whole[i].what) << budget << " bytes, finding " << i;
        }
    }
}

// The reading of a dotted quad agrees with FindLineProblems, and gives its address.
TEST(ReadDottedQuad, AgreesWithTheProblemsOfTheLine) {
    struct Case {
        std::string line;
        bool quad;
        std::uint32_t address;
        bool leadingZero;
    };
    const Case cases[] = {
        {"192.168.1.255", true, 0xc0a801ffu, false},
        {"0.0.0.0", true, 0, false},
        {"255.255.255.255", true, 0xffffffffu, false},
        {"192.168.001.255", true, 0xc0a801ffu, true},
        {"00000000000000000000000000001.0.0.0", true, 0x01000000u, true},
        {"1.2.3.256", false, 0, false},
        {"1.2.3.99999999999999999999", false, 0, false},
        {"1.2.3", false, 0, false},
        {"1.2.3.4.", false, 0, false},
        {"1.2.3.4 ", false, 0, false},
        {" 1.2.3.4", false, 0, false},
        {"\xEF\xBB\xBF"
         "1.2.3.4",
         false, 0, false},
        {"1..3.4", false, 0, false},
        {"+1.2.3.4", false, 0, false},
        {"", false, 0, false},
    };
    for (const Case& c : cases) {
        std::uint32_t address = 7;
        bool leadingZero = false;
        EXPECT_EQ(vorn::ReadDottedQuad(c.line, address, leadingZero), c.quad) << c.line;
        EXPECT_EQ(vorn::FindLineProblems(c.line).empty(), c.quad) << c.line;
        if (c.quad) {
            EXPECT_EQ(address, c.address) << c.line;
            EXPECT_EQ(leadingZero, c.leadingZero) << c.line;
        }
    }
}

}  // namespace
