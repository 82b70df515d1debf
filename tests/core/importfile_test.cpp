// Reading back the list of a client file: every file the writers make from a list of
// dotted quads gives that list back; registry files as people and registry editors write
// them; real exports of Wine's registry editor; damaged files and files of no kind.

#include "generate/importfile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "generate/clientfiles.h"
#include "os/bytesink.h"
#include "tests/support/support.h"

namespace {

using vorntest::Golden;
using vorntest::Lines;

using WriterFn = void (*)(vorn::ByteSink&, const vorn::AddressList&);

// A writer of a client format paired with the kind that the import must name for its output. The
// round trip runs all of these over the same list, so a writer added to the table is checked
// against all the cases at once.
struct Writer {
    const char* name;
    // Also compared with WriteMacList in the round trip, where it decides which form of the list
    // is expected back.
    WriterFn write;
    const char* kind;  // what the import names the file
};

const Writer kWriters[] = {
    {"Win32", vorn::WriteWin32RegFile, "Win32 registry file"},
    {"Win16", vorn::WriteWin16RegFile, "Win16 registry file"},
    {"Mac", vorn::WriteMacList, "Mac list"},
    {"Etc", vorn::WriteEtcList, "comma list"},
};

// Imports bytes that must be accepted and returns the addresses as text, a CR LF after each, so
// that a test can compare one string. A refusal is a failure here but does not stop the test: the
// comparison in the caller still runs on whatever the list then holds. The kind is copied out only
// when the caller passes a place for it.
std::string Import(std::string_view bytes, std::string* kind = nullptr) {
    vorn::ImportedList list;
    std::string why;
    // The import's own message goes into the failure report, so a refused file tells its reason.
    EXPECT_TRUE(vorn::ImportClientFile(bytes, list, why)) << why;
    if (kind) *kind = vorn::ImportedKindName(list);
    return vorn::JoinListLines(list.addresses);
}

// The dotted quads of the Mac list's bytes: leading zeros dropped.
std::string Canonical(const std::string& quad) {
    std::string out;
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        std::size_t dot = quad.find('.', start);
        // std::stoi reads base 10, so "010" gives 10 and not the octal 8. For the last field dot
        // is npos, and substr cuts the overlong count down to the end of the string.
        out += std::to_string(std::stoi(quad.substr(start, dot - start)));
        if (k < 3) out += '.';
        // After the last field npos + 1 wraps to 0, which does no harm because the loop ends
        // there.
        start = dot + 1;
    }
    return out;
}

struct RoundTripCase {
    const char* label;
    // The list as it is handed to the writers. Quads may have leading zeros: the text formats must
    // keep them, the Mac list drops them.
    std::vector<std::string> lines;
};

// Names the case in test reports.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

// Makes n quads with fields from 0 to 255. With leadingZeros, about one field in four gets zeros
// in front.
std::vector<std::string> RandomQuads(std::size_t n, bool leadingZeros) {
    // The fixed seed makes a failure repeat on the next run. The standard fixes the output of
    // mt19937, and taking remainders instead of using a distribution class keeps the lists the
    // same across standard libraries.
    std::mt19937 random(20261216);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i) {
        std::string line;
        for (int k = 0; k < 4; ++k) {
            const unsigned value = random() % 256;
            if (k > 0) line += '.';
            // A value below 10 gets two zeros and a larger one gets one: 7 becomes 007, 42 becomes
            // 042 and 200 becomes 0200, which has four digits. Without leadingZeros the second
            // number is not drawn, so the two modes give different lists from the same seed.
            if (leadingZeros && random() % 4 == 0) line += value < 10 ? "00" : "0";
            line += std::to_string(value);
        }
        lines.push_back(line);
    }
    return lines;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes the list with each writer, reads the bytes back and expects the same lines in the same
