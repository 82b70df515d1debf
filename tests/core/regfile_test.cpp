// The store file's REGEDIT4 text: writing every value type, reading it back, and refusing
// what is not such a file.

#include "registry/regfile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "tests/support/support.h"

namespace {

using namespace std::string_literals;

using vorn::RegFile;
using vorn::RegType;
using vorn::RegValue;

constexpr const char* kKey = "Software\\Mirtland\\Vorn";

RegValue Raw(std::uint32_t type, std::string data) {
    RegValue v;
    v.type = type;
    v.data = std::move(data);
    return v;
}

RegValue Raw(RegType type, std::string data) {
    return Raw(static_cast<std::uint32_t>(type), data);
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

RegFile OneValue(const std::string& name, const RegValue& value) {
    RegFile file;
    file.AddKey(kKey).Set(name, value);
    return file;
}

// ---------------------------------------------------------------------------------------
// Every value type: its line in the file, and the same value read back.

struct ValueCase {
    const char* label;
    std::string name;
    RegValue value;
    std::string line;  // as written, without the line end
};

// Names the case in test reports.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.label;
}

std::vector<ValueCase> ValueCases() {
    return {
        {"sz", "FileName_Read", RegValue::String("iplist.txt"), "\"FileName_Read\"=\"iplist.txt\""},
        {"sz_escapes", "V", RegValue::String("a\\b\"c"), "\"V\"=\"a\\\\b\\\"c\""},
        {"sz_empty_text", "V", RegValue::String(""), "\"V\"=\"\""},
        {"sz_non_ascii", "V", RegValue::String("\x93\x8c\\x.txt"), "\"V\"=\"\x93\x8c\\\\x.txt\""},
        {"sz_crlf", "V", RegValue::String("a\r\nb"), "\"V\"=hex(1):61,0d,0a,62,00"},
        {"sz_lone_lf", "V", RegValue::String("\n"), "\"V\"=hex(1):0a,00"},
        {"sz_without_nul", "V", Raw(RegType::Sz, "abc"), "\"V\"=hex(1):61,62,63"},
        {"sz_inner_nul", "V", Raw(RegType::Sz, "a\0b\0"s), "\"V\"=hex(1):61,00,62,00"},
        {"sz_no_data", "V", Raw(RegType::Sz, ""), "\"V\"=hex(1):"},
        {"dword", "ReadFile", RegValue::Dword(10), "\"ReadFile\"=dword:0000000a"},
        {"dword_zero", "V", RegValue::Dword(0), "\"V\"=dword:00000000"},
        {"dword_max", "V", RegValue::Dword(0xffffffffu), "\"V\"=dword:ffffffff"},
        {"dword_little_endian", "V", RegValue::Dword(0x12345678u), "\"V\"=dword:12345678"},
        {"dword_two_bytes", "V", Raw(RegType::Dword, "\x07\x00"s), "\"V\"=hex(4):07,00"},
        {"dword_five_bytes", "V", Raw(RegType::Dword, "\x01\x02\x03\x04\x05"),
         "\"V\"=hex(4):01,02,03,04,05"},
        {"dword_no_data", "V", Raw(RegType::Dword, ""), "\"V\"=hex(4):"},
        {"expand_sz", "V", RegValue::String("%HOME%\\x", RegType::ExpandSz),
         "\"V\"=hex(2):25,48,4f,4d,45,25,5c,78,00"},
        {"binary", "V", Raw(RegType::Binary, "\x01\x02\xff"), "\"V\"=hex:01,02,ff"},
        {"binary_empty", "V", Raw(RegType::Binary, ""), "\"V\"=hex:"},
        {"multi_sz", "V", Raw(RegType::MultiSz, "a\0\0"s), "\"V\"=hex(7):61,00,00"},
        {"qword", "V", Raw(RegType::Qword, "\x01\0\0\0\0\0\0\x80"s),
         "\"V\"=hex(b):01,00,00,00,00,00,00,80"},
        {"none", "V", Raw(RegType::None, "\x05"), "\"V\"=hex(0):05"},
        {"unknown_type", "V", Raw(0x12345678u, "\x01"), "\"V\"=hex(12345678):01"},
        {"name_escapes", "a\"b\\c", RegValue::String("x"), "\"a\\\"b\\\\c\"=\"x\""},
        {"default_value", "", RegValue::String("x"), "@=\"x\""},
    };
}

class RegFileValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RegFileValue, IsWrittenAsItsLine) {
    const ValueCase& c = GetParam();
    std::string text = vorn::SerializeRegFile(OneValue(c.name, c.value));
    EXPECT_EQ(text, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n" + c.line +
                        "\r\n\r\n");
}

