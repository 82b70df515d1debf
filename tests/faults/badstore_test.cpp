// A store that cannot be used: a folder in its place, an empty file, random bytes, a line
// of 100 MB, a config folder that cannot be written. None of it is overwritten or removed,
// nothing crashes, and the user is told in words wherever the program's rules tell them
// anything: by the generation run, and by the command-line tool.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "faultsupport.h"
#include "generate/generation.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/storedsettings.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;

// A folder and those it lies in, as mkdir -p makes them.
void MakeFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    ASSERT_FALSE(error) << path << ": " << error.message();
}

// Counts the reads of a file while it lives (inotify's IN_ACCESS).
class ReadWatch {
public:
    explicit ReadWatch(const std::string& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_ACCESS);
    }
    ~ReadWatch() {
        if (fd_ >= 0) close(fd_);
    }
    int Reads() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->mask & IN_ACCESS) ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int fd_ = -1;
};

struct BadStore {
    const char* label;
    void (*make)(const std::string& store);
    // What vorngen says of the store after its own line, on a line that names the store;
    // nullptr where the file system has nothing to say (a file that does not parse).
    const char* reason;
};

void MakeFolder(const std::string& store) {
    ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
    WriteBytes0644OrThrow(store + "/inside", "kept");
}
void MakeEmpty(const std::string& store) {
    WriteBytes0644OrThrow(store, "");
}
void MakeRandom(const std::string& store) {
    std::mt19937 random(7);
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteBytes0644OrThrow(store, bytes);
}
// A well-begun store whose one value line runs on for `megabytes` MB.
void MakeLongLineOf(const std::string& store, std::size_t megabytes) {
    std::string bytes =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n\"FileName_Read\"=\"";
    bytes.append(megabytes * 1024 * 1024, 'x');
    bytes += "\"\r\n";
    WriteBytes0644OrThrow(store, bytes);
}
void MakeLongLine(const std::string& store) {
    MakeLongLineOf(store, 100);
}
// Just past the largest store the program reads (16 MiB).
void MakeSeventeenMegabytes(const std::string& store) {
    MakeLongLineOf(store, 17);
}
void MakeHeaderOnlyGarbage(const std::string& store) {
    WriteBytes0644OrThrow(
        store,
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n\"ReadFile\"=dword:\r\n");
}

constexpr const char* kTooLarge = "ファイルが大きすぎるため読み込みません（上限は 16 MB です）";

const BadStore kBadStores[] = {
    {"folder", MakeFolder, "フォルダの名前です"},
    {"empty_file", MakeEmpty, nullptr},
    {"random_bytes", MakeRandom, nullptr},
    {"file_of_17_MB", MakeSeventeenMegabytes, kTooLarge},
    {"line_of_100_MB", MakeLongLine, kTooLarge},
    {"bad_value_line", MakeHeaderOnlyGarbage, nullptr},
};

void PrintTo(const BadStore& c, std::ostream* os) {
    *os << c.label;
}

class UnusableStore : public ::testing::TestWithParam<BadStore> {
protected:
    // The folder's content, each file's bytes included, to compare before and after.
    std::string Snapshot() {
        std::string all;
        for (const std::string& name : ListDir(folder)) {
            all += name + "\n";
            const std::string path = folder + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                all += std::to_string(st.st_size) + ":" + ReadBytesOrThrow(path) + "\n";
            } else {
                for (const std::string& inner : ListDir(path)) all += "  " + inner + "\n";
            }
        }
        return all;
    }

    ScratchDir scratch;
    std::string folder = scratch / "config/Mirtland";
    std::string store = folder + "/Vorn.reg";
};

