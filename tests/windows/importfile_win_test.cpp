// Reading back a registry editor's export on Windows: its UTF-16 text comes out in the
// system's ANSI code page, and a character that the code page cannot represent is an error
// that names its line. Run in the default locale and again in a Japanese one (code page
// 932); see CMakeLists.txt.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "generate/importfile.h"
#include "tests/support/support.h"

namespace {

using vorntest::Golden;

// An export of Wine's registry editor (regedit /e) whose third key holds 東京支社.
TEST(ImportRegistryExportWin, TextComesOutInTheAnsiCodePage) {
    const std::string bytes = Golden("regedit5.mixed.reg");
    ASSERT_FALSE(bytes.empty());
    vorn::ImportedList list;
    std::string why;
    const bool ok = vorn::ImportClientFile(bytes, list, why);
    switch (GetACP()) {
        case 932:
            ASSERT_TRUE(ok) << why;
            EXPECT_EQ(list.addresses,
                      (std::vector<std::string>{"192.168.1.255", "10.0.0.255",
                                                "\x93\x8c\x8b\x9e\x8e\x78\x8e\xd0", "a\"b\\c"}));
            break;
        case 1252:
            EXPECT_FALSE(ok);
            EXPECT_EQ(why,
                      "line 17: the value of BroadCast\\2 holds a character that cannot be "
                      "represented in the system's ANSI code page");
            EXPECT_TRUE(list.addresses.empty());
            break;
        default:
            GTEST_SKIP() << "code page " << GetACP();
    }
}

TEST(ImportRegistryExportWin, AsciiAndLoneSurrogates) {
    auto utf16 = [](std::u16string_view text) {
        std::string out = "\xFF\xFE";
        for (char16_t c : text) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    };
    const std::u16string head =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n";
    vorn::ImportedList list;
    std::string why;
    ASSERT_TRUE(vorn::ImportClientFile(utf16(head + u"@=\"10.0.0.255\"\r\n"), list, why)) << why;
    EXPECT_EQ(list.addresses, std::vector<std::string>{"10.0.0.255"});

    EXPECT_FALSE(vorn::ImportClientFile(utf16(head + u"@=\"1\xDC00\"\r\n"), list, why));
    EXPECT_EQ(why.substr(0, 8), "line 4: ");
}

}  // namespace
