// A crash mid-save: a copy of the program that saves the settings in a loop is killed with
// SIGKILL at random moments. After every kill the store parses and holds each value whole,
// old or new, in the order the saves write them; the temporary file a kill leaves behind
// is removed by the next save, so none pile up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "faultsupport.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/storedsettings.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::SettingsValues;

constexpr int kKills = 150;

// `base` with its first k values taken from `over`.
SettingsValues Overlay(const SettingsValues& base, const SettingsValues& over, std::size_t k) {
    SettingsValues out = base;
    for (std::size_t i = 0; i < k; ++i) out[vorn::kAllSettings[i]] = over[vorn::kAllSettings[i]];
    return out;
}

// The states a copy can leave that started from `before` and saved A, B, A, B, ... value
// by value: some values of the set it was saving over those of the state before it.
bool Reachable(const SettingsValues& before, const SettingsValues& now) {
    for (std::size_t k = 0; k <= vorn::kSettingCount; ++k) {
        if (now == Overlay(before, SetA(), k) || now == Overlay(SetA(), SetB(), k) ||
            now == Overlay(SetB(), SetA(), k)) {
            return true;
        }
    }
    return false;
}

// What tells one version of the store file from the next: each replace is a new file.
struct FileIdentity {
    ino_t inode = 0;
    long long changed = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity Identity(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino,
            static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

class CrashMidSave : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            // On a tmpfs a save takes microseconds, so the kills land all over it, not
            // mostly in fsync as on a disk.
            tmpfs = std::make_unique<Tmpfs>(64 * 1024 * 1024);
            if (!tmpfs->mounted()) GTEST_SKIP() << "The tmpfs variant needs " << tmpfs->why();
            folder = *tmpfs / "config/Mirtland";
        } else {
            folder = scratch / "config/Mirtland";
        }
        store = folder + "/Vorn.reg";
    }

    ScratchDir scratch;
    std::unique_ptr<Tmpfs> tmpfs;
    std::string folder, store;
};

TEST_P(CrashMidSave, EveryKillLeavesWholeValuesAndNoTemporaryFilesPileUp) {
    vorn::FileHive hive(store);
    {
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages none;
        vorn::EnsureSettingsKey(none);
        ASSERT_EQ(vorn::SaveAllSettings(SetB(), none), vorn::SaveResult::Saved);
    }
    // A value's write takes about a tenth of a save of all ten.
    const auto started = std::chrono::steady_clock::now();
    {
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages none;
        ASSERT_EQ(vorn::SaveAllSettings(SetB(), none), vorn::SaveResult::Saved);
    }
    const long long valueTime =
        std::max<long long>(100, std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - started)
                                         .count() /
                                     10);

    SettingsValues before = SetB();
    std::mt19937 random(20240611);
    int changed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = Spawn([&] {
            LetGoOfTestOutput();
            vorn::FileHive own(store);
            vorn::ScopedHiveOverride use(own);
            RecordingMessages none;
            close(ready[0]);
            if (write(ready[1], "r", 1) != 1) return 1;
            for (;;) {
                vorn::SaveAllSettings(SetA(), none);
                vorn::SaveAllSettings(SetB(), none);
            }
            return 0;
        });
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Let the copy replace the file a random number of times (0 to 20: up to two
        // whole saves), then kill it at a random moment of the next write.
        const int replaces = static_cast<int>(random() % 21);
        FileIdentity seen = Identity(store);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int n = 0; n < replaces && std::chrono::steady_clock::now() < deadline;) {
            const FileIdentity now = Identity(store);
            if (!(now == seen)) ++n, seen = now;
        }
        usleep(static_cast<useconds_t>(random() % static_cast<unsigned long long>(valueTime)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(Wait(child), 128 + SIGKILL);

        SettingsValues now;
        int present = 0;
        ASSERT_TRUE(StoredSettings(store, now, present))
            << "the store does not parse after kill " << kill;
        ASSERT_EQ(present, 10) << "after kill " << kill;
        ASSERT_TRUE(Reachable(before, now)) << "a value is neither old nor new after kill " << kill;
        ASSERT_LE(Temporaries(folder).size(), 1u) << "temporary files pile up after kill " << kill;
        if (now != before) ++changed;
        before = now;
    }
    // The kills must have landed while the copy was saving, not only before it began.
    EXPECT_GE(changed, 5);
    RecordProperty("KillsThatChangedTheStore", changed);

    // The next save removes what the last kill left.
    vorn::ScopedHiveOverride use(hive);
    RecordingMessages none;
    EXPECT_EQ(vorn::SaveAllSettings(SetA(), none), vorn::SaveResult::Saved);
    EXPECT_TRUE(Temporaries(folder).empty());
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Vorn.reg"});
}

INSTANTIATE_TEST_SUITE_P(Store, CrashMidSave, ::testing::Values(false, true),
                         [](const auto& testInfo) {
                             return testInfo.param ? "on_tmpfs" : "on_disk";
                         });

}  // namespace
