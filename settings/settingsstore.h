#pragma once

// The settings: one registry key of the current user with a switch and a file name for
// each of the five files the program handles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/messagesink.h"

namespace vorn {

class TRegistry;

// The main window and the generation run name the key so; the settings dialog names it
// with its first component in lower case. Key names compare without regard to case.
inline constexpr const char* kSettingsKey = "\\Software\\Mirtland\\Vorn";
inline constexpr const char* kSettingsKeyLower = "\\software\\Mirtland\\Vorn";

inline constexpr const char* kMsgCannotWriteRegistry = "レジストリに書き込めません";

enum class SettingKind { Switch, FileName };

// The ten values, in the order in which they are written and read: name, kind and first-run
// default (a switch's state, a file name's text). The enum Setting, kSettings and
// kAllSettings below are all made from this one list.
#define VORN_SETTINGS(X)                              \
    X(ReadFile, Switch, false, "")                    \
    X(FileName_Read, FileName, false, "iplist.txt")   \
    X(WriteFile_Win32, Switch, true, "")              \
    X(FileName_Win32, FileName, false, "ipmsg32.reg") \
    X(WriteFile_Win16, Switch, false, "")             \
    X(FileName_Win16, FileName, false, "ipmsg16.reg") \
    X(WriteFile_Mac, Switch, false, "")               \
    X(FileName_Mac, FileName, false, "ip.bcast")      \
    X(WriteFile_Etc, Switch, false, "")               \
    X(FileName_Etc, FileName, false, "ip.lst")

#define VORN_SETTING_ENUMERATOR(name, kind, on, file) name,
enum class Setting : std::uint8_t { VORN_SETTINGS(VORN_SETTING_ENUMERATOR) };
#undef VORN_SETTING_ENUMERATOR

struct SettingDef {
    Setting setting;
    const char* name;
    SettingKind kind;
    bool defaultOn;           // switches
    const char* defaultName;  // file names
};

// Name, kind and first-run default of each value, in the order of Setting.
#define VORN_SETTING_DEF(name, kind, on, file) \
    SettingDef{Setting::name, #name, SettingKind::kind, on, file},
inline constexpr std::array kSettings{VORN_SETTINGS(VORN_SETTING_DEF)};
#undef VORN_SETTING_DEF
#undef VORN_SETTINGS

inline constexpr std::size_t kSettingCount = kSettings.size();

// Every value, in the order of the list.
inline constexpr std::array<Setting, kSettingCount> kAllSettings = [] {
    std::array<Setting, kSettingCount> all{};
    for (std::size_t i = 0; i < kSettingCount; ++i) all[i] = kSettings[i].setting;
    return all;
}();

constexpr std::size_t IndexOf(Setting setting) {
    return static_cast<std::size_t>(setting);
}
constexpr const SettingDef& Definition(Setting setting) {
    return kSettings[IndexOf(setting)];
}
constexpr const char* SettingName(Setting setting) {
    return Definition(setting).name;
}

// The value of that exact name; nullopt for any other name.
std::optional<Setting> SettingNamed(const std::string& name);

// A file's switch and the value that names it.
struct SettingPair {
    Setting enabled;
    Setting fileName;
};
inline constexpr SettingPair kListSettings{Setting::ReadFile, Setting::FileName_Read};

// One value: `on` for a switch, `text` for a file name.
struct SettingValue {
    bool on = false;
    std::string text;
    bool operator==(const SettingValue&) const = default;
};

// A value for each of the ten settings.
class SettingsValues {
public:
    SettingValue& operator[](Setting setting) { return values_[IndexOf(setting)]; }
    const SettingValue& operator[](Setting setting) const { return values_[IndexOf(setting)]; }
    bool operator==(const SettingsValues&) const = default;

private:
    std::array<SettingValue, kSettingCount> values_;
};

SettingsValues DefaultSettings();

// Existing opens the key when it is there, for reading: a store that may be read but not
// written opens too. CreateIfMissing opens it with full access, creating it when missing.
enum class KeyOpen { Existing, CreateIfMissing };

// Sets the accessor's root to the current user and opens the settings key, by `keyPath`
// (one key, whichever of the two spellings). True when it is open; every value read from
// it then comes from the store as it stood at that moment (a store file is read once),
// so one use never mixes two versions. Otherwise registry.failure() says why, where the
// store tells (a store file that cannot be trusted names what is wrong).
bool OpenSettingsKey(TRegistry& registry, KeyOpen how, const char* keyPath = kSettingsKey);

// Reads one switch or one file name from an open key; a value that cannot be read throws
// vorn::Error (a missing file name reads as empty).
bool ReadSwitch(TRegistry& registry, Setting setting);
std::string ReadFileName(TRegistry& registry, Setting setting);

// The name of the address list file stored in FileName_Read; nullopt when the key does not
// open. A value that cannot be read throws vorn::Error.
std::optional<std::string> ReadListFileName();

// The start-up step, run once while the main window is created. On a first run (the key
// cannot be opened for reading) it creates the key with the ten defaults and returns
// nothing; a refused write ends the defaults there and shows kMsgCannotWriteRegistry.
// Otherwise, when ReadFile is on, it returns the name in FileName_Read for the caller to
// load; a store that may be read but not written is read so, and left as it is.
// A value that cannot be read throws vorn::Error; the key is closed on every path.
std::optional<std::string> PerformStartupStep(MessageSink& messages);

// The first-run part of the start-up step alone: creates the key with the ten defaults
// when it cannot be opened for reading. True when the key existed already.
bool EnsureSettingsKey(MessageSink& messages);

// Reads the values in their order, from one reading of the store, handing each to `apply`
// as soon as it is read. False, with nothing read, when the key does not open (the store's
// reason: CurrentStoreFailure() of registry.h); a value that cannot be read throws
// vorn::Error, and the values before it have been applied.
bool LoadSettings(const std::function<void(Setting, const SettingValue&)>& apply,
                  const char* keyPath = kSettingsKeyLower);

enum class SaveResult { Saved, KeyNotOpened, WriteFailed };

// Opens the key, creating it when missing, and writes the values named by `settings` in
// that order, in one write where the store can (a store file: one replace, all or none).
// The first refused write ends the block and shows kMsgCannotWriteRegistry; the values
// before it stay stored. A key that cannot be opened for writing (a store that may only
// be read, a lock that another program kept) writes nothing and shows nothing.
SaveResult SaveSettings(const std::vector<Setting>& settings, const SettingsValues& values,
                        MessageSink& messages, const char* keyPath = kSettingsKeyLower);
SaveResult SaveAllSettings(const SettingsValues& values, MessageSink& messages);

// As SaveSettings, on a first run too: where the key cannot be opened for reading, it is
// created with the ten values, the first-run defaults with the given values in their place,
// in one write where the store can (a store file: one replace). Should another copy of the
// program have created the key meanwhile, the given values are then stored over it as
// SaveSettings stores them. A key that cannot be created writes nothing and shows nothing
// (KeyNotOpened); a refused write shows kMsgCannotWriteRegistry (WriteFailed).
SaveResult SaveSettingsCreatingKey(const std::vector<Setting>& settings,
                                   const SettingsValues& values, MessageSink& messages);

}  // namespace vorn
