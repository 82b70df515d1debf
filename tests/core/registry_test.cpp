// The registry accessor and the two stores behind it: the read and write rules with their
// messages, key paths, and the store file on a real folder.

#include "registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef __linux__
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "registry/filehive.h"
#include "registry/regfile.h"
#include "tests/support/memoryhive.h"
#include "tests/support/support.h"
#include "text/error.h"

namespace {

using namespace std::string_literals;

using vorn::RegType;
using vorn::RegValue;
using vorn::TRegistry;
using vorntest::MemoryHive;

constexpr const char* kKeyPath = "Software\\Mirtland\\Vorn";

RegValue Raw(RegType type, std::string data) {
    RegValue v;
    v.type = static_cast<std::uint32_t>(type);
    v.data = std::move(data);
    return v;
}

std::string Msg(const char* format, const char* name) {
    return vorn::FormatText(format, vorn::UserText(name)).utf8();
}

// ---------------------------------------------------------------------------------------
// ReadBool and ReadString over every stored state of a value.

enum class Read { Bool, String };

struct ReadCase {
    Read read;  // ReadBool or ReadString
    const char* label;
    std::optional<RegValue> stored;  // nullopt: the value is missing
    // Exactly one of these is set.
    std::optional<bool> boolResult;
    std::optional<std::string> stringResult;
    const char* error;  // message format, or null
};

// Names the case in test reports.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.label;
}

class ReadRule : public ::testing::TestWithParam<ReadCase> {};

void Store(MemoryHive& hive, const ReadCase& c) {
    hive.CreateKey(kKeyPath);
    if (c.stored) hive.SetValue(kKeyPath, "ReadFile", *c.stored);
}

TEST_P(ReadRule, ReadsOrThrows) {
    const ReadCase& c = GetParam();
    MemoryHive hive;
    Store(hive, c);
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    if (c.error) {
        try {
            if (c.read == Read::Bool) {
                registry.ReadBool("ReadFile");
            } else {
                registry.ReadString("ReadFile");
            }
            ADD_FAILURE() << "no error";
        } catch (const vorn::Error& e) {
            EXPECT_EQ(std::string(e.what()), Msg(c.error, "ReadFile"));
        }
    } else if (c.read == Read::Bool) {
        EXPECT_EQ(registry.ReadBool("ReadFile"), *c.boolResult);
    } else {
        EXPECT_EQ(registry.ReadString("ReadFile"), *c.stringResult);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bool, ReadRule,
    ::testing::Values(
        ReadCase{Read::Bool, "missing", std::nullopt, {}, {}, "'%s' の取得に失敗しました"},
        ReadCase{Read::Bool, "zero", RegValue::Dword(0), false, {}, nullptr},
        ReadCase{Read::Bool, "one", RegValue::Dword(1), true, {}, nullptr},
        ReadCase{Read::Bool, "seven_counts_as_on", RegValue::Dword(7), true, {}, nullptr},
        ReadCase{Read::Bool, "high_byte_only", RegValue::Dword(0x01000000u), true, {}, nullptr},
        ReadCase{Read::Bool, "two", RegValue::Dword(2), true, {}, nullptr},
        ReadCase{Read::Bool, "two_byte_dword", Raw(RegType::Dword, "\x07\x00"s), true, {}, nullptr},
        ReadCase{Read::Bool,
                 "two_byte_dword_zero",
                 Raw(RegType::Dword, std::string(2, '\0')),
                 false,
                 {},
                 nullptr},
        ReadCase{Read::Bool,
                 "five_byte_data",
                 Raw(RegType::Dword, "\x01\0\0\0\0"s),
                 {},
                 {},
                 "'%s' の取得に失敗しました"},
        ReadCase{Read::Bool,
                 "sz_of_one_character",
                 RegValue::String("1"),
                 {},
                 {},
                 "'%s' のﾃﾞｰﾀ型が不正です"},
        ReadCase{Read::Bool,
                 "long_sz_is_too_long_to_read",
                 RegValue::String("true!"),
                 {},
                 {},
                 "'%s' の取得に失敗しました"},
        ReadCase{Read::Bool,
                 "binary_four_bytes",
                 Raw(RegType::Binary, "\x01\0\0\0"s),
                 {},
                 {},
                 "'%s' のﾃﾞｰﾀ型が不正です"},
        ReadCase{Read::Bool,
                 "big_endian_dword",
                 Raw(RegType::DwordBigEndian, "\0\0\0\x01"s),
                 {},
                 {},
                 "'%s' のﾃﾞｰﾀ型が不正です"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

INSTANTIATE_TEST_SUITE_P(
    String, ReadRule,
    ::testing::Values(
        ReadCase{Read::String, "missing_reads_empty", std::nullopt, {}, "", nullptr},
        ReadCase{Read::String, "sz", RegValue::String("ipmsg32.reg"), {}, "ipmsg32.reg", nullptr},
        ReadCase{Read::String, "sz_empty_text", RegValue::String(""), {}, "", nullptr},
        ReadCase{Read::String, "sz_no_data", Raw(RegType::Sz, ""), {}, "", nullptr},
        ReadCase{Read::String, "sz_without_nul", Raw(RegType::Sz, "abc"), {}, "abc", nullptr},
        ReadCase{
            Read::String, "sz_up_to_first_nul", Raw(RegType::Sz, "ab\0cd\0"s), {}, "ab", nullptr},
        ReadCase{Read::String, "sz_blanks_kept", RegValue::String(" a b "), {}, " a b ", nullptr},
        ReadCase{Read::String,
                 "expand_sz_literal",
                 RegValue::String("%HOME%\\list.txt", RegType::ExpandSz),
                 {},
                 "%HOME%\\list.txt",
                 nullptr},
        ReadCase{Read::String, "binary_no_data", Raw(RegType::Binary, ""), {}, "", nullptr},
        ReadCase{Read::String, "dword_no_data", Raw(RegType::Dword, ""), {}, "", nullptr},
        ReadCase{Read::String,
                 "binary_with_data",
                 Raw(RegType::Binary, "x"),
                 {},
                 {},
                 "'%s' のﾃﾞｰﾀ型が不正です"},
        ReadCase{Read::String, "dword", RegValue::Dword(1), {}, {}, "'%s' のﾃﾞｰﾀ型が不正です"},
        ReadCase{Read::String,
                 "multi_sz",
                 Raw(RegType::MultiSz, "a\0\0"s),
                 {},
                 {},
                 "'%s' のﾃﾞｰﾀ型が不正です"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// ---------------------------------------------------------------------------------------
// Writes, keys and paths.

TEST(TRegistry, WritesStoreDwordOneOrZeroAndSz) {
    MemoryHive hive;
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    registry.WriteBool("On", true);
    registry.WriteBool("Off", false);
    registry.WriteString("Name", "a\\b \"c\"");
    registry.WriteString("Empty", "");
    EXPECT_EQ(hive.Value(kKeyPath, "On"), RegValue::Dword(1));
    EXPECT_EQ(hive.Value(kKeyPath, "Off"), RegValue::Dword(0));
    EXPECT_EQ(hive.Value(kKeyPath, "Name"), RegValue::String("a\\b \"c\""));
    EXPECT_EQ(hive.Value(kKeyPath, "Empty"), Raw(RegType::Sz, std::string(1, '\0')));
    // Replacing keeps one value of that name.
    registry.WriteString("On", "x");
    EXPECT_EQ(hive.Value(kKeyPath, "on"), RegValue::String("x"));
    EXPECT_EQ(hive.contents().FindKey(kKeyPath)->values.size(), 4u);
}

TEST(TRegistry, RefusedWritesThrowTheirMessage) {
    MemoryHive hive;
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    hive.RefuseWritesAfter(1);
    registry.WriteBool("First", true);
    try {
        registry.WriteBool("WriteFile_Mac", true);
        ADD_FAILURE() << "no error";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'WriteFile_Mac' の設定に失敗しました");
    }
    try {
        registry.WriteString("FileName_Mac", "x");
        ADD_FAILURE() << "no error";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'FileName_Mac' の設定に失敗しました");
    }
    EXPECT_FALSE(hive.Value(kKeyPath, "WriteFile_Mac"));
}

// A store that writes value by value stores those before the first refused one.
TEST(TRegistry, WriteValuesStopsAtTheFirstRefusedOneWithItsMessage) {
    MemoryHive hive;
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    hive.RefuseWritesAfter(2);
    try {
        registry.WriteValues({{"A", RegValue::Dword(1)},
                              {"B", RegValue::String("b")},
                              {"WriteFile_Mac", RegValue::Dword(1)},
                              {"D", RegValue::Dword(0)}});
        ADD_FAILURE() << "no error";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'WriteFile_Mac' の設定に失敗しました");
    }
    EXPECT_EQ(hive.Value(kKeyPath, "A"), RegValue::Dword(1));
    EXPECT_EQ(hive.Value(kKeyPath, "B"), RegValue::String("b"));
    EXPECT_FALSE(hive.Value(kKeyPath, "WriteFile_Mac"));
    EXPECT_FALSE(hive.Value(kKeyPath, "D"));
}

TEST(TRegistry, NoOpenKeyMeansNoReadsOrWrites) {
    MemoryHive hive;
    TRegistry registry(hive);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_FALSE(hive.KeyExists("Software"));  // nothing created
    EXPECT_THROW(registry.ReadBool("ReadFile"), vorn::Error);
    EXPECT_THROW(registry.WriteBool("ReadFile", true), vorn::Error);
    EXPECT_FALSE(hive.KeyExists("Software"));
}

TEST(TRegistry, OpenKeyWithCreationMakesTheParentsToo) {
    MemoryHive hive;
    TRegistry registry(hive);
    EXPECT_EQ(registry.RootKey(), vorn::RootKeyId::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    EXPECT_EQ(registry.CurrentPath(), kKeyPath);
    for (const char* path : {"Software", "Software\\Mirtland", "Software\\Mirtland\\Vorn"}) {
        TRegistry other(hive);
        EXPECT_TRUE(other.OpenKey(std::string("\\") + path, false)) << path;
    }
}

TEST(TRegistry, LeadingBackslashStartsAtTheRootAndRelativePathsContinue) {
    MemoryHive hive;
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software", true));
    ASSERT_TRUE(registry.OpenKey("Mirtland\\Vorn", true));
    EXPECT_EQ(registry.CurrentPath(), kKeyPath);
    registry.WriteBool("ReadFile", true);
    EXPECT_TRUE(hive.Value(kKeyPath, "ReadFile"));

    // Absolute, from inside another key: not below it.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_EQ(registry.CurrentPath(), kKeyPath);
    EXPECT_FALSE(hive.KeyExists("Software\\Mirtland\\Vorn\\Software"));

    // Relative with no key open: from the root.
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey("Software\\Mirtland", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Mirtland");
}

TEST(TRegistry, LowerCasePathIsTheSameKey) {
    MemoryHive hive;
    {
        TRegistry dialog(hive);
        ASSERT_TRUE(dialog.OpenKey("\\software\\Mirtland\\Vorn", true));
        dialog.WriteString("FileName_Read", "list.txt");
        dialog.WriteBool("ReadFile", true);
    }
    TRegistry main(hive);
    ASSERT_TRUE(main.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_TRUE(main.ReadBool("ReadFile"));
    EXPECT_EQ(main.ReadString("FileName_Read"), "list.txt");
    EXPECT_TRUE(main.ReadBool("READFILE"));
    EXPECT_EQ(hive.contents().keys.size(), 1u);
}

TEST(TRegistry, OtherRootKeysDoNotOpen) {
    MemoryHive hive;
    hive.CreateKey(kKeyPath);
    TRegistry registry(hive);
    registry.SetRootKey(vorn::RootKeyId::LocalMachine);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    registry.SetRootKey(vorn::RootKeyId::CurrentUser);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
}

TEST(TRegistry, DefaultAccessorUsesTheOverriddenHive) {
    MemoryHive hive;
    vorn::ScopedHiveOverride use(hive);
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
        registry.WriteBool("ReadFile", false);
    }
    EXPECT_EQ(hive.Value(kKeyPath, "ReadFile"), RegValue::Dword(0));
}

TEST(TRegistry, ReadingAfterTheKeyWasDeletedFails) {
    MemoryHive hive;
    hive.SetValue(kKeyPath, "ReadFile", RegValue::Dword(1));
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    hive.DeleteKey("Software\\Mirtland");
    try {
        registry.ReadBool("ReadFile");
        ADD_FAILURE() << "no error";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'ReadFile' の取得に失敗しました");
    }
}

// ---------------------------------------------------------------------------------------
// The store file on a real folder.

class FileStore : public ::testing::Test {
protected:
    std::string folder() const { return dir / "config/Mirtland"; }
    std::string file() const { return folder() + "/Vorn.reg"; }

    // Writes a store file by hand, as a person or another tool would.
    void PutFile(const std::string& text) {
        ASSERT_TRUE(std::filesystem::create_directories(folder()) ||
                    std::filesystem::is_directory(folder()));
        vorntest::WriteBytes(file(), text);
    }

    // The store file with `text`, then the modes given (0: leave as created).
    void PutFile(const std::string& text, unsigned fileMode, unsigned folderMode) {
        PutFile(text);
        if (fileMode) {
            ASSERT_EQ(chmod(file().c_str(), fileMode), 0);
        }
        if (folderMode) {
            ASSERT_EQ(chmod(folder().c_str(), folderMode), 0);
        }
    }

    bool Opens(bool create) {
        vorn::FileHive hive(file());
        TRegistry registry(hive);
        return registry.OpenKey("\\Software\\Mirtland\\Vorn", create);
    }

    vorntest::ScratchDir dir;
};

const char kValidStore[] =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"
    "\"ReadFile\"=dword:00000001\r\n\"FileName_Read\"=\"list.txt\"\r\n\r\n";

TEST_F(FileStore, MissingFileOpensOnlyWithCreation) {
    EXPECT_FALSE(Opens(false));
    EXPECT_FALSE(vorntest::PathExists(dir / "config"));  // nothing created
    EXPECT_TRUE(Opens(true));
#ifndef _WIN32  // Windows files and folders have no mode bits
    EXPECT_EQ(vorntest::FileMode(folder()), 0700u);
    EXPECT_EQ(vorntest::FileMode(file()), 0600u);
#endif
    EXPECT_EQ(vorntest::ReadBytes(file()),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n\r\n");
    EXPECT_TRUE(Opens(false));
}

TEST_F(FileStore, ValuesReachTheFileAtOnceAndAnotherStoreReadsThem) {
    vorn::FileHive hive(file());
    TRegistry writer(hive);
    ASSERT_TRUE(writer.OpenKey("\\software\\Mirtland\\Vorn", true));
    writer.WriteBool("WriteFile_Mac", true);
    writer.WriteString("FileName_Mac", "C:\\x \"y\"\r\nz");

    vorn::FileHive other(file());
    TRegistry reader(other);
    ASSERT_TRUE(reader.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_TRUE(reader.ReadBool("WriteFile_Mac"));
    EXPECT_EQ(reader.ReadString("FileName_Mac"), "C:\\x \"y\"\r\nz");

    // What the second one writes reaches the file at once: a key opened from now on reads
    // it, while the key opened before keeps reading the file as it was opened.
    reader.WriteBool("WriteFile_Mac", false);
    EXPECT_FALSE(reader.ReadBool("WriteFile_Mac"));
    EXPECT_TRUE(writer.ReadBool("WriteFile_Mac"));
    TRegistry later(hive);
    ASSERT_TRUE(later.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_FALSE(later.ReadBool("WriteFile_Mac"));
    EXPECT_EQ(later.ReadString("FileName_Mac"), "C:\\x \"y\"\r\nz");
    EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});
}

TEST_F(FileStore, ReadsAHandWrittenFileWithLfLineEndsAndKeepsOtherKeys) {
    PutFile(
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=\"me\"\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\MIRTLAND\\VORN]\n\"ReadFile\"=dword:00000007\n");
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_TRUE(registry.ReadBool("ReadFile"));
    registry.WriteString("FileName_Read", "x");

    vorn::RegFile parsed;
    ASSERT_TRUE(vorn::ParseRegFile(*vorntest::ReadBytes(file()), parsed));
    ASSERT_NE(parsed.FindKey("Software\\Other"), nullptr);
    EXPECT_EQ(*parsed.FindKey("Software\\Other")->Find("Keep"), RegValue::String("me"));
    EXPECT_EQ(*parsed.FindKey(kKeyPath)->Find("ReadFile"), RegValue::Dword(7));
    EXPECT_EQ(*parsed.FindKey(kKeyPath)->Find("FileName_Read"), RegValue::String("x"));
}

TEST_F(FileStore, ManyWritesLeaveNoTemporaryFiles) {
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    for (int i = 0; i < 50; ++i) registry.WriteString("FileName_Etc", std::to_string(i));
    EXPECT_EQ(registry.ReadString("FileName_Etc"), "49");
    EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});
}

// A store file that is damaged, or that may not be replaced, holds a key that cannot be
// opened with full access: with or without creation, and the file stays as it was.
struct UnusableCase {
    const char* label;
    std::string content;
    unsigned fileMode;    // 0: leave as written
    unsigned folderMode;  // 0: leave as created
};

// Names the case in test reports.
void PrintTo(const UnusableCase& c, std::ostream* os) {
    *os << c.label;
}

class UnusableStore : public FileStore, public ::testing::WithParamInterface<UnusableCase> {};

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    unsigned x = seed;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

TEST_P(UnusableStore, DoesNotOpenAndIsLeftByteForByte) {
    const UnusableCase& c = GetParam();
    PutFile(c.content, c.fileMode, c.folderMode);
    const unsigned fileModeBefore = vorntest::FileMode(file());

    EXPECT_FALSE(Opens(false));
    EXPECT_FALSE(Opens(true));
    {
        // The settings dialog's path, too.
        vorn::FileHive hive(file());
        TRegistry registry(hive);
        EXPECT_FALSE(registry.OpenKey("\\software\\Mirtland\\Vorn", true));
        EXPECT_FALSE(registry.OpenKey("\\Software\\Other", true));
    }

    chmod(folder().c_str(), 0700);
    EXPECT_EQ(vorntest::FileMode(file()), fileModeBefore);
    auto after = vorntest::ReadBytes(file());
    ASSERT_TRUE(after);
    EXPECT_TRUE(vorntest::SameBytes(c.content, *after));
    EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});
}

const UnusableCase kUnusableCases[] = {
    UnusableCase{"garbage", "this is not a registry file\n", 0, 0},
    UnusableCase{"random_bytes", RandomBytes(4096, 1), 0, 0},
    UnusableCase{"empty_file", "", 0, 0},
    UnusableCase{"cut_in_a_hex_list",
                 "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"
                 "\"B\"=hex:01,02,\\\r\n",
                 0, 0},
    UnusableCase{"deletion_syntax",
                 "REGEDIT4\r\n[-HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n", 0, 0},
    UnusableCase{"other_hive", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Mirtland\\Vorn]\r\n", 0,
                 0},
    // Read-only by its mark, whoever runs the program (the tests run as root).
    UnusableCase{"read_only_file", kValidStore, 0444, 0},
    UnusableCase{"read_only_file_no_bits", kValidStore, 0400, 0},
#ifndef _WIN32  // Windows ignores a folder's read-only mark
    UnusableCase{"folder_not_writable", kValidStore, 0, 0555},
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, UnusableStore, ::testing::ValuesIn(kUnusableCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(FileStore, ReadOnlyFolderWithoutAFileCreatesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows ignores a folder's read-only mark";
#endif
    ASSERT_TRUE(std::filesystem::create_directories(folder()));
    ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
    EXPECT_FALSE(Opens(true));
    chmod(folder().c_str(), 0700);
    EXPECT_TRUE(vorntest::ListDir(folder()).empty());
}

TEST_F(FileStore, StoreFileThatIsAFolderDoesNotOpen) {
    ASSERT_TRUE(std::filesystem::create_directories(file()));
    EXPECT_FALSE(Opens(false));
    EXPECT_FALSE(Opens(true));
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

#ifndef _WIN32
// What the hive and the accessor tell of a failed open, and that a success clears it.
TEST_F(FileStore, TellsWhyTheStoreCouldNotBeUsed) {
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_EQ(registry.failure().kind, vorn::IoFailure::NotFound);
    EXPECT_EQ(registry.failure().subject, file());

    PutFile(kValidStore, 0620, 0700);  // writable by the file's group
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\Software\\Mirtland\\Vorn"));
    EXPECT_EQ(registry.failure().kind, vorn::IoFailure::OpenToOthers);
    EXPECT_EQ(registry.failure().subject, file());
    EXPECT_EQ(hive.failure().kind, vorn::IoFailure::OpenToOthers);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
    EXPECT_EQ(registry.failure().kind, vorn::IoFailure::OpenToOthers);
    EXPECT_EQ(vorntest::ReadBytes(file()), kValidStore);

    ASSERT_EQ(chmod(file().c_str(), 0600), 0);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_EQ(registry.failure().kind, vorn::IoFailure::None);
    EXPECT_EQ(hive.failure().kind, vorn::IoFailure::None);
    // A file that does not parse is no failure of the file system's: nothing to tell.
    vorntest::WriteBytes(file(), "REGEDIT4\r\n[broken\r\n");
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_EQ(registry.failure().kind, vorn::IoFailure::None);
}
#endif

TEST_F(FileStore, EmptyStorePathOpensNothing) {
    vorn::FileHive hive("");
    TRegistry registry(hive);
    EXPECT_FALSE(registry.OpenKey("\\Software\\Mirtland\\Vorn", true));
}

// The file damaged after the key was opened: the key goes on reading the file as it was
// opened, a write fails with its message, the damaged file is not overwritten, and a key
// opened afterwards does not open.
TEST_F(FileStore, FileDamagedWhileTheKeyIsOpen) {
    PutFile(kValidStore);
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_TRUE(registry.ReadBool("ReadFile"));

    const std::string damaged = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn\r\n";
    vorntest::WriteBytes(file(), damaged);
    EXPECT_TRUE(registry.ReadBool("ReadFile"));
    try {
        registry.WriteBool("ReadFile", false);
        ADD_FAILURE() << "no error";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'ReadFile' の設定に失敗しました");
    }
    EXPECT_EQ(vorntest::ReadBytes(file()), damaged);
    EXPECT_FALSE(TRegistry(hive).OpenKey("\\Software\\Mirtland\\Vorn", false));
}

TEST_F(FileStore, FileMarkedReadOnlyWhileTheKeyIsOpenIsNotReplaced) {
    PutFile(kValidStore);
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    ASSERT_EQ(chmod(file().c_str(), 0444), 0);
    EXPECT_THROW(registry.WriteString("FileName_Read", "other"), vorn::Error);
    EXPECT_EQ(registry.ReadString("FileName_Read"), "list.txt");
    EXPECT_EQ(vorntest::ReadBytes(file()), std::string(kValidStore));
    EXPECT_EQ(vorntest::FileMode(file()), 0444u);
}

// A store file that may be read but not written opens for reading: its values read as
// any others, every write through it is refused with its message, and it does not open
// with full access. A damaged one does not open at all. The file keeps its bytes.
struct ReadingCase {
    const char* label;
    std::string content;
    unsigned fileMode;    // 0: leave as written
    unsigned folderMode;  // 0: leave as created
    bool opens;
    bool opensWithFullAccess;
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.label;
}

class OpenForReading : public FileStore, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(OpenForReading, ReadsAndRefusesEveryWrite) {
    const ReadingCase& c = GetParam();
    PutFile(c.content, c.fileMode, c.folderMode);
    const unsigned fileModeBefore = vorntest::FileMode(file());
    {
        vorn::FileHive hive(file());
        TRegistry registry(hive);
        EXPECT_EQ(registry.OpenKey("\\Software\\Mirtland\\Vorn", false), c.opensWithFullAccess);
        ASSERT_EQ(registry.OpenKeyReadOnly("\\software\\mirtland\\vorn"), c.opens);
        if (c.opens) {
            EXPECT_TRUE(registry.ReadBool("ReadFile"));
            EXPECT_EQ(registry.ReadString("FileName_Read"), "list.txt");
            EXPECT_EQ(registry.ReadString("FileName_Mac"), "");  // missing
            EXPECT_THROW(registry.WriteString("FileName_Read", "other"), vorn::Error);
            EXPECT_THROW(registry.WriteBool("ReadFile", false), vorn::Error);
            EXPECT_THROW(registry.WriteValues({{"ReadFile", RegValue::Dword(0)}}), vorn::Error);
            EXPECT_THROW(registry.WriteDefaults({{"WriteFile_Mac", RegValue::Dword(0)}}),
                         vorn::Error);
        }
        EXPECT_FALSE(registry.OpenKeyReadOnly("\\Software\\Other"));
    }
    chmod(folder().c_str(), 0700);
    EXPECT_EQ(vorntest::FileMode(file()), fileModeBefore);
    EXPECT_EQ(vorntest::ReadBytes(file()), c.content);
    EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenForReading,
    ::testing::Values(ReadingCase{"read_only_file", kValidStore, 0444, 0, true, false},
                      ReadingCase{"read_only_file_no_bits", kValidStore, 0400, 0, true, false},
#ifndef _WIN32  // Windows ignores a folder's read-only mark
                      ReadingCase{"folder_not_writable", kValidStore, 0, 0555, true, false},
#endif
                      // Writable: a handle opened for reading refuses writes all the same.
                      ReadingCase{"writable", kValidStore, 0, 0, true, true},
                      ReadingCase{"damaged", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software", 0, 0,
                                  false, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Holds the lock of a folder on a thread of its own until Release(): the lock keeps out
// every other holder, in this process as in others.
class HeldLock {
public:
    explicit HeldLock(const std::string& folder)
        : thread_([this, folder] {
              vorn::os::DirectoryLock lock(folder);
              std::unique_lock<std::mutex> hold(mutex_);
              held_ = lock.locked();
              ready_ = true;
              changed_.notify_all();
              changed_.wait(hold, [this] { return released_; });
          }) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return ready_; });
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { Release(); }

    bool held() {
        std::lock_guard<std::mutex> hold(mutex_);
        return held_;
    }
    // Lets go of the lock, and returns once it has.
    void Release() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool held_ = false;
    bool released_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

// What a hive reports of its waits for the lock, as "waiting <folder>", "gave up <folder>".
struct LockEvents {
    void Record(vorn::FileHive& hive) {
        hive.SetLockReport([this](vorn::FileHive::LockEvent event, const std::string& folder) {
            seen.push_back((event == vorn::FileHive::LockEvent::Waiting ? "waiting " : "gave up ") +
                           folder);
            if (onWaiting && event == vorn::FileHive::LockEvent::Waiting) onWaiting();
        });
    }
    std::vector<std::string> seen;
    std::function<void()> onWaiting;
};

// A write that finds the lock held waits a bounded time, reports that it waits and that it
// gave up, and is refused with its message. Opening a key that exists and reading it take
// no lock; creating a key does, and is refused the same way.
TEST_F(FileStore, WriteGivesUpOnAHeldLockAndReportsIt) {
    PutFile(kValidStore);
    HeldLock other(folder());
    ASSERT_TRUE(other.held());
    vorn::FileHive hive(file(), std::chrono::milliseconds(300), std::chrono::milliseconds(50));
    LockEvents events;
    events.Record(hive);
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_EQ(registry.ReadString("FileName_Read"), "list.txt");
    EXPECT_TRUE(events.seen.empty());
    try {
        registry.WriteValues({{"FileName_Read", RegValue::String("other")}});
        ADD_FAILURE() << "no error";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'FileName_Read' の設定に失敗しました");
    }
    const std::vector<std::string> waitedAndGaveUp = {"waiting " + folder(), "gave up " + folder()};
    EXPECT_EQ(events.seen, waitedAndGaveUp);
    events.seen.clear();
    EXPECT_FALSE(registry.OpenKey("\\Software\\Other", true));
    EXPECT_EQ(events.seen, waitedAndGaveUp);
    EXPECT_EQ(vorntest::ReadBytes(file()), std::string(kValidStore));

    // Once it is free, a write takes it at once and reports nothing.
    other.Release();
    events.seen.clear();
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    registry.WriteString("FileName_Read", "other");
    EXPECT_EQ(registry.ReadString("FileName_Read"), "other");
    EXPECT_TRUE(events.seen.empty());
}

// A write that has begun to wait goes on as soon as the holder lets go: here the holder
// lets go when the wait is reported.
TEST_F(FileStore, WriteThatWaitsGoesOnWhenTheLockIsReleased) {
    PutFile(kValidStore);
    HeldLock other(folder());
    ASSERT_TRUE(other.held());
    vorn::FileHive hive(file(), vorn::FileHive::kLockWaitLimit, std::chrono::milliseconds(0));
    LockEvents events;
    events.Record(hive);
    events.onWaiting = [&] { other.Release(); };
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    registry.WriteString("FileName_Read", "other");
    EXPECT_EQ(events.seen, std::vector<std::string>{"waiting " + folder()});
    EXPECT_EQ(registry.ReadString("FileName_Read"), "other");
}

// The first-run defaults go to the file as one replace: a value already stored is kept,
// the others are added in their order, and a store that refuses keeps its bytes whole.
TEST_F(FileStore, DefaultsAreStoredTogetherAndKeepStoredValues) {
    PutFile(kValidStore);
    const std::vector<std::pair<std::string, vorn::RegValue>> defaults = {
        {"ReadFile", vorn::RegValue::Dword(0)},
        {"FileName_Read", vorn::RegValue::String("iplist.txt")},
        {"WriteFile_Win32", vorn::RegValue::Dword(1)},
    };
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    registry.WriteDefaults(defaults);
    EXPECT_EQ(vorntest::ReadBytes(file()), std::string(kValidStore)
                                               .insert(std::string(kValidStore).size() - 2,
                                                       "\"WriteFile_Win32\"=dword:00000001\r\n"));
    EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});

#ifndef _WIN32
    PutFile(kValidStore);
    ASSERT_EQ(chmod(file().c_str(), 0444), 0);
    try {
        registry.WriteDefaults(defaults);
        ADD_FAILURE() << "a read-only store took the defaults";
    } catch (const vorn::Error& e) {
        EXPECT_EQ(std::string(e.what()), "'ReadFile' の設定に失敗しました");
    }
    EXPECT_EQ(vorntest::ReadBytes(file()), std::string(kValidStore));
#endif
}

#ifdef __linux__
// The replaces of the store file that `body` makes.
int ReplacesOf(const std::string& folder, const std::function<void()>& body) {
    return vorntest::RenamesOnto(folder, "Vorn.reg", body);
}

// A first run creates the key with its defaults in one replace of the file. A key that
// another copy created meanwhile keeps what it holds and gains the defaults it lacks, also
// in one replace; a key holding them all is not written.
TEST_F(FileStore, KeyWithItsDefaultsIsOneReplace) {
    const std::vector<std::pair<std::string, RegValue>> defaults = {
        {"ReadFile", RegValue::Dword(0)},
        {"FileName_Read", RegValue::String("iplist.txt")},
        {"WriteFile_Win32", RegValue::Dword(1)},
    };
    const std::string header = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n";
    const std::string allDefaults = header +
                                    "\"ReadFile\"=dword:00000000\r\n"
                                    "\"FileName_Read\"=\"iplist.txt\"\r\n"
                                    "\"WriteFile_Win32\"=dword:00000001\r\n\r\n";
    const std::string keptAndAdded = header +
                                     "\"ReadFile\"=dword:00000001\r\n"
                                     "\"FileName_Read\"=\"list.txt\"\r\n"
                                     "\"WriteFile_Win32\"=dword:00000001\r\n\r\n";
    const struct {
        const char* name;
        std::optional<std::string> before;
        std::string after;
        int replaces;
    } cases[] = {
        {"no file", std::nullopt, allDefaults, 1},
        {"key holding two values", std::string(kValidStore), keptAndAdded, 1},
        {"key holding all", allDefaults, allDefaults, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        if (c.before) PutFile(*c.before);
        vorn::FileHive hive(file());
        TRegistry registry(hive);
        bool opened = false;
        EXPECT_EQ(ReplacesOf(folder(),
                             [&] {
                                 opened = registry.OpenKeyWithDefaults("\\Software\\Mirtland\\Vorn",
                                                                       defaults);
                             }),
                  c.replaces);
        EXPECT_TRUE(opened);
        EXPECT_EQ(vorntest::ReadBytes(file()), c.after);
        EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});
    }
}

// Values written together are one replace of the file, in their order, a value already
// there changed where it stands.
TEST_F(FileStore, ValuesWrittenTogetherAreOneReplace) {
    PutFile(kValidStore);
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Mirtland\\Vorn", false));
    EXPECT_EQ(ReplacesOf(folder(),
                         [&] {
                             registry.WriteValues({{"WriteFile_Mac", RegValue::Dword(1)},
                                                   {"FileName_Read", RegValue::String("new.txt")},
                                                   {"FileName_Mac", RegValue::String("m")}});
                         }),
              1);
    EXPECT_EQ(vorntest::ReadBytes(file()),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"
              "\"ReadFile\"=dword:00000001\r\n\"FileName_Read\"=\"new.txt\"\r\n"
              "\"WriteFile_Mac\"=dword:00000001\r\n\"FileName_Mac\"=\"m\"\r\n\r\n");
    EXPECT_EQ(vorntest::ListDir(folder()), std::vector<std::string>{"Vorn.reg"});
}

// A folder that cannot be written gets no store, and a store file marked read-only keeps
// its bytes: in both the key does not open, as with OpenKey.
TEST_F(FileStore, KeyWithDefaultsRefusedByTheStore) {
    const std::vector<std::pair<std::string, RegValue>> defaults = {
        {"ReadFile", RegValue::Dword(0)}, {"WriteFile_Win32", RegValue::Dword(1)}};
    std::filesystem::create_directories(folder());
    ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
    {
        vorn::FileHive hive(file());
        TRegistry registry(hive);
        EXPECT_FALSE(registry.OpenKeyWithDefaults("\\Software\\Mirtland\\Vorn", defaults));
    }
    ASSERT_EQ(chmod(folder().c_str(), 0700), 0);
    EXPECT_TRUE(vorntest::ListDir(folder()).empty());

    PutFile(kValidStore);
    ASSERT_EQ(chmod(file().c_str(), 0444), 0);
    vorn::FileHive hive(file());
    TRegistry registry(hive);
    EXPECT_FALSE(registry.OpenKeyWithDefaults("\\Software\\Mirtland\\Vorn", defaults));
    EXPECT_EQ(vorntest::ReadBytes(file()), std::string(kValidStore));
}
#endif

TEST_F(FileStore, DefaultStorePathFollowsXdgConfigHome) {
#ifdef _WIN32
    // Windows: the roaming application data folder.
    vorntest::ScopedEnv appdata("APPDATA", dir / "cfg");
    EXPECT_EQ(vorn::DefaultStorePath(), dir / "cfg" + "\\Mirtland\\Vorn.reg");
#else
    {
        vorntest::ScopedEnv xdg("XDG_CONFIG_HOME", dir / "cfg");
        EXPECT_EQ(vorn::DefaultStorePath(), dir / "cfg/Mirtland/Vorn.reg");
    }
    {
        // A relative folder is not taken: the home folder's .config is.
        vorntest::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
        vorntest::ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(vorn::DefaultStorePath(), dir / "home/.config/Mirtland/Vorn.reg");
    }
#endif
}

}  // namespace
