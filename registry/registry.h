#pragma once

// A registry accessor in the style of a Windows class library's registry class: one
// short-lived TRegistry per use, RootKey, OpenKey, typed reads and writes, CloseKey.
// Behind it stands a hive of the current user's keys (a file on this system, memory in
// tests, the real registry on Windows).

#include <cstdint>
#include <memory>
#include <string>

#include "os/bytesink.h"
#include "registry/hive.h"

namespace vorn {

// The hive that every TRegistry uses unless it is given another. Created on first use
// by CreateDefaultHive().
RegistryHive& CurrentUserHive();

// The current user's hive of this system: the registry on Windows, the user's store
// file elsewhere (defaulthive.cpp).
std::unique_ptr<RegistryHive> CreateDefaultHive();

// Whether the current user's store is absent altogether, so that a settings key that does
// not open means nothing was ever stored. Elsewhere the store is a file, which counts as
// present in whatever form it exists, and so does one that could not be trusted or made
// where it would be (FileHive); the registry of Windows has no store apart from its keys,
// and always counts as absent.
bool DefaultStoreAbsent();

// Why the current user's store could not be used by its last open or write, and where that
// store is: a store file names itself and tells what was wrong (FileHive::failure). Both are
// empty where the store tells nothing, as the registry of Windows does.
struct StoreFailure {
    std::string store;
    IoError error;
};
StoreFailure CurrentStoreFailure();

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
    // Why the last open or write failed, as far as the store tells (a store file: see
    // FileHive::failure); None after a success, and where the store tells nothing.
    const IoError& failure() const { return failure_; }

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
    // Takes the store's word for the last operation's failure.
    void NoteFailure();

    std::unique_ptr<RegistryKeyHandle> key_;
    std::string path_;
    IoError failure_;
};

// Key and value names compare like the registry's: ASCII letters without regard to case.
bool NamesEqual(const std::string& a, const std::string& b);
std::string FoldName(const std::string& name);

}  // namespace vorn
