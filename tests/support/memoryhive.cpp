/*
 * Keeps registry keys and values in memory and hands out handles to them. A handle holds just a
 * path and a reference to its hive, so it sees later changes and must not outlive the hive. Writes
 * through handles count against an optional limit; direct calls to SetValue do not.
 */
#include "tests/support/memoryhive.h"

#include <algorithm>

namespace vorntest {

using namespace vorn;

class MemoryKey final : public RegistryKeyHandle {
public:
    MemoryKey(MemoryHive& hive, std::string path) : hive_(hive), path_(std::move(path)) {}

    Query Get(const std::string& name, RegValue& value) override {
        // A key deleted since Open gives Failed; a standing key without the value gives Missing.
        if (!hive_.data_.KeyExists(path_)) return Query::Failed;
        auto found = hive_.Value(path_, name);
        if (!found) return Query::Missing;
        value = *found;
        return Query::Found;
    }

    bool Set(const std::string& name, const RegValue& value) override {
        // The key is checked first, so a deleted key uses up no write and SetValue, which adds
        // keys, cannot bring it back.
        if (!hive_.data_.KeyExists(path_) || !hive_.AllowWrite()) return false;
        hive_.SetValue(path_, name, value);
        return true;
    }

private:
    MemoryHive& hive_;
    std::string path_;
};

std::unique_ptr<RegistryKeyHandle> MemoryHive::Open(const std::string& path, bool create) {
    if (refuseOpen_) return nullptr;
    if (!data_.KeyExists(path)) {
        if (!create) return nullptr;
        data_.AddKey(path);
    }
    return std::make_unique<MemoryKey>(*this, path);
}

bool MemoryHive::AllowWrite() {
    // With a limit of 2 and writes_ at 0, two calls pass and the third fails uncounted.
    if (allowedWrites_ && writes_ >= *allowedWrites_) return false;
    ++writes_;
    return true;
}

void MemoryHive::DeleteKey(const std::string& path) {
    // The backslash spares siblings: deleting A\B takes A\B\C but leaves A\BC.
    std::string prefix = FoldName(path) + "\\";
    std::erase_if(data_.keys, [&](const RegFileKey& key) {
        std::string folded = FoldName(key.path);
        return folded == FoldName(path) || folded.compare(0, prefix.size(), prefix) == 0;
    });
}

void MemoryHive::SetValue(const std::string& path, const std::string& name, const RegValue& value) {
    data_.AddKey(path).Set(name, value);
}

void MemoryHive::DeleteValue(const std::string& path, const std::string& name) {
    if (RegFileKey* key = data_.FindKey(path)) {
        std::erase_if(key->values,
                      [&](const auto& entry) { return NamesEqual(entry.first, name); });
    }
}

std::optional<RegValue> MemoryHive::Value(const std::string& path, const std::string& name) const {
    const RegFileKey* key = data_.FindKey(path);
    const RegValue* value = key ? key->Find(name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

}  // namespace vorntest
