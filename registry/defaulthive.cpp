// The current user's hive on each system.

#include "registry/registry.h"

#ifdef _WIN32
#include "registry/winhive.h"
#else
#include "registry/filehive.h"
#endif

namespace vorn {

#ifdef _WIN32

std::unique_ptr<RegistryHive> CreateDefaultHive() {
    return std::make_unique<WinHive>();
}

bool DefaultStoreAbsent() {
    return true;
}

#else

std::unique_ptr<RegistryHive> CreateDefaultHive() {
    return std::make_unique<FileHive>(DefaultStorePath());
}

bool DefaultStoreAbsent() {
    return FileHive(DefaultStorePath()).Absent();
}

#endif

}  // namespace vorn