TEST_P(UnusableStore, IsNeverChangedAndTheUserIsToldInWords) {
    ASSERT_NO_FATAL_FAILURE(MakeFolders(folder));
    GetParam().make(store);
    const std::string before = Snapshot();
    vorn::FileHive hive(store);
    vorn::ScopedHiveOverride use(hive);
    const long long readBefore = BytesReadSoFar();

    {
        vorn::TRegistry registry;
        EXPECT_FALSE(registry.OpenKey(vorn::kSettingsKey, false));
        EXPECT_FALSE(registry.OpenKey(vorn::kSettingsKey, true));
    }
    // Start-up: a key that cannot be opened is a first run whose set-up fails; it says
    // nothing and tries again next time.
    RecordingMessages startup;
    EXPECT_FALSE(vorn::PerformStartupStep(startup).has_value());
    EXPECT_TRUE(startup.shown.empty());
    // The run says so.
    RecordingMessages run;
    EXPECT_FALSE(vorn::RunGeneration(vorn::AddressList::FromText("10.0.0.255"), run).keyOpened);
    // Only a store refused for its size says why in the window: the rest are damaged files.
    const bool tooLarge = std::string(GetParam().label).find("MB") != std::string::npos;
    EXPECT_EQ(run.shown,
              std::vector<std::string>{
                  std::string(vorn::kMsgRegistryUnreadable) +
                  (tooLarge ? "\n「" + store + "」: " + GetParam().reason : std::string())});
    RecordingMessages save;
    EXPECT_EQ(vorn::SaveAllSettings(SetA(), save), vorn::SaveResult::KeyNotOpened);

    // The command-line tool, as an admin's script would meet it: its own line, then the
    // store's name and what is wrong with it where the file system told.
    std::string output;
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + scratch / "config"};
    const std::string why =
        GetParam().reason ? "vorngen: " + store + ": " + GetParam().reason + "\n" : "";
    EXPECT_EQ(RunProgram({VORNGEN_PATH, "--show"}, env, output), 2) << output;
    EXPECT_EQ(output, "vorngen: " + std::string(vorn::kMsgRegistryUnreadable) + "\n" + why);
    EXPECT_EQ(RunProgram({VORNGEN_PATH, "--set", "WriteFile_Mac=1"}, env, output), 2) << output;
    EXPECT_EQ(output, "vorngen: " + std::string(vorn::kMsgCannotWriteRegistry) + "\n" + why);

    // Nothing here reads a store larger than any this program writes (16 MiB).
    const long long readAfter = BytesReadSoFar();
    if (readBefore >= 0 && readAfter >= 0) {
        EXPECT_LT(readAfter - readBefore, 4 * (16ll << 20));
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(Temporaries(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableStore, ::testing::ValuesIn(kBadStores),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(LongLineStore, IsRefusedWithoutBeingRead) {
    ScratchDir scratch;
    const std::string folder = scratch / "Mirtland";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string store = folder + "/Vorn.reg";
    MakeLongLine(store);
    ReadWatch watch(store);
    vorn::FileHive hive(store);
    vorn::TRegistry registry(hive);
    EXPECT_FALSE(registry.OpenKey(vorn::kSettingsKey, false));
    EXPECT_EQ(watch.Reads(), 0);
}

// A config folder marked read-only (no write permission bit; root included).
class ReadOnlyConfigFolder : public ::testing::Test {
protected:
    void TearDown() override { chmod(folder.c_str(), 0700); }
    ScratchDir scratch;
    std::string folder = scratch / "config/Mirtland";
    std::string store = folder + "/Vorn.reg";
    vorn::FileHive hive{store};
};

TEST_F(ReadOnlyConfigFolder, FirstRunWritesNothingThere) {
    ASSERT_NO_FATAL_FAILURE(MakeFolders(folder));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    vorn::ScopedHiveOverride use(hive);
    RecordingMessages startup;
    EXPECT_FALSE(vorn::PerformStartupStep(startup).has_value());
    EXPECT_TRUE(startup.shown.empty());
    EXPECT_TRUE(ListDir(folder).empty());
}

// A store that its user may read but not write, the files being that user's own: the file
// marked read-only, or the folder closed to new files. vorngen, run as that user, shows the
// settings and runs with them; only storing a value fails, with the store's message, and
// nothing there changes.
struct UnwritableCase {
    const char* label;
    unsigned fileMode;
    unsigned folderMode;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.label;
}

class UnwritableStore : public ::testing::TestWithParam<UnwritableCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "switching to uid 65534 and chown need root";
        // The unprivileged user must be able to reach the folders.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    }
    void TearDown() override { chmod(folder.c_str(), 0700); }

    // vorngen run as kNobody, from a copy that user can reach: its exit status, and what it
    // printed in `output` (a few lines, which the pipe holds until the child has ended).
    int VorngenAsNobody(const std::vector<std::string>& args, std::string& output) {
        std::vector<std::string> argv = {vorngen.path()};
        argv.insert(argv.end(), args.begin(), args.end());
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        const int status = RunAsNobody([&] {
            std::string said;
            const int code = RunProgram(argv, {"XDG_CONFIG_HOME=" + scratch / "config"}, said);
            return write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size())
                       ? code
                       : 96;
        });
        close(fds[1]);
        output.clear();
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
        close(fds[0]);
        return status;
    }

    ProgramCopy vorngen{VORNGEN_PATH};
    ScratchDir scratch;
    std::string folder = scratch / "config/Mirtland";
    std::string store = folder + "/Vorn.reg";
    std::string out = scratch / "out";
};

TEST_P(UnwritableStore, IsShownAndRunWithButNotSet) {
    const UnwritableCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeFolders(folder));
    ASSERT_NO_FATAL_FAILURE(MakeFolders(out));
    WriteBytes0644OrThrow(scratch / "list.txt", "192.168.1.255\r\n10.0.0.255\r\n");
    const std::string shown = "ReadFile=1\nFileName_Read=" + scratch / "list.txt" +
                              "\nWriteFile_Win32=1\nFileName_Win32=" + out +
                              "/ipmsg32.reg\nWriteFile_Win16=0\nFileName_Win16=ipmsg16.reg\n"
                              "WriteFile_Mac=0\nFileName_Mac=ip.bcast\nWriteFile_Etc=1\n"
                              "FileName_Etc=" +
                              out + "/ip.lst\n";
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n";
    for (std::size_t at = 0, end; (end = shown.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = shown.substr(at, end - at);
        const std::string name = line.substr(0, line.find('='));
        const std::string value = line.substr(name.size() + 1);
        text += "\"" + name + "\"=" +
                (name.rfind("FileName_", 0) == 0 ? "\"" + value + "\"" : "dword:0000000" + value) +
                "\r\n";
    }
    WriteBytes0644OrThrow(store, text + "\r\n");
    for (const std::string& path : {scratch / "config", folder, store, out}) {
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
    }
    ASSERT_EQ(chmod(store.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

    std::string output;
    ASSERT_NE(VorngenAsNobody({"--show"}, output), kCannotSwitch);
    EXPECT_EQ(VorngenAsNobody({"--show"}, output), 0) << output;
    EXPECT_EQ(output, shown);
    // A run without a list reads the one that FileName_Read names.
    EXPECT_EQ(VorngenAsNobody({}, output), 0) << output;
    EXPECT_NE(output.find("Win32 written"), std::string::npos) << output;
    EXPECT_NE(output.find("Etc   written"), std::string::npos) << output;
    EXPECT_EQ(
        PathExistsFollowingLinks(out + "/ip.lst") ? ReadBytesOrThrow(out + "/ip.lst") : "(none)",
        "255.255.255.255,192.168.1.255,10.0.0.255\r\n");
    EXPECT_EQ(VorngenAsNobody({"--set", "WriteFile_Mac=1"}, output), 2) << output;
    EXPECT_NE(output.find(vorn::kMsgCannotWriteRegistry), std::string::npos) << output;

    struct stat st;
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    EXPECT_EQ(ReadBytesOrThrow(store), text + "\r\n");
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Vorn.reg"});
}

INSTANTIATE_TEST_SUITE_P(Table, UnwritableStore,
                         ::testing::Values(UnwritableCase{"file_marked_read_only", 0444, 0700},
                                           UnwritableCase{"folder_not_writable", 0600, 0555}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(ConfigFolderIsAFile, FirstRunWritesNothingAndTheRunSaysSo) {
    ScratchDir scratch;
    ASSERT_EQ(mkdir((scratch / "config").c_str(), 0700), 0);
    WriteBytes0644OrThrow(scratch / "config/Mirtland", "not a folder");
    vorn::FileHive hive(scratch / "config/Mirtland/Vorn.reg");
    vorn::ScopedHiveOverride use(hive);
    RecordingMessages startup;
    EXPECT_FALSE(vorn::PerformStartupStep(startup).has_value());
    EXPECT_TRUE(startup.shown.empty());
    RecordingMessages run;
    vorn::RunGeneration(vorn::AddressList::FromText(""), run);
    EXPECT_EQ(run.shown, std::vector<std::string>{vorn::kMsgRegistryUnreadable});
    EXPECT_EQ(ReadBytesOrThrow(scratch / "config/Mirtland"), "not a folder");
}

}  // namespace
