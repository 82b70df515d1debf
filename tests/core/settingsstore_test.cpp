// The settings store: the ten values, the first-run set-up, the start-up read, loading
// and saving.

#include "settings/settingsstore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "registry/filehive.h"
#include "registry/registry.h"
#include "tests/support/memoryhive.h"
#include "tests/support/storedsettings.h"
#include "tests/support/support.h"
#include "text/error.h"

namespace {

using vorn::RegType;
using vorn::RegValue;
using vorntest::MemoryHive;
using vorntest::RecordingMessages;

constexpr const char* kKeyPath = "Software\\Mirtland\\Vorn";

// The ten values of a first run, in their order, as the store keeps them: from the store's
// own table (the golden file of a first run's store states them independently).
const std::vector<std::pair<std::string, RegValue>>& Defaults() {
    static const std::vector<std::pair<std::string, RegValue>> values = [] {
        std::vector<std::pair<std::string, RegValue>> all;
        for (const vorn::SettingDef& def : vorn::kSettings) {
            all.emplace_back(def.name, def.kind == vorn::SettingKind::Switch
                                           ? RegValue::Dword(def.defaultOn ? 1 : 0)
                                           : RegValue::String(def.defaultName));
        }
        return all;
    }();
    return values;
}

std::vector<std::pair<std::string, RegValue>> StoredValues(const MemoryHive& hive) {
    const vorn::RegFileKey* key = hive.contents().FindKey(kKeyPath);
    if (!key) return {};
    return key->values;
}

class SettingsStore : public ::testing::Test {
protected:
    void StoreDefaults() {
        for (const auto& [name, value] : Defaults()) hive.SetValue(kKeyPath, name, value);
    }
    std::string ThrownBy(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const vorn::Error& e) {
            return e.what();
        }
        return {};
    }

    MemoryHive hive;
    vorn::ScopedHiveOverride use{hive};
    RecordingMessages messages;
};

TEST_F(SettingsStore, TheTenValuesAndTheirDefaults) {
    ASSERT_EQ(vorn::kSettings.size(), 10u);
    vorn::SettingsValues defaults = vorn::DefaultSettings();
    for (vorn::Setting setting : vorn::kAllSettings) {
        const auto& [name, value] = Defaults()[vorn::IndexOf(setting)];
        EXPECT_EQ(vorn::SettingName(setting), name);
        EXPECT_EQ(vorn::SettingNamed(name), setting);
        if (vorn::Definition(setting).kind == vorn::SettingKind::Switch) {
            EXPECT_EQ(defaults[setting].on, value == RegValue::Dword(1)) << name;
        } else {
            EXPECT_EQ(RegValue::String(defaults[setting].text), value) << name;
        }
    }
    EXPECT_FALSE(vorn::SettingNamed("readfile"));  // the tool's names are exact
    EXPECT_FALSE(vorn::SettingNamed("FileName_Java"));
}

// ---------------------------------------------------------------------------------------
// The start-up step.

TEST_F(SettingsStore, FirstRunWritesTheTenDefaultsInOrder) {
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(StoredValues(hive), Defaults());
    EXPECT_EQ(hive.writes(), 10);
}

TEST_F(SettingsStore, FirstRunIntoTheStoreFileGivesItsGoldenBytes) {
    vorntest::ScratchDir dir;
    vorn::FileHive file(dir / "Mirtland/Vorn.reg");
    vorn::ScopedHiveOverride useFile(file);
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_TRUE(messages.shown.empty());
    auto bytes = vorntest::ReadBytes(dir / "Mirtland/Vorn.reg");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(vorntest::SameBytes(vorntest::Golden("defaults.store.reg"), *bytes));
    // The next start is no first run and changes nothing.
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_EQ(vorntest::ReadBytes(dir / "Mirtland/Vorn.reg"), bytes);
}

TEST_F(SettingsStore, WritesRefusedAfterTwoShowOneMessageAndKeepTwoValues) {
    hive.RefuseWritesAfter(2);
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"レジストリに書き込めません"});
    std::vector<std::pair<std::string, RegValue>> firstTwo(Defaults().begin(),
                                                           Defaults().begin() + 2);
    EXPECT_EQ(StoredValues(hive), firstTwo);

    // The next start reads ReadFile (off) and shows nothing; the gaps stay.
    hive.RefuseWritesAfter(std::nullopt);
    messages.shown.clear();
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(StoredValues(hive), firstTwo);
}

