// What a console is given for the program's output: the characters of its UTF-8 text and of
// the user's bytes in the ANSI code page, however the writes cut them. Run in the default
// locale (code page 1252) and in a Japanese one (932); see CMakeLists.txt.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "os/console.h"

namespace {

struct Case {
    const char* what;
    std::string bytes;
    std::wstring shown;
};

// The cases of every code page: the program's own text, UTF-8.
std::vector<Case> CommonCases() {
    return {
        {"ASCII, lines kept", "vorngen: x\n\n", L"vorngen: x\n\n"},
        {"half-width katakana and kanji",
         "vorngen: \xEF\xBE\x8C\xEF\xBD\xA7\xEF\xBD\xB2\xEF\xBE\x99"
         " nosuch.txt \xE3\x81\xAF\xE9\x96\x8B\xE3\x81\x91\xE3"
         "\x81\xBE\xE3\x81\x9B\xE3\x82\x93\n",
         L"vorngen: \uFF8C\uFF67\uFF72\uFF99 nosuch.txt \u306F\u958B\u3051\u307E\u305B\u3093\n"},
        {"a character past the BMP", "\xF0\x9F\x98\x80.", L"\U0001F600."},
        {"Japanese at the very end", "\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
    };
}

// The cases of the code page in use: names in it, alone and among the program's text.
std::vector<Case> AnsiCases() {
    switch (GetACP()) {
        case 1252:
            return {
                {"a name", "caf\xE9.txt:2: x\n", L"caf\u00E9.txt:2: x\n"},
                {"a name in a Japanese message",
                 "caf\xE9.txt: \xE3\x81\xAF\xE9\x96\x8B\xE3\x81\x91\n",
                 L"caf\u00E9.txt: \u306F\u958B\u3051\n"},
                {"bytes no UTF-8 has", "\xC0\xAF \xED\xA0\x80 \xF5\n",
                 L"\u00C0\u00AF \u00ED\u00A0\u20AC \u00F5\n"},
            };
        case 932:
            return {
                {"a name", "\x93\xFA\x96\x7B.txt:2: x\n", L"\u65E5\u672C.txt:2: x\n"},
                {"a name in a Japanese message",
                 "\x93\xFA\x96\x7B.txt: \xE3\x81\xAF\xE9\x96\x8B\xE3\x81\x91\n",
                 L"\u65E5\u672C.txt: \u306F\u958B\u3051\n"},
                // ﾌｧｲﾙ.txt: its first two bytes alone would be UTF-8.
                {"half-width katakana", "\xCC\xA7\xB2\xD9.txt\n",
                 L"\uFF8C\uFF67\uFF72\uFF99.txt\n"},
                // 表 and ソ end with 0x5C, the backslash.
                {"trail bytes that are ASCII", "C:\\\x95\x5C\\\x83\x5C\\x\n",
                 L"C:\\\u8868\\\u30BD\\x\n"},
            };
        default:
            return {};
    }
}

// The characters of the writes, the last of which ends every run.
std::wstring Shown(const std::vector<std::string>& writes) {
    std::string pending;
    std::wstring shown;
    for (const std::string& bytes : writes) shown += vorn::os::ConsoleCharacters(bytes, pending);
    EXPECT_TRUE(pending.empty());
    return shown;
}

TEST(ConsoleCharactersWin, TextAndNamesAsTheirCharacters) {
    std::vector<Case> cases = CommonCases();
    for (Case& c : AnsiCases()) cases.push_back(std::move(c));
    for (const Case& c : cases) {
        std::string pending;
        std::wstring shown = vorn::os::ConsoleCharacters(c.bytes, pending);
        // A run that the bytes end with waits for the next write.
        shown += vorn::os::ConsoleCharacters("", pending);
        shown += vorn::os::ConsoleCharacters("\n", pending);
        EXPECT_EQ(shown, c.shown + L"\n") << c.what;
        EXPECT_TRUE(pending.empty()) << c.what;
    }
}

// Cut anywhere into two writes, the bytes show as they do whole.
TEST(ConsoleCharactersWin, CutsBetweenWrites) {
    std::vector<Case> cases = CommonCases();
    for (Case& c : AnsiCases()) cases.push_back(std::move(c));
    for (const Case& c : cases) {
        const std::wstring whole = Shown({c.bytes, "\n"});
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            EXPECT_EQ(Shown({c.bytes.substr(0, cut), c.bytes.substr(cut), "\n"}), whole)
                << c.what << ", cut after " << cut << " bytes";
        }
    }
}

// A lead byte of a double-byte code page before a control character, as a name cut short
// leaves it, takes nothing of the line with it.
TEST(ConsoleCharactersWin, LeadByteBeforeNewline) {
    if (!IsDBCSLeadByte(0x93)) GTEST_SKIP() << "code page " << GetACP() << " has no lead byte 0x93";
    std::string pending;
    const std::wstring shown = vorn::os::ConsoleCharacters("a\x93\nb\n", pending);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown.substr(0, 1), L"a");
    EXPECT_EQ(shown.substr(2), L"\nb\n");
}

}  // namespace
