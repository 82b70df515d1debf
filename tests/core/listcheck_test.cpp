// Checking an address list: what a line that is no dotted quad is told, repeats, the Mac
// list's count, and the quoting of the Win32 registry file.

#include "generate/listcheck.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "generate/writers.h"
#include "tests/support/support.h"

namespace {

using vorn::CheckTargets;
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
        LineCase{"256.300.1.1000",
                 "the first number, 256, is above 255; the second number, "
                 "300, is above 255; the fourth number, 1000, is above 255"},
        LineCase{"1.2.\x93\x8c.4", "a byte that is not ASCII '\\x93' in the third number"},
        LineCase{"a\"b\\c", "a letter 'a' in the first number"}));

TEST(EscapeForReport, ShowsPrintableAsciiAndEscapesTheRest) {
    EXPECT_EQ(vorn::EscapeForReport("10.0.0.255 "), "10.0.0.255 ");
    EXPECT_EQ(vorn::EscapeForReport("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(vorn::EscapeForReport(std::string("\t\x01\x7f\x93\x8c\0", 6)),
              "\\t\\x01\\x7F\\x93\\x8C\\x00");
}

std::vector<std::string> Report(const vorn::AddressList& lines, const CheckTargets& targets) {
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
    EXPECT_EQ(Report(Lines(kDayList), CheckTargets{}),
              (std::vector<std::string>{
                  "list.txt:2: \"192.168.l.255\": a letter 'l' in the third number",
                  "list.txt:3: \"192.168.1.256\": the fourth number, 256, is above 255",
                  "list.txt:4: \"10.0.0.255 \": a blank after the address",
                  "list.txt:5: \"\": an empty line",
                  "list.txt:6: \"192.168.1.255\": repeats line 1",
                  "list.txt:8: \"\": an empty line",
                  "list.txt:8: \"\": repeats line 5",
                  "list.txt:9: \"192.168.001.255\": the same address as line 1",
                  "list.txt:10: \"a\\\"b\\\\c\": a letter 'a' in the first number",
              }));
}

TEST(CheckAddressList, NamesTheMacBytesAndTheWin32FileWhenTheyAreEnabled) {
    const CheckTargets targets{true, "ipmsg32.reg", true};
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
                  "list.txt:10: \"a\\\"b\\\\c\": a letter 'a' in the first number; the Mac list "
                  "carries 0.0.0.0 (00 00 00 00)",
                  "list.txt:10: \"a\\\"b\\\\c\": holds '\"' or '\\', which the Win32 registry "
                  "file ipmsg32.reg carries as it is: a registry editor reads '\\' as an escape "
                  "and '\"' as the end of the value, and imports other text or none",
              }));
}

TEST(CheckAddressList, CleanListHasNoFinding) {
    const CheckTargets all{true, "ipmsg32.reg", true};
    EXPECT_TRUE(vorn::CheckAddressList(Lines(std::vector<std::string>{}), all).empty());
    EXPECT_TRUE(vorn::CheckAddressList(Lines(vorntest::ExampleLines()), all).empty());
    EXPECT_TRUE(vorn::CheckAddressList(Lines({"0.0.0.0", "255.255.255.255", "192.168.10.255"}), all)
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
    const CheckTargets mac{false, "", true};
    EXPECT_TRUE(vorn::CheckAddressList(Distinct(vorn::kMacMaxLines), mac).empty());

    const vorn::AddressList over = Distinct(vorn::kMacMaxLines + 3);
    const auto findings = vorn::CheckAddressList(over, mac);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(vorn::FormatFinding("l", over, findings[0]),
              "l:65535: \"10.0.255.254\": the list has 65537 lines, and the Mac list counts at "
              "most 65534: a run does not write it");
    EXPECT_TRUE(vorn::CheckAddressList(over, CheckTargets{}).empty());  // the Mac list is off
}

}  // namespace
