#include "settings/settingsstore.h"

#include <utility>

#include "registry/registry.h"
#include "text/error.h"

namespace vorn {
namespace {

// A value as the store keeps it: a switch as a DWORD 0 or 1, a file name as a string.
std::pair<std::string, RegValue> StoredValue(Setting setting, const SettingValue& value) {
    const SettingDef& def = Definition(setting);
    if (def.kind == SettingKind::Switch) return {def.name, RegValue::Dword(value.on ? 1 : 0)};
    return {def.name, RegValue::String(value.text)};
}

// The message for a refused write: only that the registry refused, not the failure's own.
template <typename Writes>
bool Guarded(MessageSink& messages, const Writes& writes) {
    try {
        writes();
        return true;
    } catch (...) {
        messages.ShowMessage(kMsgCannotWriteRegistry);
        return false;
    }
}

bool WriteGuarded(TRegistry& registry, const std::vector<Setting>& settings,
                  const SettingsValues& values, MessageSink& messages) {
    RegValues stored;
    for (Setting setting : settings) stored.push_back(StoredValue(setting, values[setting]));
    return Guarded(messages, [&] { registry.WriteValues(stored); });
}

std::vector<Setting> AllSettings() {
    return {kAllSettings.begin(), kAllSettings.end()};
}

// A first run: create the key and write the ten `values` as defaults, guarded (a store file
// does both in one replace). A key that cannot be created shows nothing (KeyNotOpened); a
// value refused shows that the registry cannot be written (WriteFailed). Another copy of
// the program may have created the key since it was found missing and stored values in it
// meanwhile (its own set-up, a save): the defaults keep those.
SaveResult CreateWithValues(TRegistry& registry, const SettingsValues& values,
                            MessageSink& messages) {
    RegDefaults defaults;
    for (Setting setting : kAllSettings) defaults.push_back(StoredValue(setting, values[setting]));
    registry.SetRootKey(RootKeyId::CurrentUser);
    bool opened = false;
    if (!Guarded(messages,
                 [&] { opened = registry.OpenKeyWithDefaults(kSettingsKey, defaults); })) {
        return SaveResult::WriteFailed;
    }
    return opened ? SaveResult::Saved : SaveResult::KeyNotOpened;
}

// The first-run part of the start-up step: opens the key for reading when it is there
// (true); otherwise creates it with the first-run defaults (false, the key not open).
bool OpenOrCreateWithDefaults(TRegistry& registry, MessageSink& messages) {
    if (OpenSettingsKey(registry, KeyOpen::Existing)) return true;
    CreateWithValues(registry, DefaultSettings(), messages);
    return false;
}

// Whether the open key holds `settings` with the given values.
bool Holds(TRegistry& registry, const std::vector<Setting>& settings,
           const SettingsValues& values) {
    for (Setting setting : settings) {
        const bool same = Definition(setting).kind == SettingKind::Switch
                              ? ReadSwitch(registry, setting) == values[setting].on
                              : ReadFileName(registry, setting) == values[setting].text;
        if (!same) return false;
    }
    return true;
}

}  // namespace

std::optional<Setting> SettingNamed(const std::string& name) {
    for (Setting setting : kAllSettings) {
        if (name == SettingName(setting)) return setting;
    }
    return std::nullopt;
}

SettingsValues DefaultSettings() {
    SettingsValues values;
    for (Setting setting : kAllSettings) {
        values[setting].on = Definition(setting).defaultOn;
        values[setting].text = Definition(setting).defaultName;
    }
    return values;
}

bool OpenSettingsKey(TRegistry& registry, KeyOpen how, const char* keyPath) {
    registry.SetRootKey(RootKeyId::CurrentUser);
    if (how == KeyOpen::Existing) return registry.OpenKeyReadOnly(keyPath);
    return registry.OpenKey(keyPath, true);
}

bool ReadSwitch(TRegistry& registry, Setting setting) {
    return registry.ReadBool(SettingName(setting));
}

std::string ReadFileName(TRegistry& registry, Setting setting) {
    return registry.ReadString(SettingName(setting));
}

std::optional<std::string> ReadListFileName() {
    TRegistry registry;
    if (!OpenSettingsKey(registry, KeyOpen::Existing)) return std::nullopt;
    return ReadFileName(registry, kListSettings.fileName);
}

std::optional<std::string> PerformStartupStep(MessageSink& messages) {
    TRegistry registry;
    if (!OpenOrCreateWithDefaults(registry, messages)) return std::nullopt;
    if (!ReadSwitch(registry, kListSettings.enabled)) return std::nullopt;
    return ReadFileName(registry, kListSettings.fileName);
}

bool EnsureSettingsKey(MessageSink& messages) {
    TRegistry registry;
    return OpenOrCreateWithDefaults(registry, messages);
}

bool LoadSettings(const std::function<void(Setting, const SettingValue&)>& apply,
                  const char* keyPath) {
    TRegistry registry;
    if (!OpenSettingsKey(registry, KeyOpen::Existing, keyPath)) return false;
    for (Setting setting : kAllSettings) {
        SettingValue value;
        if (Definition(setting).kind == SettingKind::Switch) {
            value.on = ReadSwitch(registry, setting);
        } else {
            value.text = ReadFileName(registry, setting);
        }
        apply(setting, value);
    }
    return true;
}

SaveResult SaveSettings(const std::vector<Setting>& settings, const SettingsValues& values,
                        MessageSink& messages, const char* keyPath) {
    TRegistry registry;
    if (!OpenSettingsKey(registry, KeyOpen::CreateIfMissing, keyPath)) {
        return SaveResult::KeyNotOpened;
    }
    return WriteGuarded(registry, settings, values, messages) ? SaveResult::Saved
                                                              : SaveResult::WriteFailed;
}

SaveResult SaveAllSettings(const SettingsValues& values, MessageSink& messages) {
    return SaveSettings(AllSettings(), values, messages);
}

SaveResult SaveSettingsCreatingKey(const std::vector<Setting>& settings,
                                   const SettingsValues& values, MessageSink& messages) {
    {
        TRegistry registry;
        if (!OpenSettingsKey(registry, KeyOpen::Existing)) {
            SettingsValues first = DefaultSettings();
            for (Setting setting : settings) first[setting] = values[setting];
            const SaveResult created = CreateWithValues(registry, first, messages);
            if (created != SaveResult::Saved) return created;
            // The values stand as given unless another copy created the key meanwhile and
            // stored values of its own, which the defaults kept: those are stored over.
            try {
                if (Holds(registry, settings, values)) return SaveResult::Saved;
            } catch (const Error&) {
            }
        }
    }
    return SaveSettings(settings, values, messages);
}

}  // namespace vorn
