#pragma once

#include <memory>
#include <string>

#include "registry/hive.h"

namespace vorn {

// The current user's keys in the Windows registry (HKEY_CURRENT_USER), reached through
// the ANSI entry points: names and texts are bytes in the ANSI code page, as the program
// keeps them. Keys are opened and created with full access, created non-volatile, and
// opened for reading with read access only.
//
// `base` names a key below HKEY_CURRENT_USER that stands for the hive's root; empty is
// HKEY_CURRENT_USER itself. Tests use it to keep their keys apart.
class WinHive final : public RegistryHive {
public:
    explicit WinHive(std::string base = {});
    std::unique_ptr<RegistryKeyHandle> Open(const std::string& path, bool create) override;
    std::unique_ptr<RegistryKeyHandle> OpenForReading(const std::string& path) override;

private:
    // The key's path below HKEY_CURRENT_USER; false for a name the API cannot take.
    bool FullPath(const std::string& path, std::string& full) const;

    std::string base_;
};

}  // namespace vorn
