#pragma once

// The ten settings as the tests set them and as they find them in a store file.

#include <string>

#include "settings/settingsstore.h"

namespace vorntest {

// Two sets of the ten values that differ in every value.
vorn::SettingsValues SetA();
vorn::SettingsValues SetB();

#ifndef _WIN32
// The ten values as the store holds them in the file at `path`, read without the store's
// own code; false when the file does not parse or lacks the key.
bool StoredSettings(const std::string& path, vorn::SettingsValues& values, int& present);
#endif

}  // namespace vorntest
