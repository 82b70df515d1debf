#include "tests/support/storedsettings.h"

#include <cstddef>
#include <cstdint>

#include "registry/regfile.h"
#include "tests/support/support.h"

namespace vorntest {

vorn::SettingsValues SetA() {
    vorn::SettingsValues values;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        const vorn::Setting setting = vorn::kAllSettings[i];
        if (vorn::Definition(setting).kind == vorn::SettingKind::Switch) {
            values[setting].on = true;
        } else {
            values[setting].text = "a-" + std::to_string(i) + std::string(40, 'a');
        }
    }
    return values;
}

vorn::SettingsValues SetB() {
    vorn::SettingsValues values;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        const vorn::Setting setting = vorn::kAllSettings[i];
        if (vorn::Definition(setting).kind == vorn::SettingKind::FileName) {
            values[setting].text = "b-" + std::to_string(i);
        }
    }
    return values;
}

#ifndef _WIN32
bool StoredSettings(const std::string& path, vorn::SettingsValues& values, int& present) {
    present = 0;
    vorn::RegFile file;
    if (!PathExistsFollowingLinks(path) || !vorn::ParseRegFile(ReadBytesOrThrow(path), file)) {
        return false;
    }
    const vorn::RegFileKey* key = file.FindKey("Software\\Mirtland\\Vorn");
    if (!key) return false;
    for (vorn::Setting setting : vorn::kAllSettings) {
        const vorn::RegValue* v = key->Find(vorn::SettingName(setting));
        values[setting] = {};
        if (!v) continue;
        ++present;
        if (vorn::Definition(setting).kind == vorn::SettingKind::Switch) {
            if (v->type != static_cast<std::uint32_t>(vorn::RegType::Dword)) return false;
            values[setting].on = v->data != std::string(4, '\0');
        } else {
            if (v->type != static_cast<std::uint32_t>(vorn::RegType::Sz)) return false;
            values[setting].text = v->data.substr(0, v->data.find('\0'));
        }
    }
    return true;
}
#endif

}  // namespace vorntest