TEST_P(RegFileValue, IsReadBackUnchanged) {
    const ValueCase& c = GetParam();
    RegFile parsed;
    std::string why;
    ASSERT_TRUE(vorn::ParseRegFile(vorn::SerializeRegFile(OneValue(c.name, c.value)), parsed, &why))
        << why;
    ASSERT_EQ(parsed.keys.size(), 1u);
    EXPECT_EQ(parsed.keys[0].path, kKey);
    const RegValue* found = parsed.keys[0].Find(c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, c.value.type);
    EXPECT_EQ(vorntest::Hex(found->data, 1000), vorntest::Hex(c.value.data, 1000));
}

INSTANTIATE_TEST_SUITE_P(Table, RegFileValue, ::testing::ValuesIn(ValueCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(RegFile, LongHexListsAreWrappedWithContinuations) {
    std::string data;
    for (int i = 0; i < 700; ++i) data.push_back(static_cast<char>(i * 37));
    RegFile file = OneValue("FileName_Somewhere_Long", Raw(RegType::Binary, data));
    file.AddKey(kKey).Set("Expand", RegValue::String(std::string(200, 'x'), RegType::ExpandSz));
    std::string text = vorn::SerializeRegFile(file);

    auto lines = SplitCrLf(text);
    int continued = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << "line " << i << ": " << lines[i];
        if (lines[i].ends_with("\\")) {
            ++continued;
            EXPECT_TRUE(lines[i].ends_with(",\\")) << lines[i];
            ASSERT_LT(i + 1, lines.size());
            EXPECT_TRUE(lines[i + 1].starts_with("  ")) << lines[i + 1];
        }
    }
    EXPECT_GT(continued, 30);

    RegFile parsed;
    std::string why;
    ASSERT_TRUE(vorn::ParseRegFile(text, parsed, &why)) << why;
    ASSERT_NE(parsed.FindKey(kKey), nullptr);
    EXPECT_EQ(*parsed.FindKey(kKey)->Find("FileName_Somewhere_Long"), Raw(RegType::Binary, data));
    EXPECT_EQ(*parsed.FindKey(kKey)->Find("Expand"),
              RegValue::String(std::string(200, 'x'), RegType::ExpandSz));
}

TEST(RegFile, SeveralKeysKeepTheirOrderAndValues) {
    RegFile file;
    file.AddKey("Software\\Other").Set("x", RegValue::Dword(3));
    file.AddKey(kKey).Set("ReadFile", RegValue::Dword(1));
    file.AddKey(kKey).Set("FileName_Read", RegValue::String("a b.txt"));
    file.AddKey("");  // the hive's root
    std::string text = vorn::SerializeRegFile(file);
    EXPECT_EQ(text,
              "REGEDIT4\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"x\"=dword:00000003\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n\"ReadFile\"=dword:00000001\r\n"
              "\"FileName_Read\"=\"a b.txt\"\r\n\r\n"
              "[HKEY_CURRENT_USER]\r\n\r\n");
    RegFile parsed;
    ASSERT_TRUE(vorn::ParseRegFile(text, parsed));
    EXPECT_EQ(vorn::SerializeRegFile(parsed), text);
}

// ---------------------------------------------------------------------------------------
// Reading: what a person or another tool may write, and what is refused.

TEST(RegFile, ReadsLfAndCrLfAlike) {
    const std::string lf =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\n"
        "\"ReadFile\"=dword:00000001\n\"FileName_Read\"=\"C:\\\\list.txt\"\n"
        "\"Bin\"=hex:01,02,\\\n  03,04\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    for (const std::string& text : {lf, crlf}) {
        RegFile parsed;
        std::string why;
        ASSERT_TRUE(vorn::ParseRegFile(text, parsed, &why)) << why;
        const vorn::RegFileKey* key = parsed.FindKey(kKey);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(*key->Find("ReadFile"), RegValue::Dword(1));
        EXPECT_EQ(*key->Find("FileName_Read"), RegValue::String("C:\\list.txt"));
        EXPECT_EQ(*key->Find("Bin"), Raw(RegType::Binary, "\x01\x02\x03\x04"));
    }
}

TEST(RegFile, ReadsWhatAPersonMightWrite) {
    const std::string text =
        "\r\n  REGEDIT4  \r\n"
        "; the settings of Vorn\r\n"
        "[hkey_current_user\\SOFTWARE\\mirtland\\VORN]\r\n"
        "  \"ReadFile\" = DWORD:0000000A  \r\n"
        "\"FileName_Read\"=HEX(2):25,00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"
        "\"readfile\"=dword:7\r\n";
    RegFile parsed;
    std::string why;
    ASSERT_TRUE(vorn::ParseRegFile(text, parsed, &why)) << why;
    // Key names differing in case are one key; value names too.
    ASSERT_EQ(parsed.keys.size(), 1u);
    const vorn::RegFileKey* key = parsed.FindKey("software\\MIRTLAND\\vorn");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values.size(), 2u);
    EXPECT_EQ(*key->Find("READFILE"), RegValue::Dword(7));
    EXPECT_EQ(*key->Find("FileName_Read"), Raw(RegType::ExpandSz, "%\0"s));
    EXPECT_TRUE(parsed.KeyExists("SOFTWARE"));
    EXPECT_TRUE(parsed.KeyExists("Software\\Mirtland"));
    EXPECT_FALSE(parsed.KeyExists("Software\\Mirt"));
    EXPECT_FALSE(parsed.KeyExists("Software\\Mirtland\\Vorn\\Sub"));
}