TEST_F(SettingsStore, FirstWriteRefusedLeavesAnEmptyKey) {
    hive.RefuseWritesAfter(0);
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgCannotWriteRegistry});
    EXPECT_TRUE(hive.KeyExists(kKeyPath));
    EXPECT_TRUE(StoredValues(hive).empty());
    // Then a missing ReadFile is a read error at the next start.
    messages.shown.clear();
    EXPECT_EQ(ThrownBy([&] { vorn::PerformStartupStep(messages); }),
              "'ReadFile' の取得に失敗しました");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsStore, KeyThatCannotBeCreatedWritesAndShowsNothing) {
    hive.RefuseOpen(true);
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(hive.writes(), 0);
    // The next start tries again.
    hive.RefuseOpen(false);
    EXPECT_EQ(vorn::PerformStartupStep(messages), std::nullopt);
    EXPECT_EQ(StoredValues(hive), Defaults());
}

struct StartupCase {
    const char* label;
    std::optional<RegValue> readFile;      // nullopt: missing
    std::optional<RegValue> fileNameRead;  // nullopt: missing
    std::optional<std::string> result;     // the name to load, or nothing
    const char* error;
};

// Names the case in test reports.
void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.label;
}

class StartupRead : public SettingsStore, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupRead, ReadsReadFileAndTheName) {
    const StartupCase& c = GetParam();
    StoreDefaults();
    hive.DeleteValue(kKeyPath, "ReadFile");
    hive.DeleteValue(kKeyPath, "FileName_Read");
    if (c.readFile) hive.SetValue(kKeyPath, "ReadFile", *c.readFile);
    if (c.fileNameRead) hive.SetValue(kKeyPath, "FileName_Read", *c.fileNameRead);
    hive.RefuseWritesAfter(0);  // the start-up step of an existing key writes nothing

    if (c.error) {
        EXPECT_EQ(ThrownBy([&] { vorn::PerformStartupStep(messages); }), c.error);
    } else {
        EXPECT_EQ(vorn::PerformStartupStep(messages), c.result);
    }
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(hive.writes(), 0);
}

