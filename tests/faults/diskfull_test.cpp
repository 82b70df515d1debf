// A full disk: a small tmpfs holds output targets and the settings store. What fails is
// reported by name and reason, every file that stood before keeps its content, and no
// temporary file is left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "faultsupport.h"
#include "generate/addresslist.h"
#include "generate/clientfiles.h"
#include "generate/generation.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/storedsettings.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;

constexpr std::size_t kDiskSize = 256 * 1024;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.mounted()) {
            GTEST_SKIP() << "The full-disk fault needs a tmpfs of its own, and " << disk.why();
        }
    }

    // A store on the tmpfs, written while there is room, with the given targets.
    void MakeStore(const vorn::SettingsValues& values) {
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages none;
        vorn::EnsureSettingsKey(none);
        ASSERT_EQ(vorn::SaveAllSettings(values, none), vorn::SaveResult::Saved);
        ASSERT_TRUE(none.shown.empty());
    }

    static vorn::AddressList List(std::size_t lines) {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < lines; ++i)
            all.push_back("10.0." + std::to_string(i % 256) + ".255");
        return vorn::AddressList::FromLines(all);
    }

    Tmpfs disk{kDiskSize};
    ScratchDir elsewhere;  // a folder on a disk with room
    std::string storePath = disk / "config/Mirtland/Vorn.reg";
    vorn::FileHive hive{storePath};
};

TEST_F(FullDisk, RunReportsEachFailedTargetAndKeepsTheFilesThatStood) {
    vorn::SettingsValues values = vorn::DefaultSettings();
    const std::string win32 = disk / "ipmsg32.reg", mac = disk / "ip.bcast";
    const std::string win16 = elsewhere / "ipmsg16.reg", etc = elsewhere / "ip.lst";
    for (const auto& format : vorn::kClientFiles) values[format.settings.enabled].on = true;
    values[vorn::Setting::FileName_Win32].text = win32;
    values[vorn::Setting::FileName_Win16].text = win16;
    values[vorn::Setting::FileName_Mac].text = mac;
    values[vorn::Setting::FileName_Etc].text = etc;
    MakeStore(values);
    WriteBytes0644OrThrow(win32, "the old Win32 file\r\n");
    WriteBytes0644OrThrow(mac, std::string("\x00\x01\xff\xff\xff\xff\x00", 7));
    const std::string store = ReadBytesOrThrow(storePath);
    disk.Fill("filler");

    vorn::ScopedHiveOverride use(hive);
    RecordingMessages messages;
    vorn::RunResult run = vorn::RunGeneration(List(1000), messages);

    ASSERT_EQ(run.targets.size(), 4u);
    EXPECT_EQ(run.targets[0].state, vorn::TargetResult::State::Failed);
    EXPECT_EQ(run.targets[0].error.kind, vorn::IoFailure::DiskFull);
    EXPECT_EQ(run.targets[1].state, vorn::TargetResult::State::Written);
    EXPECT_EQ(run.targets[2].state, vorn::TargetResult::State::Failed);
    EXPECT_EQ(run.targets[2].error.kind, vorn::IoFailure::DiskFull);
    EXPECT_EQ(run.targets[3].state, vorn::TargetResult::State::Written);

    // One message, naming the two failed targets, their files and the reason in words.
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string& text = messages.shown[0];
    EXPECT_EQ(text.rfind(vorn::kMsgSomeFilesFailed, 0), 0u) << text;
    EXPECT_NE(text.find("Win32: " + win32), std::string::npos) << text;
    EXPECT_NE(text.find("Mac: " + mac), std::string::npos) << text;
    EXPECT_EQ(text.find("Win16"), std::string::npos) << text;
    EXPECT_EQ(text.find("Etc"), std::string::npos) << text;
    EXPECT_NE(text.find("ディスクの空き容量が足りません"), std::string::npos) << text;

    EXPECT_EQ(ReadBytesOrThrow(win32), "the old Win32 file\r\n");
    EXPECT_EQ(ReadBytesOrThrow(mac), std::string("\x00\x01\xff\xff\xff\xff\x00", 7));
    EXPECT_EQ(ReadBytesOrThrow(storePath), store);
    std::size_t etcSize = 17;
    for (const std::string& line : List(1000).ToVector()) etcSize += 1 + line.size();
    EXPECT_EQ(ReadBytesOrThrow(etc).size(), etcSize);
    EXPECT_TRUE(Temporaries(disk.path()).empty());
    EXPECT_TRUE(Temporaries(elsewhere.path()).empty());
}