struct RejectCase {
    const char* label;
    std::string text;
};

// Names the case in test reports.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.label;
}

const RejectCase kRejected[] = {
    {"empty", ""},
    {"blank_lines_only", "\r\n\r\n"},
    {"garbage", "hello world\r\n"},
    {"other_header", "REGEDIT5\r\n"},
    {"regedit5_header", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"},
    {"win16_file", "REGEDIT\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\0 = 1.2.3.4\r\n"},
    {"key_deletion", "REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"},
    {"value_deletion", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"ReadFile\"=-\r\n"},
    {"other_hive", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Mirtland\\Vorn]\r\n"},
    {"classes_root", "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\HSTools]\r\n"},
    {"hive_name_prefix", "REGEDIT4\r\n[HKEY_CURRENT_USERS\\A]\r\n"},
    {"unclosed_key", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\r\n"},
    {"empty_brackets", "REGEDIT4\r\n[]\r\n"},
    {"double_backslash", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\\\\B]\r\n"},
    {"trailing_backslash", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A\\]\r\n"},
    {"value_outside_key", "REGEDIT4\r\n\"ReadFile\"=dword:00000001\r\n"},
    {"unquoted_name", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\nReadFile=dword:00000001\r\n"},
    {"no_equals", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"ReadFile\" dword:00000001\r\n"},
    {"unterminated_string", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=\"abc\r\n"},
    {"bad_escape", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=\"a\\qb\"\r\n"},
    {"text_after_string", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=\"a\"b\r\n"},
    {"dword_nine_digits", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=dword:000000001\r\n"},
    {"dword_not_hex", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=dword:0000000g\r\n"},
    {"dword_empty", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=dword:\r\n"},
    {"hex_one_digit", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=hex:1,02\r\n"},
    {"hex_trailing_comma", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=hex:01,\r\n"},
    {"hex_type_not_hex", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=hex(z):01\r\n"},
    {"hex_type_empty", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=hex():01\r\n"},
    {"hex_type_too_big", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=hex(100000000):01\r\n"},
    {"continuation_at_end", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=hex:01,\\\r\n"},
    {"unknown_data", "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=str(2):\"x\"\r\n"},
    {"nul_bytes", "REGEDIT4\r\n\0\0\0\0"s},
};

class RegFileRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RegFileRejects, TextThatIsNoStoreFile) {
    RegFile parsed;
    parsed.AddKey("left over");
    std::string why;
    EXPECT_FALSE(vorn::ParseRegFile(GetParam().text, parsed, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(parsed.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RegFileRejects, ::testing::ValuesIn(kRejected),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Whatever bytes the file holds, reading ends in an answer; what is accepted writes out
// and reads back the same.
TEST(RegFile, RandomAndDamagedInputNeverBreaksTheReader) {
    std::mt19937 rng(4711);
    const std::string valid = vorntest::Golden("defaults.store.reg") +
                              "[HKEY_CURRENT_USER\\X]\r\n\"B\"=hex:01,02,\\\r\n  03\r\n";
    auto check = [](const std::string& text) {
        RegFile parsed;
        if (!vorn::ParseRegFile(text, parsed)) return;
        std::string out = vorn::SerializeRegFile(parsed);
        RegFile again;
        ASSERT_TRUE(vorn::ParseRegFile(out, again)) << vorntest::Hex(text, 200);
        EXPECT_EQ(vorn::SerializeRegFile(again), out);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        if (round % 3 == 0) {
            text.resize(rng() % 200);
            for (char& c : text) c = static_cast<char>(rng());
        } else {
            // A valid file with a few bytes changed, cut, or a line break moved.
            text = valid;
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                std::size_t at = rng() % text.size();
                switch (rng() % 4) {
                    case 0:
                        text[at] = static_cast<char>(rng());
                        break;
                    case 1:
                        text.resize(at);
                        break;
                    case 2:
                        text.insert(at, 1, "\\\"[]=,:\r\n"[rng() % 9]);
                        break;
                    default:
                        text.erase(at, 1);
                        break;
                }
                if (text.empty()) break;
            }
        }
        check(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
