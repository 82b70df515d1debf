// Names at the system's limits, and a list file too large for the text area: an output
// name of 4,096 bytes, and a sparse list file of 2 GB, which is refused at once without
// being read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "generate/addresslist.h"
#include "generate/generation.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/support.h"
#include "text/error.h"

namespace {

using namespace vorntest;

class OutputName : public ::testing::Test {
protected:
    // A run with Win32 written to `name` and Etc to a plain file beside it.
    vorn::RunResult Run(const std::string& name, RecordingMessages& messages) {
        vorn::SettingsValues values = vorn::DefaultSettings();
        values[vorn::Setting::FileName_Win32].text = name;
        values[vorn::Setting::WriteFile_Etc].on = true;
        values[vorn::Setting::FileName_Etc].text = scratch / "ip.lst";
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages none;
        vorn::EnsureSettingsKey(none);
        EXPECT_EQ(vorn::SaveAllSettings(values, none), vorn::SaveResult::Saved);
        return vorn::RunGeneration(vorn::AddressList::FromText("10.0.0.255\r\n"), messages);
    }

    // Folders of 200-byte names below the scratch folder, deep enough that a file name of
    // `total` bytes fits in the last one; returns that file's name.
    std::string DeepName(std::size_t total) {
        std::string path = scratch.path();
        while (path.size() + 1 + 200 + 1 + 16 < total) {
            path += "/" + std::string(200, 'd');
            EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        }
        path += "/";
        path += std::string(total - path.size(), 'f');
        return path;
    }

    ScratchDir scratch;
    vorn::FileHive hive{scratch / "config/Mirtland/Vorn.reg"};
};

TEST_F(OutputName, OfTheLongestAllowedLengthIsWritten) {
    RecordingMessages messages;
    const std::string name = scratch / std::string(255, 'n');
    vorn::RunResult run = Run(name, messages);
    EXPECT_EQ(run.targets[0].state, vorn::TargetResult::State::Written);
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgFilesWritten});
    EXPECT_EQ(ReadBytesOrThrow(name).rfind("REGEDIT4\r\n", 0), 0u);
    EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

struct TooLong {
    const char* label;
    bool deep;          // through existing folders, or one name
    std::size_t bytes;  // the whole name's length
};

void PrintTo(const TooLong& c, std::ostream* os) {
    *os << c.label;
}

class TooLongOutputName : public OutputName, public ::testing::WithParamInterface<TooLong> {};

TEST_P(TooLongOutputName, FailsThatTargetInWordsAndTheOthersAreWritten) {
    const TooLong& c = GetParam();
    const std::string name = c.deep ? DeepName(c.bytes) : scratch / std::string(c.bytes, 'n');
    if (c.deep) {
        ASSERT_EQ(name.size(), c.bytes);
    } else {
        ASSERT_EQ(name.size(), scratch.path().size() + 1 + c.bytes);
    }
    RecordingMessages messages;
    vorn::RunResult run = Run(name, messages);
    ASSERT_EQ(run.targets.size(), 4u);
    EXPECT_EQ(run.targets[0].state, vorn::TargetResult::State::Failed);
    EXPECT_EQ(run.targets[0].error.kind, vorn::IoFailure::NameTooLong);
    EXPECT_EQ(run.targets[3].state, vorn::TargetResult::State::Written);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind(vorn::kMsgSomeFilesFailed, 0), 0u);
    EXPECT_NE(messages.shown[0].find("ファイル名が長すぎます"), std::string::npos);
    EXPECT_EQ(ReadBytesOrThrow(scratch / "ip.lst"), "255.255.255.255,10.0.0.255\r\n");
    EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

const TooLong kTooLong[] = {
    {"one_name_of_256_bytes", false, 256},
    {"one_name_of_4096_bytes", false, 4096},
    {"path_of_4096_bytes", true, 4096},
};

INSTANTIATE_TEST_SUITE_P(Table, TooLongOutputName, ::testing::ValuesIn(kTooLong),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// A sparse list file of 2 GB, as the open dialog's "すべてのﾌｧｲﾙ (*.*)" lets the user
// choose it.
class HugeListFile : public ::testing::Test {
protected:
    void SetUp() override {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const off_t size = off_t{2} * 1024 * 1024 * 1024;
        if (ftruncate(fd, size) != 0) {
            close(fd);
            GTEST_SKIP() << "The file system here cannot hold a sparse file of 2 GB";
        }
        close(fd);
    }

    ScratchDir scratch;
    std::string path = scratch / "huge.txt";
};

// The text area takes a text up to its first NUL: a file of 2 GB whose first byte is NUL
// holds an empty text, read in one piece, however large the file.
TEST_F(HugeListFile, GivesTheTextAreaTheTextBeforeItsFirstNulInOnePiece) {
    const long long before = BytesReadSoFar();
    EXPECT_EQ(vorn::LoadListText(path), "");
    const long long after = BytesReadSoFar();
    if (before >= 0 && after >= 0) {
        EXPECT_LT(after - before, 2 << 20) << "read past the NUL";
    }
}

// A text that is larger than the text area takes is refused after at most the limit was
// read, however large the file.
TEST(HugeListText, IsRefusedForTheTextAreaOnceItPassesTheLimit) {
    ScratchDir scratch;
    const std::string path = scratch / "big.txt";
    const std::string line = "10.0.0.255\r\n";
    std::string text;
    while (text.size() <= 2 * vorn::kTextAreaLimit) text += line;
    WriteBytes0644OrThrow(path, text);
    const long long before = BytesReadSoFar();
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText(path); }), vorn::kMsgTextTooLarge);
    const long long after = BytesReadSoFar();
    if (before >= 0 && after >= 0) {
        EXPECT_LT(after - before, static_cast<long long>(vorn::kTextAreaLimit + (2 << 20)));
    }
}

TEST_F(HugeListFile, GivesTheCommandLineToolTheTextBeforeItsFirstNulInOneRead) {
    // The file is all NUL bytes: its list is empty, found in the first piece read.
    const long long before = BytesReadSoFar();
    EXPECT_EQ(vorn::LoadAddressList(path).size(), 0u);
    const long long after = BytesReadSoFar();
    if (before >= 0 && after >= 0) {
        EXPECT_LE(after - before, 4ll << 20);
    }
}

// The check sees the same empty list, and says so, with how much of the file the NUL at
// its start leaves out.
TEST_F(HugeListFile, IsAFindingOfTheCheckThatReadsOnePiece) {
    ScratchDir config;
    std::string output;
    EXPECT_EQ(
        RunProgram({VORNGEN_PATH, "--check", path}, {"XDG_CONFIG_HOME=" + config.path()}, output),
        1);
    EXPECT_EQ(output, path +
                          ":1: \"\": a NUL byte: the list ends here; 2147483647 bytes after it "
                          "are ignored\n" +
                          path +
                          ": the list holds no address, and a run writes every file without "
                          "one\n");
}

}  // namespace
