#pragma once

// The settings: one registry key of the current user with a switch and a file name for
// each of the five files the program handles.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace vorn {

// The main window and the generation run name the key so; the settings dialog names it
// with its first component in lower case. Key names compare without regard to case.
inline constexpr const char* kSettingsKey = "\\Software\\Mirtland\\Vorn";
inline constexpr const char* kSettingsKeyLower = "\\software\\Mirtland\\Vorn";

inline constexpr const char* kMsgCannotWriteRegistry = "レジストリに書き込めません";

enum class SettingKind { Switch, FileName };

struct SettingDef {
    const char* name;
    SettingKind kind;
    bool defaultOn;           // switches
    const char* defaultName;  // file names
};

// The ten values in the order in which they are written and read.
inline constexpr std::size_t kSettingCount = 10;
inline constexpr std::array<SettingDef, kSettingCount> kSettings{{
    {"ReadFile", SettingKind::Switch, false, ""},
    {"FileName_Read", SettingKind::FileName, false, "iplist.txt"},
    {"WriteFile_Win32", SettingKind::Switch, true, ""},
    {"FileName_Win32", SettingKind::FileName, false, "ipmsg32.reg"},
    {"WriteFile_Win16", SettingKind::Switch, false, ""},
    {"FileName_Win16", SettingKind::FileName, false, "ipmsg16.reg"},
    {"WriteFile_Mac", SettingKind::Switch, false, ""},
    {"FileName_Mac", SettingKind::FileName, false, "ip.bcast"},
    {"WriteFile_Etc", SettingKind::Switch, false, ""},
    {"FileName_Etc", SettingKind::FileName, false, "ip.lst"},
}};

// Index of a value by its exact name; nullopt for any other name.
std::optional<std::size_t> SettingIndex(const std::string& name);

// One value: `on` for a switch, `text` for a file name.
struct SettingValue {
    bool on = false;
    std::string text;
    bool operator==(const SettingValue&) const = default;
};
using SettingsValues = std::array<SettingValue, kSettingCount>;

SettingsValues DefaultSettings();

// The start-up step, run once while the main window is created. On a first run (the key
// cannot be opened) it creates the key with the ten defaults and returns nothing; a
// refused write ends the defaults there and shows kMsgCannotWriteRegistry. Otherwise,
// when ReadFile is on, it returns the name in FileName_Read for the caller to load.
// A value that cannot be read throws vorn::Error; the key is closed on every path.
std::optional<std::string> PerformStartupStep(MessageSink& messages);

// The first-run part of the start-up step alone: creates the key with the ten defaults
// when it cannot be opened. True when the key existed already.
bool EnsureSettingsKey(MessageSink& messages);

// Reads the values in their order, handing each to `apply` as soon as it is read. False,
// with nothing read, when the key does not open; a value that cannot be read throws
// vorn::Error, and the values before it have been applied.
bool LoadSettings(const std::function<void(std::size_t, const SettingValue&)>& apply,
                  const char* keyPath = kSettingsKeyLower);

enum class SaveResult { Saved, KeyNotOpened, WriteFailed };

// Opens the key, creating it when missing, and writes the values named by `indices` in
// that order. The first refused write ends the block and shows kMsgCannotWriteRegistry;
// the values before it stay stored. A key that cannot be opened writes nothing and shows
// nothing.
SaveResult SaveSettings(const std::vector<std::size_t>& indices, const SettingsValues& values,
                        MessageSink& messages, const char* keyPath = kSettingsKeyLower);
SaveResult SaveAllSettings(const SettingsValues& values, MessageSink& messages);

}  // namespace vorn