TEST_F(FullDisk, SaveIsRefusedInWordsAndTheStoreKeepsItsBytes) {
    MakeStore(SetA());
    const std::string store = ReadBytesOrThrow(storePath);
    disk.Fill("filler");

    vorn::ScopedHiveOverride use(hive);
    RecordingMessages messages;
    EXPECT_EQ(vorn::SaveAllSettings(SetB(), messages), vorn::SaveResult::WriteFailed);
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgCannotWriteRegistry});
    EXPECT_EQ(ReadBytesOrThrow(storePath), store);
    EXPECT_TRUE(Temporaries(disk / "config/Mirtland").empty());

    // With room again, the next save goes through.
    std::remove((disk / "filler").c_str());
    messages.shown.clear();
    EXPECT_EQ(vorn::SaveAllSettings(SetB(), messages), vorn::SaveResult::Saved);
    vorn::SettingsValues stored;
    int present = 0;
    ASSERT_TRUE(StoredSettings(storePath, stored, present));
    EXPECT_EQ(stored, SetB());
}

TEST_F(FullDisk, FirstRunOnAFullDiskWritesNothingAndTheNextStartSetsUp) {
    disk.Fill("filler");
    {
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages messages;
        EXPECT_FALSE(vorn::PerformStartupStep(messages).has_value());
        // The set-up could not create the key: as on any first run that fails, nothing is
        // written and nothing is shown; the next start tries again.
        EXPECT_TRUE(messages.shown.empty());
    }
    EXPECT_FALSE(PathExistsFollowingLinks(storePath));
    EXPECT_TRUE(Temporaries(disk / "config/Mirtland").empty());

    std::remove((disk / "filler").c_str());
    vorn::ScopedHiveOverride use(hive);
    RecordingMessages messages;
    vorn::PerformStartupStep(messages);
    vorn::SettingsValues stored;
    int present = 0;
    ASSERT_TRUE(StoredSettings(storePath, stored, present));
    EXPECT_EQ(present, 10);
    EXPECT_EQ(stored, vorn::DefaultSettings());
}

// Written in place (the file has a second name, and its unprivileged owner may not add a
// file to the folder): the room for the new content is taken before the first old byte
// changes, so a full disk fails with the old content under both names.
TEST_F(FullDisk, InPlaceWriteKeepsTheOldContentUnderEveryName) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to uid 65534 and chown need root";
    ASSERT_EQ(chmod(disk.path().c_str(), 0755), 0);  // reachable, but closed to new files
    const std::string name = disk / "ip.lst", other = disk / "second-name.lst";
    const std::string old = "the old list\r\n", fresh = std::string(64 * 1024, 'n');
    WriteBytes0644OrThrow(name, old);
    ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
    disk.Fill("filler");

    int result = RunAsNobody([&] { return WriteOutput(name, fresh); });
    ASSERT_NE(result, kCannotSwitch) << "could not switch to uid 65534";
    EXPECT_EQ(result, OutcomeOf(vorn::IoFailure::DiskFull));
    EXPECT_EQ(ReadBytesOrThrow(name), old);
    EXPECT_EQ(ReadBytesOrThrow(other), old);
    EXPECT_TRUE(Temporaries(disk.path()).empty());

    // With room again, both names show the new content.
    std::remove((disk / "filler").c_str());
    EXPECT_EQ(RunAsNobody([&] { return WriteOutput(name, fresh); }), 0);
    EXPECT_EQ(ReadBytesOrThrow(name), fresh);
    EXPECT_EQ(ReadBytesOrThrow(other), fresh);
}

}  // namespace
