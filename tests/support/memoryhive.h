#pragma once

#include <optional>
#include <string>

#include "registry/regfile.h"
#include "registry/registry.h"

namespace vorntest {

using vorn::RegFile;
using vorn::RegistryHive;
using vorn::RegistryKeyHandle;
using vorn::RegValue;

// Keys held in memory, for tests. It can be told to refuse value writes after the K-th
// one, and to refuse opening keys, so that failures a real store rarely shows on demand
// can be tested.
class MemoryHive final : public RegistryHive {
public:
    std::unique_ptr<RegistryKeyHandle> Open(const std::string& path, bool create) override;

    // Value writes from now on that succeed before every further one is refused.
    void RefuseWritesAfter(std::optional<int> count) {
        allowedWrites_ = count;
        writes_ = 0;
    }
    void RefuseOpen(bool refuse) { refuseOpen_ = refuse; }
    int writes() const { return writes_; }

    // Direct access that bypasses the accessor, as another tool would.
    bool KeyExists(const std::string& path) const { return data_.KeyExists(path); }
    void CreateKey(const std::string& path) { data_.AddKey(path); }
    void DeleteKey(const std::string& path);
    void SetValue(const std::string& path, const std::string& name, const RegValue& value);
    void DeleteValue(const std::string& path, const std::string& name);
    std::optional<RegValue> Value(const std::string& path, const std::string& name) const;
    const RegFile& contents() const { return data_; }

private:
    friend class MemoryKey;
    bool AllowWrite();

    RegFile data_;
    std::optional<int> allowedWrites_;
    int writes_ = 0;
    bool refuseOpen_ = false;
};

}  // namespace vorntest