// order, plus the right kind.
TEST_P(RoundTrip, EveryWrittenFileGivesTheListBack) {
    const std::vector<std::string>& lines = GetParam().lines;
    // Two expected texts: the registry files and the comma list hold the quads as text and give
    // them back unchanged, while the Mac list holds four bytes per address, in which leading zeros
    // cannot survive.
    std::string listFile, macList;
    for (const std::string& line : lines) {
        listFile += line + "\r\n";
        macList += Canonical(line) + "\r\n";
    }
    for (const Writer& writer : kWriters) {
        // Adds the writer's name to failure messages, since the test name tells only the case.
        SCOPED_TRACE(writer.name);
        // A new sink for each writer, so that one file is not appended to another.
        vorn::StringSink sink;
        writer.write(sink, Lines(lines));
        std::string kind;
        EXPECT_TRUE(vorntest::SameBytes(writer.write == vorn::WriteMacList ? macList : listFile,
                                        Import(sink.data(), &kind)));
        // Import filled kind in the statement above, so this check has to follow it.
        EXPECT_EQ(kind, writer.kind);
    }
}

// The cases cover no lines at all, duplicates that must not be merged, and the longest list that
// the Mac writer is given. The labels become parts of test names, so they must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(RoundTripCase{"empty", {}},
                      RoundTripCase{"example", vorntest::ExampleLines()},
                      RoundTripCase{"repeats", {"10.0.0.255", "10.0.0.255", "0.0.0.0"}},
                      RoundTripCase{"leading_zeros", {"192.168.010.255", "001.002.003.004"}},
                      RoundTripCase{"random_1000", RandomQuads(1000, true)},
                      RoundTripCase{"mac_maximum", RandomQuads(vorn::kMacMaxLines, false)}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Files written by the registry editor of Wine (regedit /e), in UTF-16LE with a byte-order
// mark: the keys of a Win32 file of twelve lines imported with regedit /s, in the editor's
// order 0, 1, 10, 11, 2, ...; and keys made with reg add, with other values, an expandable
// string, a subkey, escapes and Japanese text.
TEST(ImportRegistryExport, ReadsWhatTheRegistryEditorExported) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "192.168." + std::to_string(i) + ".255\r\n";
    std::string kind;
    EXPECT_EQ(Import(Golden("regedit5.twelve.reg"), &kind), twelve);
    EXPECT_EQ(kind, "registry editor export");

#ifndef _WIN32  // UTF-8 here; the system's code page on Windows (tests/windows)
    EXPECT_EQ(Import(Golden("regedit5.mixed.reg")),
              "192.168.1.255\r\n10.0.0.255\r\n\xE6\x9D\xB1\xE4\xBA\xAC\xE6\x94\xAF\xE7\xA4\xBE\r\n"
              "a\"b\\c\r\n");
#endif
}

