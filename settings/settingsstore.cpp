#include "settings/settingsstore.h"

#include "platform/registry.h"

namespace vorn {
namespace {

enum class WriteKind { Value, Default };

void WriteValue(TRegistry& registry, std::size_t index, const SettingValue& value, WriteKind kind) {
    const SettingDef& def = kSettings[index];
    if (def.kind == SettingKind::Switch) {
        if (kind == WriteKind::Default) {
            registry.WriteDefaultBool(def.name, value.on);
        } else {
            registry.WriteBool(def.name, value.on);
        }
    } else {
        if (kind == WriteKind::Default) {
            registry.WriteDefaultString(def.name, value.text);
        } else {
            registry.WriteString(def.name, value.text);
        }
    }
}

bool WriteGuarded(TRegistry& registry, const std::vector<std::size_t>& indices,
                  const SettingsValues& values, MessageSink& messages,
                  WriteKind kind = WriteKind::Value) {
    try {
        for (std::size_t index : indices) WriteValue(registry, index, values[index], kind);
        return true;
    } catch (...) {
        // The failure's own message is not shown: only that the registry refused.
        messages.ShowMessage(kMsgCannotWriteRegistry);
        return false;
    }
}

std::vector<std::size_t> AllIndices() {
    std::vector<std::size_t> all(kSettingCount);
    for (std::size_t i = 0; i < kSettingCount; ++i) all[i] = i;
    return all;
}

// Steps 3 and 4 of the start-up: create the key and write the defaults, guarded. Another
// copy of the program may have created the key since it was found missing and stored
// values in it meanwhile (its own set-up, a save): the defaults keep those.
void CreateWithDefaults(TRegistry& registry, MessageSink& messages) {
    if (registry.OpenKey(kSettingsKey, true)) {
        WriteGuarded(registry, AllIndices(), DefaultSettings(), messages, WriteKind::Default);
    }
}

}  // namespace

std::optional<std::size_t> SettingIndex(const std::string& name) {
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (name == kSettings[i].name) return i;
    }
    return std::nullopt;
}

SettingsValues DefaultSettings() {
    SettingsValues values;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        values[i].on = kSettings[i].defaultOn;
        values[i].text = kSettings[i].defaultName;
    }
    return values;
}

std::optional<std::string> PerformStartupStep(MessageSink& messages) {
    TRegistry registry;
    registry.SetRootKey(RootKeyId::CurrentUser);
    if (registry.OpenKey(kSettingsKey, false)) {
        if (registry.ReadBool("ReadFile")) return registry.ReadString("FileName_Read");
        return std::nullopt;
    }
    CreateWithDefaults(registry, messages);
    return std::nullopt;
}

bool EnsureSettingsKey(MessageSink& messages) {
    TRegistry registry;
    registry.SetRootKey(RootKeyId::CurrentUser);
    if (registry.OpenKey(kSettingsKey, false)) return true;
    CreateWithDefaults(registry, messages);
    return false;
}

bool LoadSettings(const std::function<void(std::size_t, const SettingValue&)>& apply,
                  const char* keyPath) {
    TRegistry registry;
    registry.SetRootKey(RootKeyId::CurrentUser);
    if (!registry.OpenKey(keyPath, false)) return false;
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        SettingValue value;
        if (kSettings[i].kind == SettingKind::Switch) {
            value.on = registry.ReadBool(kSettings[i].name);
        } else {
            value.text = registry.ReadString(kSettings[i].name);
        }
        apply(i, value);
    }
    return true;
}

SaveResult SaveSettings(const std::vector<std::size_t>& indices, const SettingsValues& values,
                        MessageSink& messages, const char* keyPath) {
    TRegistry registry;
    registry.SetRootKey(RootKeyId::CurrentUser);
    if (!registry.OpenKey(keyPath, true)) return SaveResult::KeyNotOpened;
    return WriteGuarded(registry, indices, values, messages) ? SaveResult::Saved
                                                             : SaveResult::WriteFailed;
}

SaveResult SaveAllSettings(const SettingsValues& values, MessageSink& messages) {
    return SaveSettings(AllIndices(), values, messages);
}

}  // namespace vorn
