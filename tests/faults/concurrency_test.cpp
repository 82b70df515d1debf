// Two copies of the program at once: both saving, and one starting up while the other
// saves. The store is never torn, no copy's write is lost, and a start-up never reads a
// half-written store.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faultsupport.h"
#include "platform/filehive.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

namespace {

using namespace vornfault;
using vorn::SettingsValues;

constexpr int kSaves = 100;

class TwoCopies : public ::testing::Test {
protected:
    void StoreSet(const SettingsValues& values) {
        vorn::ScopedHiveOverride use(hive);
        RecordedMessages none;
        vorn::EnsureSettingsKey(none);
        ASSERT_EQ(vorn::SaveAllSettings(values, none), vorn::SaveResult::Saved);
    }

    // A copy of the program: its own hive on the same file, in a process of its own.
    pid_t Copy(const std::function<int()>& body) {
        return Spawn([this, body] {
            vorn::FileHive own(store);
            vorn::ScopedHiveOverride use(own);
            return body();
        });
    }

    ScratchDir scratch;
    std::string folder = scratch / "config/Mirtland";
    std::string store = folder + "/Vorn.reg";
    vorn::FileHive hive{store};
};

TEST_F(TwoCopies, SavingAtOnceTearsNothingAndLosesNoUpdate) {
    StoreSet(vorn::DefaultSettings());
    auto saver = [](std::size_t index, const std::string& prefix) {
        return [index, prefix] {
            RecordedMessages messages;
            SettingsValues values;
            for (int n = 0; n < kSaves; ++n) {
                values[index].text = prefix + std::to_string(n);
                if (vorn::SaveSettings({index}, values, messages) != vorn::SaveResult::Saved)
                    return 1;
            }
            return messages.shown.empty() ? 0 : 2;
        };
    };
    const pid_t a = Copy(saver(3, "a-"));  // FileName_Win32
    const pid_t b = Copy(saver(7, "b-"));  // FileName_Mac

    // Meanwhile the file parses whenever it is looked at.
    while (Running(a) || Running(b)) {
        SettingsValues now;
        int present = 0;
        ASSERT_TRUE(StoredSettings(store, now, present)) << "torn store seen";
        ASSERT_EQ(present, 10);
    }
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);

    SettingsValues now;
    int present = 0;
    ASSERT_TRUE(StoredSettings(store, now, present));
    SettingsValues expected = vorn::DefaultSettings();
    expected[3].text = "a-" + std::to_string(kSaves - 1);
    expected[7].text = "b-" + std::to_string(kSaves - 1);
    EXPECT_EQ(now, expected);
    EXPECT_TRUE(Temporaries(folder).empty());
}

TEST_F(TwoCopies, StartUpRacingASaveReadsWholeValues) {
    StoreSet(SetA());
    const pid_t saver = Copy([] {
        RecordedMessages messages;
        for (int n = 0; n < kSaves / 2; ++n) {
            if (vorn::SaveAllSettings(n % 2 ? SetA() : SetB(), messages) != vorn::SaveResult::Saved)
                return 1;
        }
        return 0;
    });
    // What the windows do at start-up: the main window's start-up step, then the settings
    // dialog reading the ten values.
    const pid_t starter = Copy([] {
        for (int n = 0; n < 4 * kSaves; ++n) {
            RecordedMessages messages;
            try {
                vorn::PerformStartupStep(messages);
                bool whole = true;
                vorn::LoadSettings([&](std::size_t i, const vorn::SettingValue& v) {
                    whole = whole && (v == SetA()[i] || v == SetB()[i]);
                });
                if (!whole) return 3;
            } catch (const std::exception&) {
                return 4;  // a read error: the store was seen half-written
            }
            if (!messages.shown.empty()) return 5;
        }
        return 0;
    });
    EXPECT_EQ(Wait(starter), 0);
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_TRUE(Temporaries(folder).empty());
}

// The first start of one copy while another copy, started in the same instant, sets a
// value: both run the first-run set-up when they find no key. The store ends whole, with
// its ten values, and one copy's defaults never undo the value the other stored. (A
// start-up that finds the key between its creation and its first value reports the
// missing value in words, as it does for any such key.)
TEST_F(TwoCopies, FirstStartRacingAFirstSaveLeavesAWholeStore) {
    const std::string vorngen = VORNGEN_PATH;
    int readErrors = 0;
    for (int round = 0; round < 20; ++round) {
        std::remove(store.c_str());
        const pid_t setter = Spawn([&] {
            std::string output;
            return RunProgram({vorngen, "--set", "FileName_Etc=mine.lst"},
                              {"XDG_CONFIG_HOME=" + scratch / "config"}, output);
        });
        const pid_t starter = Copy([] {
            RecordedMessages messages;
            try {
                vorn::PerformStartupStep(messages);
            } catch (const std::exception& e) {
                return std::string(e.what()) == "'ReadFile' の取得に失敗しました" ? 10 : 4;
            }
            return messages.shown.empty() ? 0 : 5;
        });
        const int started = Wait(starter);
        ASSERT_EQ(Wait(setter), 0);
        ASSERT_TRUE(started == 0 || started == 10) << started;
        if (started == 10) ++readErrors;

        SettingsValues now;
        int present = 0;
        ASSERT_TRUE(StoredSettings(store, now, present)) << "round " << round;
        ASSERT_EQ(present, 10);
        for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(now[i], vorn::DefaultSettings()[i]) << i;
        EXPECT_EQ(now[9].text, "mine.lst")
            << "the other copy's defaults undid the set, round " << round;
        EXPECT_TRUE(Temporaries(folder).empty());
    }
    RecordProperty("StartUpReadErrors", readErrors);
}

}  // namespace
