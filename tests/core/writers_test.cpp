// The four writers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "generate/clientfiles.h"
#include "os/bytesink.h"
#include "tests/core/addresslinecases.h"
#include "tests/support/support.h"

namespace {

using vorn::AddressList;
using vorntest::Golden;
using vorntest::Hex;
using vorntest::Lines;
using vorntest::SameBytes;
using vorntest::Unhex;

using WriterFn = void (*)(vorn::ByteSink&, const AddressList&);

std::string Write(WriterFn writer, const AddressList& lines) {
    vorn::StringSink sink;
    writer(sink, lines);
    return sink.data();
}

// ---------------------------------------------------------------------------------------
// Golden files: every writer over the two-line example, the empty list and the edge list.

struct WriterCase {
    const char* writerName;
    WriterFn writer;
    const char* suffix;  // golden file name after "<list>."
};

// Names the case in test reports.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.writerName;
}

const WriterCase kWriters[] = {
    {"Win32", vorn::WriteWin32RegFile, "win32.reg"},
    {"Win16", vorn::WriteWin16RegFile, "win16.reg"},
    {"Mac", vorn::WriteMacList, "mac.bcast"},
    {"Etc", vorn::WriteEtcList, "etc.lst"},
};

struct ListCase {
    const char* name;
    std::vector<std::string> lines;
};

// Names the case in test reports.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<ListCase> GoldenLists() {
    return {{"example", vorntest::ExampleLines()}, {"empty", {}}, {"edge", vorntest::EdgeLines()}};
}

class WriterGolden : public ::testing::TestWithParam<std::tuple<WriterCase, ListCase>> {};

TEST_P(WriterGolden, WritesTheGoldenBytes) {
    const auto& [writer, list] = GetParam();
    std::string expected = Golden(std::string(list.name) + "." + writer.suffix);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(SameBytes(expected, Write(writer.writer, Lines(list.lines))));
}

INSTANTIATE_TEST_SUITE_P(AllWriters, WriterGolden,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(GoldenLists())),
                         [](const auto& testInfo) {
                             return std::string(std::get<0>(testInfo.param).writerName) + "_" +
                                    std::get<1>(testInfo.param).name;
                         });

// The golden files' sizes, counted by hand from the formats (example.win32.reg: the
// REGEDIT4 line 10, each key line 56, the value lines 20 and 17 bytes), so that a wrong
// golden file cannot pass unseen.
TEST(WriterGoldenFiles, HaveTheStatedSizes) {
    EXPECT_EQ(Golden("example.win32.reg").size(), 159u);
    EXPECT_EQ(Golden("example.win16.reg").size(), 128u);
    EXPECT_EQ(Golden("example.mac.bcast").size(), 15u);
    EXPECT_EQ(Golden("example.etc.lst").size(), 42u);
    EXPECT_EQ(Golden("empty.win32.reg").size(), 10u);
    EXPECT_EQ(Golden("empty.win16.reg").size(), 9u);
    EXPECT_EQ(Golden("empty.mac.bcast").size(), 7u);
    EXPECT_EQ(Golden("empty.etc.lst").size(), 17u);
}

// ---------------------------------------------------------------------------------------
// The registry files: pieces the edge cases name, checked where they stand.

TEST(WriteWin32RegFile, EmptyLineAtPositionOneGivesAnEmptyValue) {
    std::string out = Write(vorn::WriteWin32RegFile, Lines({"1.1.1.1", "", "2.2.2.2"}));
    EXPECT_NE(out.find("\\BroadCast\\1]\r\n\"\"=\"\"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\\BroadCast\\2]\r\n\"\"=\"2.2.2.2\"\r\n"), std::string::npos) << out;
}

TEST(WriteWin16RegFile, EmptyLineAtPositionOneEndsInABlank) {
    std::string out = Write(vorn::WriteWin16RegFile, Lines({"1.1.1.1", "", "2.2.2.2"}));
    EXPECT_NE(out.find("\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\1 = \r\n"),
              std::string::npos);
    EXPECT_NE(out.find("BroadCast\\2 = 2.2.2.2\r\n"), std::string::npos);
}

