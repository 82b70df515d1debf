// The registry accessor over the Windows registry itself: every rule of the settings
// store holds as it does for the store file, with values that another tool (the registry
// editor, reg.exe) put there through the API.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "generate/generation.h"
#include "registry/registry.h"
#include "registry/winhive.h"
#include "settings/settingsstore.h"
#include "tests/support/support.h"
#include "text/error.h"

namespace {

using vorntest::ThrownMessage;

using vorn::RegType;
using vorn::TRegistry;
using vorn::WinHive;

// Common parent of the keys the tests make under HKEY_CURRENT_USER. The fixture removes it again
// once it is empty.
constexpr const char* kTestsRoot = "Software\\VornTests";
// Has no leading backslash because Full() puts one between the test's base and this path. The
// accessor is given the same key as a path that starts with a backslash.
constexpr const char* kKeyPath = "Software\\Mirtland\\Vorn";

// Builds the expected text from the same format constants and functions the library offers, so a
// test checks which message was thrown and for which value name, and a change of wording needs no
// change here.
std::string Msg(const char* format, const char* name) {
    return vorn::FormatText(format, vorn::UserText(name)).utf8();
}

// The bytes are kept exactly as the API returned them, closing NUL included, so tests can tell an
// empty string stored as one NUL from a value with no data.
struct RawValue {
    DWORD type = 0;
    std::string data;
};

// A key of HKEY_CURRENT_USER of its own for each test, standing for the hive's root, and
// direct access to it through the API, as another tool would have.
class WindowsRegistry : public ::testing::Test {
protected:
    // Process ids are reused, so a run that was killed may have left a key of the same name
    // behind. The result is ignored because normally there is nothing to delete.
    WindowsRegistry() { RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str()); }
    ~WindowsRegistry() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
        // RegDeleteKeyA refuses a key that still has subkeys, so the shared parent survives while
        // another test process has its own key below it.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestsRoot);  // when no other test uses it
    }

    std::string Full(const std::string& path) const { return base_ + "\\" + path; }

    // Opens without creating, so the check itself cannot bring the key into being. Any failure to
    // open counts as absent.
    bool KeyExists(const std::string& path) const {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Full(path).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

    // RegCreateKeyExA makes missing parents as well and simply opens a key that is already there.
    // A failed ASSERT in a helper leaves only the helper; the calling test records the failure and
    // goes on.
    void CreateKey(const std::string& path) const {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Full(path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Passes exactly the bytes of data and adds no NUL, which lets a test store malformed values
    // such as a two-byte REG_DWORD. The key is created when missing, so no CreateKey call is
    // needed first.
    void SetRaw(const std::string& name, DWORD type, const std::string& data,
                const std::string& path = kKeyPath) const {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Full(path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        LONG status =
            RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
        // Closed before the status is asserted, because a failing ASSERT returns at once and would
        // leave the handle open.
        RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    // Returns nullopt both when the key cannot be opened and when the value cannot be read, so a
    // caller that dereferences the result must know the value exists.
    std::optional<RawValue> GetRaw(const std::string& name,
                                   const std::string& path = kKeyPath) const {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Full(path).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        RawValue value;
        DWORD size = 0;
        // The first query has no buffer and only asks for the size; the second fetches the data.
        LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
        if (status == ERROR_SUCCESS) {
            // The two spare bytes keep the buffer non-empty for a value without data, so data() is
            // a real pointer. With a null pointer the call would only report the size again.
            std::vector<BYTE> data(size + 2);
            size = static_cast<DWORD>(data.size());
            status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, data.data(), &size);
            // The second call has set size to the bytes it returned, so the spare ones are left
            // out.
            value.data.assign(reinterpret_cast<const char*>(data.data()), size);
        }
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return std::nullopt;
        return value;
    }

    WinHive& hive() { return hive_; }

private:
    // The process id separates test programs running at once, and the counter separates the
    // fixtures within one. Process 1234 gets Software\VornTests\1234-0, then
    // Software\VornTests\1234-1.
    static std::string UniqueBase() {
        static std::atomic<int> counter{0};
        return std::string(kTestsRoot) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(counter.fetch_add(1));
    }

    // Must stay declared before hive_, whose initializer uses it: members are initialized in order
    // of declaration.
    const std::string base_ = UniqueBase();
    WinHive hive_{base_};
};

// ---------------------------------------------------------------------------------------
// Reading values that another tool stored.

struct StoredCase {
    const char* label;
    std::optional<DWORD> type;  // nullopt: the value is missing
    std::string data;
    std::optional<bool> boolResult;  // ReadBool's result, or nullopt when it throws
    // Message format expected when boolResult is empty; null in the rows where the read succeeds.
    // stringError pairs with stringResult in the same way.
    const char* boolError;
    std::optional<std::string> stringResult;  // ReadString's result, or nullopt when it throws
    const char* stringError;
};

// Lowest byte first, as REG_DWORD is stored: Dword(1) gives 01 00 00 00 and Dword(0x01000000)
// gives 00 00 00 01.
std::string Dword(std::uint32_t n) {
    std::string d;
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    return d;
}

const char* const kReadFailed = vorn::kMsgReadFailed;
const char* const kBadType = vorn::kMsgBadType;

// For ReadBool the rows put size before type: more than four bytes is a failed read whatever the
// type, so "ipmsg32.reg" (12 bytes) gives kReadFailed while "1" (2 bytes) gives kBadType. Within
// four bytes a REG_DWORD is on if any byte is non-zero. ReadString takes REG_SZ and REG_EXPAND_SZ
// up to the first NUL, and gives an empty string for a missing value or a binary one without data.
// Literals holding NULs need their explicit length, or the string would end at the first one.
const StoredCase kStoredCases[] = {
    {"missing", std::nullopt, "", std::nullopt, kReadFailed, "", nullptr},
    {"dword_0", REG_DWORD, Dword(0), false, nullptr, std::nullopt, kBadType},
    {"dword_1", REG_DWORD, Dword(1), true, nullptr, std::nullopt, kBadType},
    {"dword_7_counts_as_on", REG_DWORD, Dword(7), true, nullptr, std::nullopt, kBadType},
    {"dword_high_byte_only", REG_DWORD, Dword(0x01000000), true, nullptr, std::nullopt, kBadType},
    {"dword_of_two_bytes", REG_DWORD, std::string("\x01\x00", 2), true, nullptr, std::nullopt,
     kBadType},
    {"dword_of_eight_bytes", REG_DWORD, std::string("\x01\0\0\0\0\0\0\0", 8), std::nullopt,
     kReadFailed, std::nullopt, kBadType},
    {"qword", REG_QWORD, std::string("\x01\0\0\0\0\0\0\0", 8), std::nullopt, kReadFailed,
     std::nullopt, kBadType},
    {"sz_of_one_character", REG_SZ, std::string("1\0", 2), std::nullopt, kBadType, "1", nullptr},
    {"sz", REG_SZ, std::string("ipmsg32.reg\0", 12), std::nullopt, kReadFailed, "ipmsg32.reg",
     nullptr},
    {"sz_without_data", REG_SZ, "", std::nullopt, kBadType, "", nullptr},
    {"sz_without_closing_nul", REG_SZ, "abc", std::nullopt, kBadType, "abc", nullptr},
    {"sz_ends_at_first_nul", REG_SZ, std::string("ab\0cd\0", 6), std::nullopt, kReadFailed, "ab",
     nullptr},
    {"expand_sz_is_taken_literally", REG_EXPAND_SZ, std::string("%TEMP%\\x.reg\0", 13),
     std::nullopt, kReadFailed, "%TEMP%\\x.reg", nullptr},
    {"binary_of_four_bytes", REG_BINARY, Dword(1), std::nullopt, kBadType, std::nullopt, kBadType},
    {"binary_without_data", REG_BINARY, "", std::nullopt, kBadType, "", nullptr},
    {"multi_sz", REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::nullopt, kReadFailed, std::nullopt,
     kBadType},
    {"dword_big_endian", REG_DWORD_BIG_ENDIAN, Dword(1), std::nullopt, kBadType, std::nullopt,
     kBadType},
};

// GoogleTest finds this by overload and prints the label instead of a dump of the struct's bytes.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.label;
}

// Takes WithParamInterface rather than TestWithParam, because the fixture already derives from
// ::testing::Test and must not inherit it twice.
class WindowsRegistryRead : public WindowsRegistry,
                            public ::testing::WithParamInterface<StoredCase> {};

TEST_P(WindowsRegistryRead, ReadBoolAndReadStringFollowTheStoreRules) {
    const StoredCase& c = GetParam();
    // The key has to exist even in the row without a value, since OpenKey is called below without
    // creation.
    CreateKey(kKeyPath);
    if (c.type) SetRaw("Value", *c.type, c.data);

    TRegistry registry(hive());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    if (c.boolResult) {
        EXPECT_EQ(registry.ReadBool("Value"), *c.boolResult);
    } else {
        EXPECT_EQ(ThrownMessage([&] { registry.ReadBool("Value"); }), Msg(c.boolError, "Value"));
    }
    if (c.stringResult) {
        EXPECT_EQ(registry.ReadString("Value"), *c.stringResult);
    } else {
        EXPECT_EQ(ThrownMessage([&] { registry.ReadString("Value"); }),
                  Msg(c.stringError, "Value"));
    }
}

// Labels become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(StoredValues, WindowsRegistryRead, ::testing::ValuesIn(kStoredCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// ---------------------------------------------------------------------------------------
// Writing.

TEST_F(WindowsRegistry, WritesStoreADwordOneOrZeroAndAnSzWithItsNul) {
    TRegistry registry(hive());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    registry.WriteBool("On", true);
    registry.WriteBool("Off", false);
    registry.WriteString("Name", "C:\\lists\\ipmsg32.reg");
    registry.WriteString("Empty", "");
    registry.CloseKey();

    auto on = GetRaw("On");
    auto off = GetRaw("Off");
    auto name = GetRaw("Name");
    auto empty = GetRaw("Empty");
    // Stops here if a value is missing, because the lines below dereference all four.
    ASSERT_TRUE(on && off && name && empty);
    EXPECT_EQ(on->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(on->data, Dword(1));
    EXPECT_EQ(off->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(off->data, Dword(0));
    EXPECT_EQ(name->type, static_cast<DWORD>(REG_SZ));
    // The length is 20 characters of path plus the closing NUL, which the stored data must
    // include.
    EXPECT_EQ(name->data, std::string("C:\\lists\\ipmsg32.reg\0", 21));
    EXPECT_EQ(empty->type, static_cast<DWORD>(REG_SZ));
    // An empty string is stored as a single NUL, not as a value without data.
    EXPECT_EQ(empty->data, std::string("\0", 1));
}

TEST_F(WindowsRegistry, AWriteReplacesAValueOfAnyType) {
    // Both values start with a type other than the one written later. Left as REG_SZ, ReadFile
    // would make ReadBool throw kBadType, as the table's sz_of_one_character row shows.
    SetRaw("ReadFile", REG_SZ, std::string("1\0", 2));
    SetRaw("FileName_Read", REG_EXPAND_SZ, std::string("%X%\0", 4));
    TRegistry registry(hive());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    registry.WriteBool("ReadFile", true);
    registry.WriteString("FileName_Read", "list.txt");
    EXPECT_TRUE(registry.ReadBool("ReadFile"));
    EXPECT_EQ(GetRaw("FileName_Read")->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(registry.ReadString("FileName_Read"), "list.txt");
}

// Bytes of the ANSI code page pass both ways unchanged. These are half-width katakana in
// Shift-JIS and Latin letters in Windows-1252, so they are text in either code page.
TEST_F(WindowsRegistry, TextBytesOfTheAnsiCodePageRoundTrip) {
    // A hex escape takes in every hex digit after it, so the characters following \xc0 and \xb2
    // must not be 0-9 or a-f, or they would become part of the byte.
    const std::string text = "\xc3\xde\xb0\xc0\\\xb1\xb2.lst";
    TRegistry registry(hive());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    registry.WriteString("FileName_Etc", text);
    registry.CloseKey();

    // A second accessor, opened with the path in another case, has to get the text from the
    // registry and not from anything the first one holds.
    TRegistry again(hive());
    ASSERT_TRUE(again.OpenKey("\\software\\mirtland\\VORN", false));
    EXPECT_EQ(again.ReadString("FileName_Etc"), text);
}

// ---------------------------------------------------------------------------------------
// Keys.

TEST_F(WindowsRegistry, OpenWithoutCreationNeverCreates) {
    TRegistry registry(hive());
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    // Checks the parent, so a failed open that left only part of the path behind would be noticed
    // too.
    EXPECT_FALSE(KeyExists("Software\\Mirtland"));
    // After the failed open there is no key to read from, and the read throws instead of returning
    // a default.
    EXPECT_EQ(ThrownMessage([&] { registry.ReadBool("ReadFile"); }), Msg(kReadFailed, "ReadFile"));
}

// A key opened for reading (the start-up's and a run's way) reads its values and refuses
// every write, as a key whose security allows reading only does; a missing one is not
// created.
TEST_F(WindowsRegistry, KeyOpenedForReadingReadsAndRefusesWrites) {
    SetRaw("FileName_Read", REG_SZ, std::string("list.txt\0", 9));
    TRegistry registry(hive());
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\Software\\Other"));
    EXPECT_FALSE(KeyExists("Software\\Other"));
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\software\\mirtland\\VORN"));
    EXPECT_EQ(registry.ReadString("FileName_Read"), "list.txt");
    EXPECT_EQ(ThrownMessage([&] { registry.WriteString("FileName_Read", "other"); }),
              Msg(vorn::kMsgWriteFailed, "FileName_Read"));
    // The batch write is refused like the single one, with a message that names the value.
    EXPECT_EQ(ThrownMessage([&] {
                  registry.WriteValues({{"ReadFile", vorn::RegValue::Dword(1)}});
              }),
              Msg(vorn::kMsgWriteFailed, "ReadFile"));
    // Looks past the accessor at the stored data: the old text is intact and ReadFile was not
    // added.
    EXPECT_EQ(GetRaw("FileName_Read")->data, std::string("list.txt\0", 9));
    EXPECT_FALSE(GetRaw("ReadFile"));
}

TEST_F(WindowsRegistry, OpenWithCreationMakesTheKeyAndItsParents) {
    TRegistry registry(hive());
    EXPECT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    EXPECT_TRUE(KeyExists("Software\\Mirtland\\Vorn"));
}

TEST_F(WindowsRegistry, KeyPathsCompareWithoutRegardToCase) {
    {
        TRegistry dialog(hive());
        ASSERT_TRUE(dialog.OpenKey(vorn::kSettingsKeyLower, true));
        dialog.WriteString("FileName_Mac", "ip.bcast");
    }
    TRegistry main(hive());
    ASSERT_TRUE(main.OpenKey(vorn::kSettingsKey, false));
    EXPECT_EQ(main.ReadString("FileName_Mac"), "ip.bcast");
    // Value names too.
    EXPECT_EQ(main.ReadString("filename_mac"), "ip.bcast");
}

TEST_F(WindowsRegistry, RelativePathContinuesFromTheOpenKey) {
    CreateKey("Software\\Mirtland\\Vorn\\Sub");
    TRegistry registry(hive());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland", false));
    // Without a leading backslash the path starts at the key opened just before,
    // Software\Mirtland. The value is then looked up by its full path, which shows where the write
    // went.
    ASSERT_TRUE(registry.OpenKey("Vorn\\Sub", false));
    registry.WriteBool("Here", true);
    ASSERT_TRUE(GetRaw("Here", "Software\\Mirtland\\Vorn\\Sub"));
}

TEST_F(WindowsRegistry, KeyDeletedWhileOpenRefusesReadsAndWrites) {
    TRegistry registry(hive());
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    registry.WriteBool("ReadFile", false);
    // Windows lets a key be deleted while handles to it are open; later operations through such a
    // handle fail. The accessor must report that as an ordinary failed read or write, not recreate
    // the key.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, Full("Software\\Mirtland").c_str()), ERROR_SUCCESS);
    EXPECT_EQ(ThrownMessage([&] { registry.ReadBool("ReadFile"); }), Msg(kReadFailed, "ReadFile"));
    EXPECT_EQ(ThrownMessage([&] { registry.WriteBool("ReadFile", true); }),
              Msg(vorn::kMsgWriteFailed, "ReadFile"));
    EXPECT_EQ(ThrownMessage([&] { registry.WriteString("FileName_Read", "x"); }),
              Msg(vorn::kMsgWriteFailed, "FileName_Read"));
}

// ---------------------------------------------------------------------------------------
// The settings store over the registry.

TEST_F(WindowsRegistry, FirstRunWritesTheTenDefaultsWithTheirTypes) {
    // EnsureSettingsKey takes no hive, so the override is what leads it to this test's key. It
    // must stay in scope for the second call as well.
    vorn::ScopedHiveOverride use(hive());
    vorntest::RecordingMessages messages;
    // False means the key was not there and has been written; true, further down, means it was
    // found.
    EXPECT_FALSE(vorn::EnsureSettingsKey(messages));
    EXPECT_TRUE(messages.shown.empty());

    for (const vorn::SettingDef& def : vorn::kSettings) {
        // Adds the setting's name to any failure inside the loop.
        SCOPED_TRACE(def.name);
        auto value = GetRaw(def.name);
        ASSERT_TRUE(value);
        if (def.kind == vorn::SettingKind::Switch) {
            EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
            EXPECT_EQ(value->data, Dword(def.defaultOn ? 1 : 0));
        } else {
            EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(value->data, std::string(def.defaultName) + '\0');
        }
    }
    // The key exists now: the second start finds it and writes nothing.
    SetRaw("FileName_Win32", REG_SZ, std::string("kept.reg\0", 9));
    // Had the defaults been written again, kept.reg would have been replaced.
    EXPECT_TRUE(vorn::EnsureSettingsKey(messages));
    EXPECT_EQ(GetRaw("FileName_Win32")->data, std::string("kept.reg\0", 9));
}

TEST_F(WindowsRegistry, GenerationRunStopsAtAValueOfTheWrongType) {
    vorn::ScopedHiveOverride use(hive());
    CreateKey(kKeyPath);
    // A valid switch that is off, so the error expected below can only come from WriteFile_Win16,
    // whose two bytes of text are of the wrong type for a switch.
    SetRaw("WriteFile_Win32", REG_DWORD, Dword(0));
    SetRaw("WriteFile_Win16", REG_SZ, std::string("1\0", 2));
    vorntest::RecordingMessages messages;
    EXPECT_EQ(ThrownMessage([&] {
                  vorn::RunGeneration(vorn::AddressList::FromLines({"10.0.0.255"}), messages);
              }),
              Msg(kBadType, "WriteFile_Win16"));
    // The error leaves the run as an exception; nothing is shown through messages.
    EXPECT_TRUE(messages.shown.empty());
}

// Without a hive of its own, an accessor reaches the registry itself.
TEST_F(WindowsRegistry, DefaultHiveIsTheRegistryOfTheCurrentUser) {
    // This accessor starts at HKEY_CURRENT_USER and not at the test's base, so it needs the full
    // path. The key still lies below the base, so the destructor removes it.
    const std::string path = Full("Default");
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\" + path, true));
        registry.WriteString("Where", "registry");
    }
    // GetRaw adds the base itself, so the short path here names the same key.
    auto value = GetRaw("Where", "Default");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data, std::string("registry\0", 9));
}

}  // namespace
