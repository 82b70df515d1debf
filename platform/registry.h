#pragma once

// A registry accessor in the style of a Windows class library's registry class: one
// short-lived TRegistry per use, RootKey, OpenKey, typed reads and writes, CloseKey.
// Behind it stands a hive of the current user's keys (a file on this system, memory in
// tests, the real registry on Windows).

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

// The hive that every TRegistry uses unless it is given another. Created on first use
// by CreateDefaultHive().
RegistryHive& CurrentUserHive();

// The current user's hive of this system: the registry on Windows (winhive.cpp), the
// user's store file elsewhere (filehive.cpp).
std::unique_ptr<RegistryHive> CreateDefaultHive();

// Whether the current user's store is absent altogether, so that a settings key that does
// not open means nothing was ever stored. Elsewhere the store is a file, which counts as
// present in whatever form it exists (filehive.cpp); the registry of Windows has no store
// apart from its keys, and always counts as absent (winhive.cpp).
bool DefaultStoreAbsent();

// Replaces the current user's hive for as long as it lives (tests, and tools that point
// the program at another store).
class ScopedHiveOverride {
public:
    explicit ScopedHiveOverride(RegistryHive& hive);
    ScopedHiveOverride(const ScopedHiveOverride&) = delete;
    ScopedHiveOverride& operator=(const ScopedHiveOverride&) = delete;
    ~ScopedHiveOverride();

private:
    RegistryHive* previous_;
};

enum class RootKeyId : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
};

// Messages of the registry's errors; "%s" stands for the value's name.
inline constexpr const char* kMsgReadFailed = "'%s' の取得に失敗しました";
inline constexpr const char* kMsgBadType = "'%s' のﾃﾞｰﾀ型が不正です";
inline constexpr const char* kMsgWriteFailed = "'%s' の設定に失敗しました";

class TRegistry {
public:
    TRegistry();
    explicit TRegistry(RegistryHive& hive);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry();  // closes the key if one is open

    RootKeyId RootKey() const { return root_; }
    void SetRootKey(RootKeyId root);

    // A path with a leading backslash starts at the root; one without continues from the
    // key that is open. True when the key is open afterwards, with full access.
    bool OpenKey(const std::string& key, bool canCreate);
    // Opens a key that exists, for reading: as OpenKey without creation, but a key that may
    // be read and not written opens too. Its writes throw as refused writes do.
    bool OpenKeyReadOnly(const std::string& key);
    // Opens the key, creating it when it is missing, with `defaults` written as
    // WriteDefaults writes them (a store file may do both in one replace). False when the
    // key could not be opened; throws as WriteDefaults does when it opened but a default
    // was refused.
    bool OpenKeyWithDefaults(const std::string& key, const RegDefaults& defaults);
    void CloseKey();
    const std::string& CurrentPath() const { return path_; }

    // Throw vorn::Error with the messages above.
    bool ReadBool(const std::string& name);
    std::string ReadString(const std::string& name);
    void WriteBool(const std::string& name, bool value);
    void WriteString(const std::string& name, const std::string& value);
    // Defaults, in their order: each keeps a value of its name already stored (see
    // RegistryKeyHandle::SetDefault); the first-run set-up writes with this. The first
    // one refused throws as its own write would.
    void WriteDefaults(const RegDefaults& values);
    // Values, in their order; a store file takes them all in one replace, or none (see
    // RegistryKeyHandle::SetValues). The first one refused throws as its own write would.
    void WriteValues(const RegValues& values);

private:
    std::string ResolvePath(const std::string& key) const;
    RegistryKeyHandle& Key(const std::string& name, const char* message);

    RegistryHive& hive_;
    RootKeyId root_ = RootKeyId::CurrentUser;
    std::unique_ptr<RegistryKeyHandle> key_;
    std::string path_;
};

// Key and value names compare like the registry's: ASCII letters without regard to case.
bool NamesEqual(const std::string& a, const std::string& b);
std::string FoldName(const std::string& name);

}  // namespace vorn