TEST(WriteRegFiles, IndexesHaveNoLeadingZerosOrBlanks) {
    std::vector<std::string> lines(1001, "x");
    std::string w32 = Write(vorn::WriteWin32RegFile, Lines(lines));
    std::string w16 = Write(vorn::WriteWin16RegFile, Lines(lines));
    for (const char* index : {"0", "9", "10", "99", "100", "1000"}) {
        EXPECT_NE(w32.find(std::string("\\BroadCast\\") + index + "]\r\n"), std::string::npos)
            << index;
        EXPECT_NE(w16.find(std::string("\\BroadCast\\") + index + " = x\r\n"), std::string::npos)
            << index;
    }
    EXPECT_EQ(w32.find("BroadCast\\010]"), std::string::npos);
    EXPECT_EQ(w32.find("BroadCast\\1001]"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Sizes and shape over a random list: the formulas the formats give.

std::vector<std::string> RandomLines(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line;
        int n = length(rng);
        for (int k = 0; k < n; ++k) {
            char c = static_cast<char>(byte(rng));
            // A line of the list never holds a line break or a NUL.
            if (c == '\r' || c == '\n' || c == '\0') c = '.';
            line.push_back(c);
        }
        lines.push_back(line);
    }
    return lines;
}

std::size_t Digits(std::size_t i) {
    return std::to_string(i).size();
}

TEST(WriterSizes, FollowTheFormulasOverARandomList) {
    auto lines = RandomLines(1500, 20261215);
    AddressList list = Lines(lines);
    std::size_t win32 = 10, win16 = 9, etc = 15 + lines.size() + 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        win32 += 62 + Digits(i) + lines[i].size();
        win16 += 47 + Digits(i) + lines[i].size();
        etc += lines[i].size();
    }
    EXPECT_EQ(Write(vorn::WriteWin32RegFile, list).size(), win32);
    EXPECT_EQ(Write(vorn::WriteWin16RegFile, list).size(), win16);
    EXPECT_EQ(Write(vorn::WriteMacList, list).size(), 7 + 4 * lines.size());
    EXPECT_EQ(Write(vorn::WriteEtcList, list).size(), etc);
}

// The three text files of a list, composed here line by line from their formats.
struct TextFiles {
    std::string win32 = "REGEDIT4\r\n";
    std::string win16 = "REGEDIT\r\n";
    std::string etc = "255.255.255.255";
};

TextFiles TextFilesOf(const std::vector<std::string>& lines) {
    TextFiles files;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        files.win32 += "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\" +
                       std::to_string(i) + "]\r\n\"\"=\"" + lines[i] + "\"\r\n";
        files.win16 += "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\" + std::to_string(i) +
                       " = " + lines[i] + "\r\n";
        files.etc += "," + lines[i];
    }
    files.etc += "\r\n";
    return files;
}

TEST(WriterShape, EveryLineOfARandomListStandsWhereItBelongs) {
    auto lines = RandomLines(300, 7);
    AddressList list = Lines(lines);

    const std::string w32 = Write(vorn::WriteWin32RegFile, list);
    const std::string w16 = Write(vorn::WriteWin16RegFile, list);
    const std::string etc = Write(vorn::WriteEtcList, list);
    const TextFiles expect = TextFilesOf(lines);
    EXPECT_TRUE(SameBytes(expect.win32, w32));
    EXPECT_TRUE(SameBytes(expect.win16, w16));
    EXPECT_TRUE(SameBytes(expect.etc, etc));
    // One line end only, however many lines the list has.
    EXPECT_EQ(etc.find("\r\n"), etc.size() - 2);
}

// A list large enough that the writers hand their bytes on in several blocks.
TEST(WriterSizes, LargeListComesThroughWhole) {
    std::vector<std::string> lines(vorn::kMacMaxLines, "192.168.100.255");
    AddressList list = Lines(lines);
    std::string mac = Write(vorn::WriteMacList, list);
    ASSERT_EQ(mac.size(), 7 + 4 * lines.size());
    EXPECT_EQ(Hex(mac.substr(0, 6)), "ff ff ff ff ff ff");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(mac.substr(6 + 4 * i, 4), Unhex("c0 a8 64 ff")) << "entry of line " << i;
    }
    EXPECT_EQ(mac.back(), '\0');

    std::string etc = Write(vorn::WriteEtcList, list);
    EXPECT_EQ(etc.size(), 15 + lines.size() * 16 + 2);
    std::string w16 = Write(vorn::WriteWin16RegFile, list);
    EXPECT_TRUE(w16.ends_with("BroadCast\\65533 = 192.168.100.255\r\n"));
}

// A list split from a text, its breaks CR LF, lone CR and lone LF, with either table of
// line starts, gives each writer the same bytes as the same lines given one by one.
TEST(WriterSizes, ListFromTextWritesAsItsLines) {
    const std::string text = "10.0.0.1\r\n\r\n192.168.1.255\r172.16.0.255\n\n1.2.3.4\r\n\r 9.9.9.9";
    const std::vector<std::string> lines = {"10.0.0.1", "", "192.168.1.255", "172.16.0.255", "",
                                            "1.2.3.4",  "", " 9.9.9.9"};
    const AddressList given = Lines(lines);
    for (const WriterCase& w : kWriters) {
        EXPECT_TRUE(SameBytes(Write(w.writer, given), Write(w.writer, AddressList::FromText(text))))
            << w.writerName;
        EXPECT_TRUE(SameBytes(Write(w.writer, given),
                              Write(w.writer, AddressList::FromTextWithWideOffsets(text))))
            << w.writerName;
    }
}

