// The folder the program starts its work in: started in the folder of its own .exe, the
// user's Documents; anywhere else, where it was started.

#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: shlobj.h needs its definitions.
#include <shlobj.h>

#include <string>

#include "os/startfolder.h"

namespace {

std::wstring CurrentFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, path);
    return std::wstring(path, n);
}

// The current folder, restored at the end of the test.
class KeepCurrentFolder : public ::testing::Test {
protected:
    void TearDown() override { SetCurrentDirectoryW(saved_.c_str()); }

private:
    std::wstring saved_ = CurrentFolder();
};

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring Documents() {
    wchar_t path[MAX_PATH];
    EXPECT_TRUE(
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)));
    return path;
}

using LeaveProgramFolderWin = KeepCurrentFolder;

TEST_F(LeaveProgramFolderWin, FromItsOwnFolderToDocuments) {
    // Spelt otherwise than GetModuleFileName spells it: with a trailing backslash.
    ASSERT_TRUE(SetCurrentDirectoryW((ProgramFolder() + L"\\").c_str()));
    EXPECT_TRUE(vorn::os::LeaveProgramFolder());
    EXPECT_EQ(CurrentFolder(), Documents());
}

TEST_F(LeaveProgramFolderWin, AnyOtherFolderStays) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    for (const std::wstring& folder : {std::wstring(temp), ProgramFolder() + L"\\.."}) {
        ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
        const std::wstring before = CurrentFolder();
        EXPECT_FALSE(vorn::os::LeaveProgramFolder());
        EXPECT_EQ(CurrentFolder(), before);
    }
}

}  // namespace
