#pragma once

// A hive of registry keys as the system's registry has it: keys opened by path, values
// read and written by name as raw bytes of a type. The registry of Windows is one
// (winhive.h); the settings store's file is another, on systems without a registry.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

enum class RegType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiSz = 7,
    Qword = 11,
};

struct RegValue {
    std::uint32_t type = 0;  // a RegType, or any other number a tool stored
    std::string data;        // the raw bytes; strings include their closing NUL

    static RegValue String(const std::string& text, RegType type = RegType::Sz);
    static RegValue Dword(std::uint32_t number);
    bool operator==(const RegValue&) const = default;
};

// Values to store, by name, in their order.
using RegValues = std::vector<std::pair<std::string, RegValue>>;
// Values to store as defaults.
using RegDefaults = RegValues;

// An open key of a hive.
class RegistryKeyHandle {
public:
    enum class Query { Found, Missing, Failed };

    virtual ~RegistryKeyHandle() = default;
    virtual Query Get(const std::string& name, RegValue& value) = 0;
    // False when the store refuses the write.
    virtual bool Set(const std::string& name, const RegValue& value) = 0;
    // Stores a default: like Set, unless the key already holds a value of that name, which
    // is then kept. A store shared with other copies of the program decides that under its
    // lock, so that one copy's first-run defaults never undo a value another copy stored.
    virtual bool SetDefault(const std::string& name, const RegValue& value) {
        return Set(name, value);
    }
    // Stores several defaults in their order. A store that writes each value through to
    // disk may store them all at once instead, all or none. Returns how many were stored
    // before the first refused one (values.size() when all were).
    virtual std::size_t SetDefaults(const RegDefaults& values) {
        std::size_t stored = 0;
        while (stored < values.size() && SetDefault(values[stored].first, values[stored].second)) {
            ++stored;
        }
        return stored;
    }
    // Stores several values in their order, as Set does each. A store that writes each
    // value through to disk may store them all at once instead, all or none. Returns how
    // many were stored before the first refused one (values.size() when all were).
    virtual std::size_t SetValues(const RegValues& values) {
        std::size_t stored = 0;
        while (stored < values.size() && Set(values[stored].first, values[stored].second)) {
            ++stored;
        }
        return stored;
    }
};

class RegistryHive {
public:
    virtual ~RegistryHive() = default;
    // `path` is below the hive's root, components separated by backslashes, no leading
    // backslash; names compare without regard to case. Opens with full access, creating
    // the key and its parents when `create` is set; null when that is not possible.
    virtual std::unique_ptr<RegistryKeyHandle> Open(const std::string& path, bool create) = 0;
    // Opens a key that exists for reading only: one that may be read but not written opens
    // too, and the handle refuses every write. Null when it is missing or cannot be read.
    // A store without such a distinction opens it as Open(path, false) does.
    virtual std::unique_ptr<RegistryKeyHandle> OpenForReading(const std::string& path) {
        return Open(path, false);
    }
    // Opens the key as Open(path, true) does and stores `defaults` in it as SetDefaults
    // does; `stored` says how many were. A store that writes through to disk may create
    // the key and store the defaults in one write; when that write fails, the key is not
    // created and the result is null, as when Open fails.
    virtual std::unique_ptr<RegistryKeyHandle> OpenWithDefaults(const std::string& path,
                                                                const RegDefaults& defaults,
                                                                std::size_t& stored) {
        std::unique_ptr<RegistryKeyHandle> key = Open(path, true);
        stored = key ? key->SetDefaults(defaults) : 0;
        return key;
    }
};
}  // namespace vorn