// UTF-16LE with its byte-order mark, as the registry editor writes.
std::string Utf16(std::u16string_view text) {
    // The mark is U+FEFF with its low byte first. The string goes on to hold zero bytes, so its
    // size counts and not a terminator.
    std::string out = "\xFF\xFE";
    // Code units are copied without a check for pairs, so a lone surrogate such as D800 gets into
    // the file as 00 D8. The refusal table depends on this.
    for (char16_t c : text) {
        // Low byte first: the character 1, 0x31, becomes 31 00.
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

struct TextCase {
    const char* label;
    // A std::string and not a C string, because UTF-16 files hold zero bytes that would end a C
    // string early.
    std::string file;
    std::string list;  // what it gives
};

// Names the case in test reports.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.label;
}

// Serves the table below. The plain tests of the same name do not use this class and run as
// ImportText, while the table's run as Table/ImportText; a test filter has to name both.
class ImportText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ImportText, GivesTheListInIndexOrder) {
    EXPECT_EQ(Import(GetParam().file), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImportText,
    ::testing::Values(
        TextCase{"hand_written_regedit4",
                 "REGEDIT4\n\n; the office's list\n"
                 "[HKCU\\software\\hstools\\ipmsg\\broadcast\\2]\n@=\"10.0.2.255\"\n\n"
                 "[hkey_current_user\\Software\\HSTools\\IPMsg\\BroadCast\\0]\n"
                 "  \"\" = \"10.0.0.255\"  \n"
                 "\"Note\"=hex:00,01,\\\n  02,03\n"
                 "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast]\n@=\"not one\"\n"
                 "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1\\Sub]\n@=\"no\"\n"
                 "[HKEY_CURRENT_USER\\Software\\Other\\BroadCast\\1]\n@=\"no\"\n"
                 "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\x]\n@=\"no\"\n"
                 "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1]\n"
                 "@=\"a\\\\b\\\"c\"\n",
                 "10.0.0.255\r\na\\b\"c\r\n10.0.2.255\r\n"},
        TextCase{"crlf_and_a_later_value_wins",
                 "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
                 "\"\"=\"1.1.1.1\"\r\n[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]"
                 "\r\n@=\"2.2.2.2\"\r\n",
                 "2.2.2.2\r\n"},
        TextCase{"win16_as_people_write_it",
                 "REGEDIT\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\1=10.0.1.255\n\n"
                 "hkey_classes_root\\hstools\\ipmsg\\broadcast\\0 = 10.0.0.255\n"
                 "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\Other = x\n",
                 "10.0.0.255\r\n10.0.1.255\r\n"},
        TextCase{"comma_list_with_lf_or_none", "255.255.255.255,10.0.0.255,,10.0.1.255\n",
                 "10.0.0.255\r\n\r\n10.0.1.255\r\n"},
        TextCase{"comma_list_without_line_end", "255.255.255.255,1.2.3.4", "1.2.3.4\r\n"},
        TextCase{"export_in_utf16_with_hex2",
                 Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                       u"[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
                       u"@=hex(2):31,00,2e,00,32,00,2e,00,\\\r\n  33,00,2e,00,34,00,00,00\r\n"),
                 "1.2.3.4\r\n"},
        TextCase{"regedit4_in_utf8_with_bom",
                 "\xEF\xBB\xBFREGEDIT4\r\n[HKCU\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
                 "@=\"1.2.3.4\"\r\n",
                 "1.2.3.4\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Missing indexes do not refuse the file. With keys 0 and 3 the list closes up, so b becomes the
// second address, and the note tells the user that its place has changed.
TEST(ImportText, AGapInTheIndexesIsANote) {
    vorn::ImportedList list;
    std::string why;
    // Fatal, unlike EXPECT_TRUE: after a refusal the checks of list and notes would only add
    // noise.
    ASSERT_TRUE(
        vorn::ImportClientFile("REGEDIT\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\0 = "
                               "a\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\3 = b\r\n",
                               list, why))
        << why;
    EXPECT_EQ(list.addresses, (std::vector<std::string>{"a", "b"}));
    // The whole vector is compared, so a second note would fail too.
    EXPECT_EQ(list.notes, std::vector<std::string>{
                              "no key BroadCast\\1 to 2: BroadCast\\3 follows in its place"});
}

// A file of an empty list, as the writers write it, is read, with a note.
TEST(ImportText, AFileOfAnEmptyListGivesANote) {
    // One stored file for each of the four formats. A fatal failure leaves the whole test, so the
    // names after a refused file are not tried.
    for (const char* name :
         {"empty.win32.reg", "empty.win16.reg", "empty.mac.bcast", "empty.etc.lst"}) {
        SCOPED_TRACE(name);
        vorn::ImportedList list;
        std::string why;
        ASSERT_TRUE(vorn::ImportClientFile(Golden(name), list, why)) << why;
        EXPECT_TRUE(list.addresses.empty());
        EXPECT_EQ(list.notes,
                  std::vector<std::string>{"the file holds no address: the list is empty"});
    }
}

struct BadCase {
    const char* label;
    // May hold zero bytes, as the Mac lists and UTF-16 files do, which is why it is a std::string.
    std::string file;
    // Compared in full, so a change to the wording of a message must be made here as well.
    std::string why;  // the message
};

// Names the case in test reports.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.label;
}

class ImportRefused : public ::testing::TestWithParam<BadCase> {};

// Checks three things of a refusal: the import returns false, it gives the exact message, and it
// leaves no addresses in the list.
TEST_P(ImportRefused, SaysWhatWasExpected) {
    vorn::ImportedList list;
    // Filled beforehand to show that a refusal clears the caller's list and does not leave old
    // addresses that could pass for the file's.
    list.addresses = {"left over"};
    std::string why;
    EXPECT_FALSE(vorn::ImportClientFile(GetParam().file, list, why));
    EXPECT_EQ(why, GetParam().why);
    EXPECT_TRUE(list.addresses.empty());
}

// Expected where the first bytes match none of the formats: an empty file, a bare list of
// addresses, or an unknown header such as REGEDIT5.
const std::string kNoKind =
    "not a client file: expected a registry file for the Win32 client (REGEDIT4, or a registry "
    "editor's export), a REGEDIT file for the Win16 client, a Mac list (a count, then FF FF FF "
    "FF) or a comma list (255.255.255.255,...)";
const std::string kKey0 = "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n";

// A Win32 file whose second key is `key`, on line 4.
std::string SecondKey(const std::string& key) {
    return "REGEDIT4\r\n" + kKey0 + "@=\"1.1.1.1\"\r\n" + key + "\r\n@=\"2.2.2.2\"\r\n";
}
// Expected when the file is a proper registry file but none of its keys counts: another path,
// another root such as HKEY_LOCAL_MACHINE, or only keys marked for deletion.
const std::string kNoWin32Key =
    "no key [HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\<n>]: the file's keys "
    "hold no address";

// A Mac list takes 2 bytes for the count, 4 per entry and 1 end mark: 2 entries make 11 bytes and
// 3 make 15, and the file must have exactly that size. Line numbers start at 1 with the header. A
// missing default value is reported at its key's line, a bad one at the value's line. The index
// 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits and pass for a valid key, so it has to
// be refused by its size.
INSTANTIATE_TEST_SUITE_P(
    Table, ImportRefused,
    ::testing::Values(
        BadCase{"empty_file", "", kNoKind},
        BadCase{"address_list", "192.168.1.255\r\n10.0.0.255\r\n", kNoKind},
        BadCase{"other_text", "REGEDIT5\r\n", kNoKind},
        BadCase{"mac_count_too_small",
                vorntest::Unhex("00 02 FF FF FF FF C0 A8 01 FF 0A 00 00 FF 00"),
                "Mac list: the count says 2 entries, that is 11 bytes, but the file has 15 bytes"},
        BadCase{"mac_cut_short", vorntest::Unhex("00 03 FF FF FF FF C0 A8 01 FF 0A 00"),
                "Mac list: the count says 3 entries, that is 15 bytes, but the file has 12 bytes"},
        BadCase{"mac_count_zero", vorntest::Unhex("00 00 FF FF FF FF 00"),
                "Mac list: the count is 0, but it counts the entry 255.255.255.255 too"},
        BadCase{"mac_no_end_mark", vorntest::Unhex("00 01 FF FF FF FF 01"),
                "Mac list: the last byte is not the end mark 00"},
        BadCase{"comma_list_of_two_lines", "255.255.255.255,1.2.3.4\r\n255.255.255.255\r\n",
                "comma list: more than one line, but the list is one line"},
        BadCase{"key_without_value", "REGEDIT4\r\n" + kKey0 + "\"Other\"=\"x\"\r\n",
                "line 2: the key BroadCast\\0 has no default value"},
        BadCase{"default_not_a_string", "REGEDIT4\r\n" + kKey0 + "@=dword:00000001\r\n",
                "line 3: the default value of BroadCast\\0 is not a string"},
        BadCase{"unescaped_quote", "REGEDIT4\r\n" + kKey0 + "\"\"=\"a\"b\\c\"\r\n",
                "line 3: more after the value's closing '\"'"},
        BadCase{"unknown_escape", "REGEDIT4\r\n" + kKey0 + "@=\"a\\b\"\r\n",
                "line 3: a backslash that escapes neither '\\' nor '\"'"},
        BadCase{"unclosed_string", "REGEDIT4\r\n" + kKey0 + "@=\"1.2.3.4\r\n",
                "line 3: a quoted string without its closing '\"'"},
        BadCase{"unclosed_key", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\r\n",
                "line 2: a key name without its closing ']'"},
        BadCase{"value_before_key", "REGEDIT4\r\n@=\"1.2.3.4\"\r\n" + kKey0,
                "line 2: a value before the first key"},
        BadCase{"garbage_line", "REGEDIT4\r\n" + kKey0 + "@=\"1.2.3.4\"\r\nhello\r\n",
                "line 4: expected a key in brackets, a value or a comment"},
        BadCase{"hex_cut_short", "REGEDIT4\r\n" + kKey0 + "@=hex(1):31,\\\r\n",
                "line 3: hex data that ends early"},
        BadCase{"win16_garbage", "REGEDIT\r\nHSTools\\IPMsg = 1\r\n",
                "line 2: expected HKEY_CLASSES_ROOT\\<key> = <value>"},
        BadCase{"utf16_odd_size", Utf16(u"Windows Registry Editor Version 5.00\r\n") + "x",
                "UTF-16 text of an odd number of bytes: the file is cut short"},
        BadCase{"utf16_not_an_export", Utf16(u"192.168.1.255\r\n"),
                "a UTF-16 file that is not a registry editor's export"},
#ifndef _WIN32
        BadCase{"utf16_lone_surrogate",
                Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                      u"[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
                      u"@=\"1.2.3.4\xD800\"\r\n"),
                "line 4: the value of BroadCast\\0 holds a character that cannot be represented "
                "in UTF-8"},
#endif
        // A numbered key that no client reads would lose its address without a word.
        BadCase{"key_with_a_blank_after_its_number",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1 ]"),
                "line 4: the key \"BroadCast\\1 \": a blank before or after its number"},
        // Named as the file writes them, the brackets' place told.
        BadCase{"key_in_nested_brackets",
                SecondKey("[[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1]]"),
                "line 4: the key \"[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1]\": "
                "brackets inside its path"},
        BadCase{"key_number_in_brackets",
                SecondKey("[HKCU\\Software\\HSTools\\IPMsg\\BroadCast\\[1]]"),
                "line 4: the key \"BroadCast\\[1]\": brackets inside its name"},
        BadCase{"bracket_in_a_parent_key",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IP[Msg]\\BroadCast\\1]"),
                "line 4: the key \"HKEY_CURRENT_USER\\Software\\HSTools\\IP[Msg]\\BroadCast\\1\": "
                "brackets inside its path"},
        BadCase{"key_number_with_a_minus",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\-1]"),
                "line 4: the key \"BroadCast\\-1\": a sign before its number"},
        BadCase{"key_number_with_a_plus",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\+2]"),
                "line 4: the key \"BroadCast\\+2\": a sign before its number"},
        BadCase{"win16_key_number_with_a_minus",
                "REGEDIT\r\nhkey_classes_root\\hstools\\ipmsg\\broadcast\\-0 = 1.2.3.4\r\n",
                "line 2: the key \"broadcast\\-0\": a sign before its number"},
        BadCase{"key_number_too_large",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\4294967297]"),
                "line 4: the key \"BroadCast\\4294967297\": its number is too large to be a line "
                "number"},
        BadCase{"key_number_with_a_leading_zero",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\01]"),
                "line 4: the key \"BroadCast\\01\": its number has a leading zero"},
        BadCase{"key_number_not_whole",
                SecondKey("[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1.5]"),
                "line 4: the key \"BroadCast\\1.5\": its number is not a whole number"},
        BadCase{"win16_key_with_a_blank_before_its_number",
                "REGEDIT\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\ 0 = 1.2.3.4\r\n",
                "line 2: the key \"BroadCast\\ 0\": a blank before or after its number"},
        // Keys, and none of them BroadCast's: the export of some other key.
        BadCase{"keys_of_another_key",
                "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Other\\0]\r\n@=\"1.2.3.4\"\r\n",
                kNoWin32Key},
        BadCase{"keys_to_delete_only", "REGEDIT4\r\n[-" + kKey0.substr(1), kNoWin32Key},
        BadCase{"export_of_another_key",
                Utf16(u"Windows Registry Editor Version 5.00\r\n\r\n"
                      u"[HKEY_LOCAL_MACHINE\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
                      u"@=\"1.2.3.4\"\r\n"),
                kNoWin32Key},
        BadCase{"win16_keys_of_another_key",
                "REGEDIT\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\Other = x\r\n",
                "no line HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\<n> = <address>: the "
                "file's keys hold no address"},
        BadCase{"utf8_bom_and_no_header",
                "\xEF\xBB\xBF"
                "255.255.255.255\r\n",
                "a UTF-8 file that is not a registry file"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace
