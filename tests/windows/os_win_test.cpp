// The Windows back ends of os/ on a real folder: atomic replace, the read-only attribute,
// untranslated bytes, names relative to the current folder, locking, and paths.

#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: sddl.h needs its definitions.
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "generate/addresslist.h"
#include "os/os.h"
#include "tests/support/support.h"
#include "text/error.h"

namespace {

namespace os = vorn::os;
using vorn::IoError;
using vorn::IoFailure;

// A fresh folder below the temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH];
        DWORD n = GetTempPathA(MAX_PATH, base);
        static std::atomic<int> counter{0};
        path_ = std::string(base, n) + "vorn-wintest-" + std::to_string(GetCurrentProcessId()) +
                "-" + std::to_string(counter.fetch_add(1));
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() { Remove(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return names;
    }

private:
    static void Remove(const std::string& path) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                std::string child = path + "\\" + name;
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(child);
                } else {
                    DeleteFileA(child.c_str());
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path.c_str());
    }

    std::string path_;
};

using vorntest::ReadBytes;
using vorntest::WriteBytes;

// Every byte value, and the line ends and end-of-file mark that a text mode would change.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    bytes += "\r\n\n\r\x1a\r\n";
    return bytes;
}

bool WriteFileNamed(const std::string& name, const std::string& bytes, IoError& error) {
    auto file = os::OpenOutputFile(name, error);
    if (!file) return false;
    file->Write(bytes);
    if (!file->Commit()) {
        error = file->error();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Output files.

TEST(WindowsOutputFile, BytesReachTheDiskUntranslated) {
    TempFolder dir;
    IoError error;
    ASSERT_TRUE(WriteFileNamed(dir / "out.bin", AllBytes(), error)) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "out.bin"), AllBytes());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
}

TEST(WindowsOutputFile, ReplacesALongerFileWhole) {
    TempFolder dir;
    WriteBytes(dir / "out.txt", std::string(10000, 'x'));
    IoError error;
    ASSERT_TRUE(WriteFileNamed(dir / "out.txt", "new\r\n", error)) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "new\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.txt"});
}

// The replaced file's own marks stay with the name, as when the file is saved in place.
TEST(WindowsOutputFile, ReplacedFileKeepsItsAttributes) {
    TempFolder dir;
    WriteBytes(dir / "out.txt", "old");
    ASSERT_TRUE(SetFileAttributesA((dir / "out.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    IoError error;
    ASSERT_TRUE(WriteFileNamed(dir / "out.txt", "new", error)) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "out.txt"), "new");
    DWORD attributes = GetFileAttributesA((dir / "out.txt").c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
}

// A file with a second name is written where it stands: both names show the new content.
TEST(WindowsOutputFile, FileWithTwoNamesIsWrittenInPlace) {
    TempFolder dir;
    WriteBytes(dir / "a.lst", std::string(300, 'o'));
    ASSERT_TRUE(CreateHardLinkA((dir / "b.lst").c_str(), (dir / "a.lst").c_str(), nullptr));
    IoError error;
    ASSERT_TRUE(WriteFileNamed(dir / "a.lst", AllBytes(), error)) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "a.lst"), AllBytes());
    EXPECT_EQ(ReadBytes(dir / "b.lst"), AllBytes());
    ASSERT_TRUE(WriteFileNamed(dir / "b.lst", "new", error)) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "a.lst"), "new");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.lst", "b.lst"}));
}

// Content too large to hold in memory goes through a scratch file on its way in place.
TEST(WindowsOutputFile, LargeContentIsWrittenInPlaceWhole) {
    TempFolder dir;
    WriteBytes(dir / "a.lst", "old");
    ASSERT_TRUE(CreateHardLinkA((dir / "b.lst").c_str(), (dir / "a.lst").c_str(), nullptr));
    std::string content;
    for (int i = 0; content.size() < (3u << 20); ++i) content += std::to_string(i) + "\r\n";
    IoError error;
    auto file = os::OpenOutputFile(dir / "a.lst", error);
    ASSERT_TRUE(file) << error.detail;
    for (std::size_t at = 0; at < content.size(); at += 100000)
        file->Write(content.substr(at, 100000));
    ASSERT_TRUE(file->Commit()) << file->error().detail;
    EXPECT_EQ(ReadBytes(dir / "b.lst"), content);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.lst", "b.lst"}));
}

// Another writer's lock on a file written in place keeps the overwrite waiting; one that
// is never released fails it after a bounded wait, with the old content intact.
TEST(WindowsOutputFile, OverwriteInPlaceWaitsForAnotherWritersLock) {
    TempFolder dir;
    WriteBytes(dir / "a.lst", "old");
    ASSERT_TRUE(CreateHardLinkA((dir / "b.lst").c_str(), (dir / "a.lst").c_str(), nullptr));
    HANDLE other = CreateFileA((dir / "b.lst").c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7FFFFFFF;  // where every writer of the program takes its lock
    ASSERT_TRUE(
        LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    IoError error;
    EXPECT_FALSE(WriteFileNamed(dir / "a.lst", "new", error));
    EXPECT_EQ(error.kind, IoFailure::Busy);
    EXPECT_EQ(ReadBytes(dir / "a.lst"), "old");
    CloseHandle(other);
    ASSERT_TRUE(WriteFileNamed(dir / "a.lst", "new", error)) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "b.lst"), "new");
}

// Temporary files that a dead writer left beside a file are removed when the file is next
// written; a live writer's (held open, shared with no one) and other files stay.
TEST(WindowsOutputFile, NextWriteRemovesDeadTemporariesOnly) {
    TempFolder dir;
    WriteBytes(dir / "ip.lst", "old");
    WriteBytes(dir / ".ip.lst.vorn-0123abcd", "dead");
    WriteBytes(dir / ".ip.lst.vorn-live0000", "live");
    WriteBytes(dir / ".other.lst.vorn-0123abcd", "another file's");
    WriteBytes(dir / ".ip.lst.vorn-notes", "not the pattern");
    HANDLE live = CreateFileA((dir / ".ip.lst.vorn-live0000").c_str(), GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);
    IoError error;
    ASSERT_TRUE(WriteFileNamed(dir / "ip.lst", "new", error)) << error.detail;
    auto names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".ip.lst.vorn-live0000", ".ip.lst.vorn-notes",
                                               ".other.lst.vorn-0123abcd", "ip.lst"}));
    CloseHandle(live);
    ASSERT_TRUE(WriteFileNamed(dir / "ip.lst", "newer", error)) << error.detail;
    EXPECT_FALSE(ReadBytes(dir / ".ip.lst.vorn-live0000").has_value());
}

// The access control list of a file, in the security descriptor language.
std::string AccessControl(const std::string& path) {
    DWORD needed = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed ? needed : 1);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                          &needed)) {
        return "(unreadable)";
    }
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return "(unconvertible)";
    }
    std::string result = text;
    LocalFree(text);
    return result;
}

// A replaced file keeps the access control list it had, not the one that a new file in
// its folder inherits.
TEST(WindowsOutputFile, ReplacedFileKeepsItsAccessControl) {
    TempFolder dir;
    const std::string name = dir / "out.reg", fresh = dir / "fresh.reg";
    WriteBytes(name, "old");
    WriteBytes(fresh, "a new file's list");
    PSECURITY_DESCRIPTOR own = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;OW)(A;;FR;;;BU)", SDDL_REVISION_1, &own, nullptr));
    const bool set = SetFileSecurityA(name.c_str(), DACL_SECURITY_INFORMATION, own);
    LocalFree(own);
    ASSERT_TRUE(set) << GetLastError();
    const std::string before = AccessControl(name);
    if (before == AccessControl(fresh)) {
        GTEST_SKIP() << "this system does not keep a list set on a file apart from its "
                        "folder's ("
                     << before << ")";
    }
    IoError error;
    ASSERT_TRUE(WriteFileNamed(name, "new", error)) << error.detail;
    EXPECT_EQ(ReadBytes(name), "new");
    EXPECT_EQ(AccessControl(name), before);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fresh.reg", "out.reg"}));
}

// The null device takes the bytes as a plain open would give them to it.
TEST(WindowsOutputFile, NullDeviceIsWrittenDirectly) {
    IoError error;
    EXPECT_TRUE(WriteFileNamed("NUL", AllBytes(), error)) << error.detail;
}

TEST(WindowsOutputFile, RelativeNameLandsInTheCurrentFolderOfTheOpen) {
    TempFolder dir;
    TempFolder other;
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    IoError error;
    auto file = os::OpenOutputFile("rel.lst", error);
    // Changing folders before the commit does not move the file.
    SetCurrentDirectoryA(other.path().c_str());
    bool committed = false;
    if (file) {
        file->Write("x\r\n");
        committed = file->Commit();
    }
    SetCurrentDirectoryA(previous);
    ASSERT_TRUE(committed) << error.detail;
    EXPECT_EQ(ReadBytes(dir / "rel.lst"), "x\r\n");
    EXPECT_TRUE(other.Names().empty());
}

struct RefusedCase {
    const char* label;
    IoFailure kind;
};

class WindowsOutputRefused : public ::testing::TestWithParam<RefusedCase> {};

// Each refusal leaves what stood there as it was, and no temporary file.
TEST_P(WindowsOutputRefused, LeavesTheFolderAsItWas) {
    const RefusedCase& c = GetParam();
    TempFolder dir;
    std::string name;
    switch (c.kind) {
        case IoFailure::ReadOnly:
            name = dir / "ro.reg";
            WriteBytes(name, "old");
            ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
            break;
        case IoFailure::IsDirectory:
            name = dir / "folder";
            ASSERT_TRUE(CreateDirectoryA(name.c_str(), nullptr));
            break;
        case IoFailure::NotFound:
            name = dir / "missing\\x.reg";
            break;
        case IoFailure::EmptyName:
            break;
        default:
            FAIL();
    }
    const std::vector<std::string> before = dir.Names();
    IoError error;
    EXPECT_EQ(os::OpenOutputFile(name, error), nullptr);
    EXPECT_EQ(error.kind, c.kind) << error.detail;
    EXPECT_EQ(dir.Names(), before);
    if (c.kind == IoFailure::ReadOnly) {
        EXPECT_EQ(ReadBytes(name), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, WindowsOutputRefused,
                         ::testing::Values(RefusedCase{"read_only_attribute", IoFailure::ReadOnly},
                                           RefusedCase{"folder", IoFailure::IsDirectory},
                                           RefusedCase{"missing_folder", IoFailure::NotFound},
                                           RefusedCase{"empty_name", IoFailure::EmptyName}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// A file that another program holds open without sharing deletion cannot be replaced: the
// commit fails, the old content stays, and the temporary file goes.
TEST(WindowsOutputFile, FailedReplaceKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder dir;
    const std::string name = dir / "held.lst";
    WriteBytes(name, "old content");
    IoError error;
    auto file = os::OpenOutputFile(name, error);
    ASSERT_TRUE(file) << error.detail;
    file->Write("new");
    HANDLE held = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    bool committed = file->Commit();
    CloseHandle(held);
    EXPECT_FALSE(committed);
    EXPECT_NE(file->error().kind, IoFailure::None);
    EXPECT_EQ(ReadBytes(name), "old content");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"held.lst"});
}

TEST(WindowsOutputFile, UncommittedFileLeavesNoTrace) {
    TempFolder dir;
    WriteBytes(dir / "keep.lst", "old");
    {
        IoError error;
        auto file = os::OpenOutputFile(dir / "keep.lst", error);
        ASSERT_TRUE(file);
        file->Write("new");
    }
    EXPECT_EQ(ReadBytes(dir / "keep.lst"), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep.lst"});
}

// ---------------------------------------------------------------------------------------
// Reading.

TEST(WindowsInputFile, ListFileIsReadInBinary) {
    TempFolder dir;
    WriteBytes(dir / "list.txt", "a\r\n\x1a\r\nb\nc\r\r\n");
    auto lines = vorn::LoadAddressList(dir / "list.txt").ToVector();
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "\x1a", "b", "c", ""}));

    std::string out;
    bool tooLarge = false;
    IoError error;
    WriteBytes(dir / "all.bin", AllBytes());
    ASSERT_TRUE(os::ReadWholeFile(dir / "all.bin", 1 << 20, out, tooLarge, error));
    EXPECT_EQ(out, AllBytes());
    EXPECT_FALSE(os::ReadWholeFile(dir / "all.bin", 10, out, tooLarge, error));
    EXPECT_TRUE(tooLarge);
}

TEST(WindowsInputFile, FolderAndMissingFileDoNotOpen) {
    TempFolder dir;
    os::InputFile file;
    IoError error;
    EXPECT_FALSE(file.Open(dir.path(), false, error));
    EXPECT_EQ(error.kind, IoFailure::IsDirectory);
    EXPECT_FALSE(file.Open(dir / "none.txt", false, error));
    EXPECT_EQ(error.kind, IoFailure::NotFound);
    EXPECT_FALSE(error.detail.empty());
}

// The list file is shared for reading only: another program's handle that may write it
// keeps the list from loading, a handle that only reads does not.
struct OtherHolder {
    const char* name;
    DWORD access;
    DWORD share;
    bool loads;
};

class WindowsListSharing : public ::testing::TestWithParam<OtherHolder> {};

TEST_P(WindowsListSharing, ListLoadsOnlyWhenNoOtherCanWrite) {
    const OtherHolder& other = GetParam();
    TempFolder dir;
    const std::string path = dir / "iplist.txt";
    WriteBytes(path, "192.168.1.255\r\n10.0.0.255\r\n");
    HANDLE held = CreateFileA(path.c_str(), other.access, other.share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    if (other.loads) {
        EXPECT_EQ(vorn::LoadListText(path), "192.168.1.255\r\n10.0.0.255\r\n");
        EXPECT_EQ(vorn::LoadAddressList(path).size(), 2u);
    } else {
        try {
            vorn::LoadListText(path);
            ADD_FAILURE() << "a list that another program may write was loaded";
        } catch (const vorn::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      vorn::FormatText(vorn::kMsgCannotOpenFile, vorn::UserText(path)).utf8());
        }
        os::InputFile file;
        IoError error;
        EXPECT_FALSE(file.Open(path, true, error));
        EXPECT_EQ(error.kind, IoFailure::AccessDenied);
    }
    CloseHandle(held);
    // Once the other program has let go, the list loads.
    EXPECT_EQ(vorn::LoadListText(path), "192.168.1.255\r\n10.0.0.255\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    OtherPrograms, WindowsListSharing,
    ::testing::Values(OtherHolder{"WriterSharingAll", GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                      OtherHolder{"ReaderAndWriter", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
                      OtherHolder{"ReaderSharingRead", GENERIC_READ, FILE_SHARE_READ, true},
                      OtherHolder{"ReaderSharingAll", GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true}),
    [](const ::testing::TestParamInfo<OtherHolder>& testInfo) { return testInfo.param.name; });

TEST(WindowsInputFile, OthersMayReadButNotWriteWhileTheListIsRead) {
    TempFolder dir;
    const std::string path = dir / "iplist.txt";
    WriteBytes(path, "1.2.3.4\r\n");
    os::InputFile file;
    IoError error;
    ASSERT_TRUE(file.Open(path, true, error));
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

// ---------------------------------------------------------------------------------------
// Folders, attributes and locks.

TEST(WindowsFolders, ReadOnlyAttributeMarksFilesButNotFolders) {
    TempFolder dir;
    WriteBytes(dir / "f", "x");
    EXPECT_FALSE(os::IsMarkedReadOnly(dir / "f"));
    ASSERT_TRUE(SetFileAttributesA((dir / "f").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(os::IsMarkedReadOnly(dir / "f"));

    // Explorer marks customised folders so; Windows lets files be made in them all the same.
    ASSERT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesA((dir / "d").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(os::IsMarkedReadOnly(dir / "d"));
    EXPECT_TRUE(os::IsWritableDirectory(dir / "d"));
    SetFileAttributesA((dir / "d").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"d", "f"}));
}

TEST(WindowsFolders, KindsOfPaths) {
    TempFolder dir;
    WriteBytes(dir / "f", "x");
    EXPECT_EQ(os::KindOf(dir / "f"), os::PathKind::File);
    EXPECT_EQ(os::KindOf(dir.path()), os::PathKind::Directory);
    EXPECT_EQ(os::KindOf(dir / "none"), os::PathKind::Missing);
    EXPECT_FALSE(os::IsWritableDirectory(dir / "f"));
}

TEST(WindowsFolders, MakeDirectoriesCreatesEveryLevel) {
    TempFolder dir;
    EXPECT_TRUE(os::MakeDirectories(dir / "a\\b/c"));
    EXPECT_EQ(os::KindOf(dir / "a\\b\\c"), os::PathKind::Directory);
    EXPECT_TRUE(os::MakeDirectories(dir / "a\\b\\c\\"));
    WriteBytes(dir / "file", "x");
    EXPECT_FALSE(os::MakeDirectories(dir / "file\\sub"));
}

// Two holders of the lock of one folder, however spelled, never overlap.
TEST(WindowsFolders, DirectoryLockExcludesOtherHolders) {
    TempFolder dir;
    std::string upper = dir.path();
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::atomic<bool> second{false};
    std::thread other;
    {
        os::DirectoryLock lock(dir.path());
        ASSERT_TRUE(lock.locked());
        other = std::thread([&] {
            os::DirectoryLock again(upper + "\\");
            second = again.locked();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(second.load());
    }
    other.join();
    EXPECT_TRUE(second.load());
    EXPECT_FALSE(os::DirectoryLock(dir / "missing").locked());
}

TEST(WindowsFolders, ConfigFolderIsAppData) {
    const char* appdata = std::getenv("APPDATA");
    ASSERT_NE(appdata, nullptr);
    EXPECT_EQ(os::UserConfigDirectory(), appdata);
}

// ---------------------------------------------------------------------------------------
// Path helpers.

struct ParentCase {
    const char* path;
    const char* parent;
};

class WindowsParentDirectory : public ::testing::TestWithParam<ParentCase> {};

TEST_P(WindowsParentDirectory, Splits) {
    EXPECT_EQ(os::ParentDirectory(GetParam().path), GetParam().parent);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsParentDirectory,
    ::testing::Values(ParentCase{"C:\\lists\\ip.lst", "C:\\lists"},
                      ParentCase{"C:\\ip.lst", "C:\\"}, ParentCase{"C:ip.lst", "C:"},
                      ParentCase{"ip.lst", "."}, ParentCase{"sub/ip.lst", "sub"},
                      ParentCase{"\\ip.lst", "\\"},
                      ParentCase{"\\\\server\\share\\ip.lst", "\\\\server\\share\\"},
                      ParentCase{"\\\\server\\share\\d\\ip.lst", "\\\\server\\share\\d"}));

TEST(WindowsPaths, JoinAddsABackslashOnlyWhereNeeded) {
    EXPECT_EQ(os::JoinPath("C:\\", "a"), "C:\\a");
    EXPECT_EQ(os::JoinPath("C:", "a"), "C:a");
    EXPECT_EQ(os::JoinPath("dir", "a"), "dir\\a");
    EXPECT_EQ(os::JoinPath("dir/", "a"), "dir/a");
    EXPECT_EQ(os::JoinPath("", "a"), "a");
}

// In a double-byte code page the second byte of a character may be 0x5C, the backslash:
// "\x95\x5c" is one character in Shift-JIS, not a folder separator.
TEST(WindowsPaths, SecondByteOfADoubleByteCharacterIsNoSeparator) {
    if (!IsDBCSLeadByte(0x95)) {
        GTEST_SKIP() << "the ANSI code page (" << GetACP() << ") is not double-byte";
    }
    EXPECT_EQ(os::ParentDirectory("C:\\\x95\x5c\\ip.lst"), "C:\\\x95\x5c");
    EXPECT_EQ(os::ParentDirectory("\x95\x5c"), ".");
    EXPECT_EQ(os::JoinPath("\x95\x5c", "a"), "\x95\x5c\\a");
}

}  // namespace