RegValue Binary(std::string data) {
    RegValue v;
    v.type = static_cast<std::uint32_t>(RegType::Binary);
    v.data = std::move(data);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupRead,
    ::testing::Values(
        StartupCase{"off", RegValue::Dword(0), RegValue::String("list.txt"), std::nullopt, nullptr},
        // With ReadFile off, nothing else is read: a mistyped name is never seen.
        StartupCase{"off_name_not_read", RegValue::Dword(0), Binary("xyz"), std::nullopt, nullptr},
        StartupCase{"on", RegValue::Dword(1), RegValue::String("list.txt"), "list.txt", nullptr},
        StartupCase{"seven_is_on", RegValue::Dword(7), RegValue::String("a b.txt"), "a b.txt",
                    nullptr},
        StartupCase{"on_name_missing", RegValue::Dword(1), std::nullopt, "", nullptr},
        StartupCase{"on_name_expand_sz", RegValue::Dword(1),
                    RegValue::String("%HOME%/list.txt", RegType::ExpandSz), "%HOME%/list.txt",
                    nullptr},
        StartupCase{"readfile_missing", std::nullopt, RegValue::String("x"), std::nullopt,
                    "'ReadFile' の取得に失敗しました"},
        StartupCase{"readfile_sz", RegValue::String("1"), RegValue::String("x"), std::nullopt,
                    "'ReadFile' のﾃﾞｰﾀ型が不正です"},
        StartupCase{"on_name_binary", RegValue::Dword(1), Binary("xyz"), std::nullopt,
                    "'FileName_Read' のﾃﾞｰﾀ型が不正です"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(SettingsStore, WrittenThroughTheLowerCasePathReadAtStartUp) {
    vorn::SettingsValues values = vorn::DefaultSettings();
    values[vorn::Setting::ReadFile].on = true;
    values[vorn::Setting::FileName_Read].text = "from the dialog.txt";
    EXPECT_EQ(vorn::SaveAllSettings(values, messages), vorn::SaveResult::Saved);
    EXPECT_EQ(vorn::PerformStartupStep(messages), "from the dialog.txt");
    EXPECT_EQ(hive.contents().keys.size(), 1u);
}

TEST_F(SettingsStore, EnsureSettingsKeyTellsWhetherTheKeyWasThere) {
    EXPECT_FALSE(vorn::EnsureSettingsKey(messages));
    EXPECT_EQ(StoredValues(hive), Defaults());
    hive.SetValue(kKeyPath, "WriteFile_Mac", RegValue::Dword(1));
    EXPECT_TRUE(vorn::EnsureSettingsKey(messages));
    EXPECT_EQ(hive.Value(kKeyPath, "WriteFile_Mac"), RegValue::Dword(1));  // not reset
    EXPECT_TRUE(messages.shown.empty());
}

// ---------------------------------------------------------------------------------------
// A store file that may be read but not written: the file marked read-only, or its folder
// closed to new files. It is an existing key: no first-run set-up is tried, the start-up
// step, the dialog's loading and the list's name read it, and only saving fails.

struct ReadOnlyStoreCase {
    const char* label;
    unsigned fileMode;
    unsigned folderMode;
};

// Names the case in test reports.
void PrintTo(const ReadOnlyStoreCase& c, std::ostream* os) {
    *os << c.label;
}

class ReadOnlyStore : public ::testing::TestWithParam<ReadOnlyStoreCase> {
protected:
    void TearDown() override { chmod(folder.c_str(), 0700); }

    vorntest::ScratchDir dir;
    std::string folder = dir / "Mirtland";
    std::string file = folder + "/Vorn.reg";
};

TEST_P(ReadOnlyStore, IsReadAtStartUpAndOnlyTheSaveFails) {
    const ReadOnlyStoreCase& c = GetParam();
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n";
    for (const auto& [name, value] : Defaults()) {
        if (name == "ReadFile") {
            text += "\"ReadFile\"=dword:00000001\r\n";
        } else if (name == "FileName_Read") {
            text += "\"FileName_Read\"=\"my list.txt\"\r\n";
        } else if (value.type == static_cast<std::uint32_t>(RegType::Dword)) {
            text += "\"" + name + "\"=dword:0000000" + (value == RegValue::Dword(1) ? "1" : "0") +
                    "\r\n";
        } else {
            text += "\"" + name + "\"=\"" + value.data.substr(0, value.data.size() - 1) + "\"\r\n";
        }
    }
    text += "\r\n";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    vorntest::WriteBytes(file, text);
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    const unsigned modeBefore = vorntest::FileMode(file);

    vorn::FileHive store(file);
    vorn::ScopedHiveOverride use(store);
    RecordingMessages messages;
    EXPECT_TRUE(vorn::EnsureSettingsKey(messages));
    EXPECT_EQ(vorn::PerformStartupStep(messages), "my list.txt");
    EXPECT_EQ(vorn::ReadListFileName(), "my list.txt");
    std::vector<std::string> loaded;
    EXPECT_TRUE(vorn::LoadSettings([&](vorn::Setting setting, const vorn::SettingValue& value) {
        loaded.push_back(std::string(vorn::SettingName(setting)) + "=" +
                         (vorn::Definition(setting).kind == vorn::SettingKind::Switch
                              ? (value.on ? "1" : "0")
                              : value.text));
    }));
    ASSERT_EQ(loaded.size(), 10u);
    EXPECT_EQ(loaded.front(), "ReadFile=1");
    EXPECT_EQ(loaded.back(), "FileName_Etc=ip.lst");
    EXPECT_TRUE(messages.shown.empty());

    // The dialog's save cannot open the key for writing: nothing is stored.
    EXPECT_EQ(vorn::SaveAllSettings(vorn::DefaultSettings(), messages),
              vorn::SaveResult::KeyNotOpened);

    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(vorntest::ReadBytes(file), text);
    EXPECT_EQ(vorntest::FileMode(file), modeBefore);
    EXPECT_EQ(vorntest::ListDir(folder), std::vector<std::string>{"Vorn.reg"});
}

INSTANTIATE_TEST_SUITE_P(Table, ReadOnlyStore,
                         ::testing::Values(ReadOnlyStoreCase{"file_marked_read_only", 0444, 0700},
#ifndef _WIN32  // Windows ignores a folder's read-only mark
                                           ReadOnlyStoreCase{"folder_not_writable", 0600, 0555},
#endif
                                           ReadOnlyStoreCase{"file_without_any_bits", 0400, 0700}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// ---------------------------------------------------------------------------------------
// Loading and saving all ten, as the settings dialog does.

TEST_F(SettingsStore, LoadSettingsAppliesEachValueInOrder) {
    StoreDefaults();
    hive.SetValue(kKeyPath, "WriteFile_Etc", RegValue::Dword(9));
    hive.SetValue(kKeyPath, "FileName_Etc", RegValue::String("", RegType::Sz));
    std::vector<std::pair<vorn::Setting, vorn::SettingValue>> applied;
    EXPECT_TRUE(vorn::LoadSettings(
        [&](vorn::Setting s, const vorn::SettingValue& v) { applied.emplace_back(s, v); }));
    ASSERT_EQ(applied.size(), 10u);
    vorn::SettingsValues expected = vorn::DefaultSettings();
    expected[vorn::Setting::WriteFile_Etc].on = true;
    expected[vorn::Setting::FileName_Etc].text = "";
    for (std::size_t i = 0; i < 10; ++i) {
        const vorn::Setting setting = vorn::kAllSettings[i];
        EXPECT_EQ(applied[i].first, setting);
        if (vorn::Definition(setting).kind == vorn::SettingKind::Switch) {
            EXPECT_EQ(applied[i].second.on, expected[setting].on) << i;
        } else {
            EXPECT_EQ(applied[i].second.text, expected[setting].text) << i;
        }
    }
}

TEST_F(SettingsStore, LoadSettingsStopsAtAFailingValueAfterApplyingTheEarlierOnes) {
    StoreDefaults();
    hive.DeleteValue(kKeyPath, "WriteFile_Mac");
    std::vector<vorn::Setting> applied;
    EXPECT_EQ(ThrownBy([&] {
                  vorn::LoadSettings(
                      [&](vorn::Setting s, const vorn::SettingValue&) { applied.push_back(s); });
              }),
              "'WriteFile_Mac' の取得に失敗しました");
    using S = vorn::Setting;
    EXPECT_EQ(applied, (std::vector<S>{S::ReadFile, S::FileName_Read, S::WriteFile_Win32,
                                       S::FileName_Win32, S::WriteFile_Win16, S::FileName_Win16}));
}

TEST_F(SettingsStore, LoadSettingsWithoutTheKeyAppliesNothing) {
    int applied = 0;
    EXPECT_FALSE(vorn::LoadSettings([&](vorn::Setting, const vorn::SettingValue&) { ++applied; }));
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(hive.KeyExists("Software"));
}

vorn::SettingsValues Edited() {
    vorn::SettingsValues values;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        values[vorn::kAllSettings[i]].on = i % 4 == 0;
        values[vorn::kAllSettings[i]].text = "new" + std::to_string(i) + ".txt";
    }
    values[vorn::Setting::FileName_Etc].text = "";  // an emptied field is stored as an empty string
    return values;
}

RegValue Expected(const vorn::SettingsValues& values, std::size_t i) {
    const vorn::Setting setting = vorn::kAllSettings[i];
    return vorn::Definition(setting).kind == vorn::SettingKind::Switch
               ? RegValue::Dword(values[setting].on ? 1 : 0)
               : RegValue::String(values[setting].text);
}

TEST_F(SettingsStore, SaveAllSettingsRewritesEveryValue) {
    StoreDefaults();
    vorn::SettingsValues values = Edited();
    EXPECT_EQ(vorn::SaveAllSettings(values, messages), vorn::SaveResult::Saved);
    EXPECT_TRUE(messages.shown.empty());
    auto stored = StoredValues(hive);
    ASSERT_EQ(stored.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(stored[i].first, vorn::SettingName(vorn::kAllSettings[i]));
        EXPECT_EQ(stored[i].second, Expected(values, i)) << i;
    }
}

TEST_F(SettingsStore, SaveAllSettingsRecreatesADeletedKey) {
    EXPECT_EQ(vorn::SaveAllSettings(Edited(), messages), vorn::SaveResult::Saved);
    EXPECT_EQ(StoredValues(hive).size(), 10u);
}

TEST_F(SettingsStore, SavePartialFailureKeepsTheValuesBeforeIt) {
    StoreDefaults();
    vorn::SettingsValues values = Edited();
    hive.RefuseWritesAfter(3);
    EXPECT_EQ(vorn::SaveAllSettings(values, messages), vorn::SaveResult::WriteFailed);
    EXPECT_EQ(messages.shown, std::vector<std::string>{"レジストリに書き込めません"});
    auto stored = StoredValues(hive);
    ASSERT_EQ(stored.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(stored[i].second, i < 3 ? Expected(values, i) : Defaults()[i].second) << i;
    }
}

TEST_F(SettingsStore, SaveWithAKeyThatCannotBeOpenedWritesAndShowsNothing) {
    hive.RefuseOpen(true);
    EXPECT_EQ(vorn::SaveAllSettings(Edited(), messages), vorn::SaveResult::KeyNotOpened);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(hive.writes(), 0);
}

TEST_F(SettingsStore, SaveSettingsWritesOnlyTheNamedValuesInTheGivenOrder) {
    StoreDefaults();
    vorn::SettingsValues values;
    values[vorn::Setting::FileName_Mac].text = "mac.bin";
    values[vorn::Setting::WriteFile_Mac].on = true;
    hive.RefuseWritesAfter(1);
    EXPECT_EQ(vorn::SaveSettings({vorn::Setting::FileName_Mac, vorn::Setting::WriteFile_Mac},
                                 values, messages),
              vorn::SaveResult::WriteFailed);
    EXPECT_EQ(hive.Value(kKeyPath, "FileName_Mac"), RegValue::String("mac.bin"));
    EXPECT_EQ(hive.Value(kKeyPath, "WriteFile_Mac"), RegValue::Dword(0));
}

// ---------------------------------------------------------------------------------------
// Saving on a first run too, as the command-line tool stores its values.

vorn::SettingsValues MacValues(const std::string& name) {
    vorn::SettingsValues values;
    values[vorn::Setting::WriteFile_Mac].on = true;
    values[vorn::Setting::FileName_Mac].text = name;
    return values;
}
const std::vector<vorn::Setting> kMacSettings = {vorn::Setting::WriteFile_Mac,
                                                 vorn::Setting::FileName_Mac};

// The ten values of a first run with the Mac list's two in their place.
std::vector<std::pair<std::string, RegValue>> DefaultsWithMac(const std::string& name) {
    auto values = Defaults();
    values[vorn::IndexOf(vorn::Setting::WriteFile_Mac)].second = RegValue::Dword(1);
    values[vorn::IndexOf(vorn::Setting::FileName_Mac)].second = RegValue::String(name);
    return values;
}

// Without the key, the ten values are stored as the first-run set-up stores the defaults,
// the given ones in their place, and nothing is written after them; with the key, only the
// given ones.
TEST_F(SettingsStore, SaveCreatingTheKeyStoresTheDefaultsWithTheValuesAtOnce) {
    EXPECT_EQ(vorn::SaveSettingsCreatingKey(kMacSettings, MacValues("mac.bin"), messages),
              vorn::SaveResult::Saved);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(StoredValues(hive), DefaultsWithMac("mac.bin"));
    EXPECT_EQ(hive.writes(), 10);

    hive.RefuseWritesAfter(std::nullopt);  // counts anew
    EXPECT_EQ(
        vorn::SaveSettingsCreatingKey({vorn::Setting::FileName_Mac}, MacValues("b.bin"), messages),
        vorn::SaveResult::Saved);
    EXPECT_EQ(hive.writes(), 1);
    EXPECT_EQ(StoredValues(hive), DefaultsWithMac("b.bin"));
}

TEST_F(SettingsStore, SaveCreatingTheKeyReportsAsSaveDoes) {
    hive.RefuseOpen(true);
    EXPECT_EQ(vorn::SaveSettingsCreatingKey(kMacSettings, MacValues("m"), messages),
              vorn::SaveResult::KeyNotOpened);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(hive.writes(), 0);

    hive.RefuseOpen(false);
    hive.RefuseWritesAfter(2);
    EXPECT_EQ(vorn::SaveSettingsCreatingKey(kMacSettings, MacValues("m"), messages),
              vorn::SaveResult::WriteFailed);
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgCannotWriteRegistry});
}

// The dialog's load reads all ten values from the store file as it stood when the key
// was opened, while another copy stores other values meanwhile; the next load reads those.
TEST_F(SettingsStore, LoadSettingsReadsOneVersionOfTheStoreFile) {
    vorntest::ScratchDir dir;
    const std::string file = dir / "Mirtland/Vorn.reg";
    vorn::FileHive store(file);
    vorn::ScopedHiveOverride useFile(store);
    EXPECT_FALSE(vorn::EnsureSettingsKey(messages));
    ASSERT_EQ(vorn::SaveAllSettings(vorntest::SetA(), messages), vorn::SaveResult::Saved);

    auto load = [&](bool storeMeanwhile) {
        vorn::SettingsValues loaded;
        EXPECT_TRUE(vorn::LoadSettings([&](vorn::Setting setting, const vorn::SettingValue& v) {
            loaded[setting] = v;
            if (storeMeanwhile && setting == vorn::Setting::ReadFile) {
                vorn::FileHive other(file);
                vorn::ScopedHiveOverride useOther(other);
                RecordingMessages none;
                EXPECT_EQ(vorn::SaveAllSettings(vorntest::SetB(), none), vorn::SaveResult::Saved);
            }
        }));
        return loaded;
    };
    EXPECT_EQ(load(true), vorntest::SetA());
    EXPECT_EQ(load(false), vorntest::SetB());
    EXPECT_TRUE(messages.shown.empty());
}

#ifndef _WIN32
// A store file in which another copy of the program creates the key, with the first-run
// values and a Mac list of its own, between the look for the key and its creation.
class CreatedMeanwhile final : public vorn::RegistryHive {
public:
    explicit CreatedMeanwhile(const std::string& file) : inner_(file), file_(file) {}
    std::unique_ptr<vorn::RegistryKeyHandle> Open(const std::string& path, bool create) override {
        return inner_.Open(path, create);
    }
    std::unique_ptr<vorn::RegistryKeyHandle> OpenForReading(const std::string& path) override {
        auto key = inner_.OpenForReading(path);
        if (!key && !created_) {
            created_ = true;
            vorn::FileHive other(file_);
            vorn::TRegistry registry(other);
            EXPECT_TRUE(registry.OpenKeyWithDefaults(std::string("\\") + kKeyPath,
                                                     DefaultsWithMac("theirs.bin")));
        }
        return key;
    }
    std::unique_ptr<vorn::RegistryKeyHandle> OpenWithDefaults(const std::string& path,
                                                              const vorn::RegDefaults& defaults,
                                                              std::size_t& stored) override {
        return inner_.OpenWithDefaults(path, defaults, stored);
    }

private:
    vorn::FileHive inner_;
    std::string file_;
    bool created_ = false;
};

// The defaults keep what the other copy stored; the values given are stored over them.
TEST_F(SettingsStore, SaveCreatingTheKeyStoresOverWhatAnotherCopyStoredMeanwhile) {
    vorntest::ScratchDir dir;
    const std::string file = dir / "Mirtland/Vorn.reg";
    CreatedMeanwhile racing(file);
    vorn::ScopedHiveOverride useRacing(racing);
    vorn::SettingsValues mine = MacValues("mine.bin");
    mine[vorn::Setting::WriteFile_Mac].on = false;
    EXPECT_EQ(vorn::SaveSettingsCreatingKey(kMacSettings, mine, messages), vorn::SaveResult::Saved);
    EXPECT_TRUE(messages.shown.empty());
    vorn::SettingsValues stored;
    int present = 0;
    ASSERT_TRUE(vorntest::StoredSettings(file, stored, present));
    EXPECT_EQ(present, 10);
    EXPECT_FALSE(stored[vorn::Setting::WriteFile_Mac].on);
    EXPECT_EQ(stored[vorn::Setting::FileName_Mac].text, "mine.bin");
    EXPECT_EQ(stored[vorn::Setting::FileName_Win32].text, "ipmsg32.reg");
}
#endif

}  // namespace