// A line longer than a whole block, between short ones: it is given room of its own, and
// the lines after it go on in the same file.
TEST(WriterSizes, LineLongerThanABlockComesThroughWhole) {
    std::vector<std::string> lines(30000, "10.1.2.255");
    lines[15000] = std::string(std::size_t{3} << 20, '7') + ".0.0.1";
    AddressList list = Lines(lines);

    const TextFiles expect = TextFilesOf(lines);
    EXPECT_TRUE(SameBytes(expect.win32, Write(vorn::WriteWin32RegFile, list)));
    EXPECT_TRUE(SameBytes(expect.win16, Write(vorn::WriteWin16RegFile, list)));
    EXPECT_TRUE(SameBytes(expect.etc, Write(vorn::WriteEtcList, list)));

    // The long line's first number is out of range, so its entry is 0.0.0.0.
    std::string mac = Write(vorn::WriteMacList, list);
    ASSERT_EQ(mac.size(), 7 + 4 * lines.size());
    EXPECT_EQ(Hex(mac.substr(6 + 4 * 14999, 12)), "0a 01 02 ff 00 00 00 00 0a 01 02 ff");
    EXPECT_EQ(Hex(mac.substr(mac.size() - 5)), "0a 01 02 ff 00");
}

// ---------------------------------------------------------------------------------------
// The Mac list.

struct CountCase {
    std::size_t lines;
    const char* countBytes;
};

// Names the case in test reports.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.lines << " lines";
}

class MacCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(MacCount, IsNPlusOneBigEndian) {
    const CountCase& c = GetParam();
    std::string out =
        Write(vorn::WriteMacList, Lines(std::vector<std::string>(c.lines, "1.2.3.4")));
    ASSERT_EQ(out.size(), 7 + 4 * c.lines);
    EXPECT_EQ(Hex(out.substr(0, 2)), c.countBytes);
    EXPECT_EQ(Hex(out.substr(2, 4)), "ff ff ff ff");
    EXPECT_EQ(out.back(), '\0');
}

INSTANTIATE_TEST_SUITE_P(Counts, MacCount,
                         ::testing::Values(CountCase{0, "00 01"}, CountCase{1, "00 02"},
                                           CountCase{9, "00 0a"},  // the byte 0A stays 0A
                                           CountCase{12, "00 0d"}, CountCase{254, "00 ff"},
                                           CountCase{255, "01 00"}, CountCase{256, "01 01"},
                                           CountCase{65534, "ff ff"}));

using vorntest::kLineCases;
using vorntest::LineCase;

// Each line of the table through the Mac writer.
class AddressLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(AddressLine, GivesItsFourBytesInTheMacList) {
    const LineCase& c = GetParam();
    std::string out = Write(vorn::WriteMacList, Lines({c.line}));
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(Hex(out), std::string("00 02 ff ff ff ff ") + c.bytes + " 00");
}

INSTANTIATE_TEST_SUITE_P(Table, AddressLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Every line is read by itself: a list's entries are the entries of its lines alone.
TEST(WriteMacList, EachLineIsReadByItself) {
    std::vector<std::string> lines;
    for (const LineCase& c : kLineCases) lines.push_back(c.line);
    auto random = RandomLines(200, 99);
    lines.insert(lines.end(), random.begin(), random.end());
    for (const LineCase& c : kLineCases) lines.push_back(c.line);

    std::string all = Write(vorn::WriteMacList, Lines(lines));
    ASSERT_EQ(all.size(), 7 + 4 * lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string alone = Write(vorn::WriteMacList, Lines({lines[i]}));
        ASSERT_EQ(Hex(all.substr(6 + 4 * i, 4)), Hex(alone.substr(6, 4)))
            << "line " << i << ": " << Hex(lines[i]);
    }
}

TEST(WriteMacList, MalformedLineAmongWellFormedOnes) {
    std::string out =
        Write(vorn::WriteMacList, Lines({"192.168.1.255 main office", "1.2.x", "10.0.0.255"}));
    EXPECT_EQ(Hex(out), "00 04 ff ff ff ff c0 a8 01 ff 01 02 00 00 0a 00 00 ff 00");
}

// ---------------------------------------------------------------------------------------
// The comma list.

TEST(WriteEtcList, EdgeCasesOfTheFormat) {
    EXPECT_EQ(Write(vorn::WriteEtcList, Lines({"192.168.1.255", "", "10.0.0.255"})),
              "255.255.255.255,192.168.1.255,,10.0.0.255\r\n");
    std::string blanks = Write(vorn::WriteEtcList, Lines({" 192.168.1.255 "}));
    EXPECT_EQ(blanks, "255.255.255.255, 192.168.1.255 \r\n");
    EXPECT_EQ(blanks.size(), 33u);
    EXPECT_EQ(Write(vorn::WriteEtcList, Lines({""})), "255.255.255.255,\r\n");
    EXPECT_EQ(Write(vorn::WriteEtcList, Lines({"", ""})), "255.255.255.255,,\r\n");
}

}  // namespace
