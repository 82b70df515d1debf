// The problems of a line that is no dotted quad, as one reading finds them: their kinds
// and details, and the Japanese words the windows show for them beside the English of the
// reports.

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "generate/listcheck.h"

namespace {

using Kind = vorn::LineProblem::Kind;

struct JapaneseCase {
    std::string line;
    std::vector<Kind> kinds;
    std::string japanese;  // empty for a dotted quad
};

// Names the case in test reports.
void PrintTo(const JapaneseCase& c, std::ostream* os) {
    *os << '"' << vorn::EscapeForReport(c.line) << '"';
}

class LineInJapanese : public ::testing::TestWithParam<JapaneseCase> {};

TEST_P(LineInJapanese, IsDescribed) {
    const JapaneseCase& c = GetParam();
    std::vector<Kind> kinds;
    for (const vorn::LineProblem& problem : vorn::FindLineProblems(c.line)) {
        kinds.push_back(problem.kind);
    }
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(vorn::DescribeMalformedLineJapanese(c.line), c.japanese);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineInJapanese,
    ::testing::Values(
        JapaneseCase{"192.168.1.255", {}, ""}, JapaneseCase{"0.0.0.0", {}, ""},
        JapaneseCase{"192.168.010.255", {}, ""},
        JapaneseCase{"192.168.1.256", {Kind::AboveRange}, "4 番目の数 256 が 255 を超えています"},
        JapaneseCase{"1.1.1." + std::string(80, '9'),
                     {Kind::AboveRange},
                     "4 番目の数 " + std::string(80, '9') + " が 255 を超えています"},
        JapaneseCase{"1.1.1." + std::string(81, '9'),
                     {Kind::AboveRange},
                     "4 番目の数（81 桁）が 255 を超えています"},
        JapaneseCase{"192.168.l.255", {Kind::Stray}, "3 番目の数に英字「l」があります"},
        JapaneseCase{"192.168.1.25x", {Kind::Stray}, "4 番目の数に英字「x」があります"},
        JapaneseCase{
            "1.2.\x93\x8c.4", {Kind::Stray}, "3 番目の数に非 ASCII のバイト「\\x93」があります"},
        JapaneseCase{"1.2.#.4", {Kind::Stray}, "3 番目の数に「#」があります"},
        JapaneseCase{"1. 2.3.4", {Kind::Stray}, "2 番目の数に空白があります"},
        JapaneseCase{
            "192,168,1,255", {Kind::NoDot}, "1 番目の数の後、ドットの位置に「,」があります"},
        JapaneseCase{
            "192 168 1 255", {Kind::NoDot}, "1 番目の数の後、ドットの位置に空白があります"},
        JapaneseCase{"-1.2.3.4", {Kind::Sign}, "1 番目の数の前に符号「-」があります"},
        JapaneseCase{"10.0.0.255 ", {Kind::BlankAfter}, "アドレスの後に空白があります"},
        JapaneseCase{" 300.0.0.1 ",
                     {Kind::BlankBefore, Kind::BlankAfter, Kind::AboveRange},
                     "アドレスの前に空白があります。アドレスの後に空白があります。"
                     "1 番目の数 300 が 255 を超えています"},
        JapaneseCase{"", {Kind::EmptyLine}, "空の行です"},
        JapaneseCase{" \t ", {Kind::OnlyBlanks}, "空白だけの行です"},
        JapaneseCase{"192.168.1", {Kind::PartMissing}, "数が 3 つしかありません（4 つ必要です）"},
        JapaneseCase{"192.168..255", {Kind::NumberMissing}, "3 番目の数がありません"},
        JapaneseCase{"1.2.3.4.5", {Kind::MoreThanFour}, "数が 4 つより多くあります"},
        JapaneseCase{"10.1.2.3 main office",
                     {Kind::MoreAfter},
                     "4 番目の数の後に「 main office」が続いています"},
        JapaneseCase{"\xEF\xBB\xBF"
                     "10.0.0.255",
                     {Kind::ByteOrderMark},
                     "アドレスの前に UTF-8 のバイト順マーク (EF BB BF) があります"},
        JapaneseCase{"\xEF\xBB\xBF",
                     {Kind::ByteOrderMarkOnly},
                     "UTF-8 のバイト順マーク (EF BB BF) だけで、アドレスがありません"},
        JapaneseCase{"\xEF\xBB\xBF ",
                     {Kind::ByteOrderMark, Kind::OnlyBlanks},
                     "アドレスの前に UTF-8 のバイト順マーク (EF BB BF) があります。"
                     "空白だけの行です"}));

// The details the words are made of.
TEST(FindLineProblems, GivesWhichNumberTheValueAndTheCharacter) {
    const auto above = vorn::FindLineProblems("256.300.1.1000");
    ASSERT_EQ(above.size(), 3u);
    EXPECT_EQ(above[0].number, 0);
    EXPECT_EQ(above[0].text, "256");
    EXPECT_EQ(above[1].number, 1);
    EXPECT_EQ(above[1].text, "300");
    EXPECT_EQ(above[2].number, 3);
    EXPECT_EQ(above[2].text, "1000");

    const auto letter = vorn::FindLineProblems("192.168.l.255");
    ASSERT_EQ(letter.size(), 1u);
    EXPECT_EQ(letter[0].number, 2);
    EXPECT_EQ(letter[0].character, 'l');

    const auto part = vorn::FindLineProblems("192");
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].count, 1);

    const auto rest = vorn::FindLineProblems("10.1.2.3 main office");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].text, " main office");
}

// The two languages tell the same problems: over lines made of the characters that
// matter, a line is described in English exactly when it is in Japanese, with one
// sentence for each problem.
TEST(FindLineProblems, EnglishAndJapaneseTellTheSameProblems) {
    const std::string alphabet = std::string("0123456789....  \t-+lx,#\x93") + "\xEF\xBB\xBF";
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const std::size_t length = random() % 18;
        for (std::size_t k = 0; k < length; ++k) line += alphabet[random() % alphabet.size()];
        if (random() % 8 == 0) line = "\xEF\xBB\xBF" + line;

        const auto problems = vorn::FindLineProblems(line);
        const std::string english = vorn::DescribeMalformedLine(line);
        const std::string japanese = vorn::DescribeMalformedLineJapanese(line);
        ASSERT_EQ(english.empty(), problems.empty()) << vorn::EscapeForReport(line);
        ASSERT_EQ(japanese.empty(), problems.empty()) << vorn::EscapeForReport(line);
        if (problems.empty()) continue;
        std::size_t sentences = 1, parts = 1;
        for (std::size_t at = japanese.find("。"); at != std::string::npos;
             at = japanese.find("。", at + 1)) {
            ++sentences;
        }
        for (std::size_t at = english.find("; "); at != std::string::npos;
             at = english.find("; ", at + 1)) {
            ++parts;
        }
        EXPECT_EQ(sentences, problems.size()) << vorn::EscapeForReport(line);
        EXPECT_EQ(parts, problems.size()) << vorn::EscapeForReport(line);
    }
}

}  // namespace
