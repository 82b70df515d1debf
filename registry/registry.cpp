#include "registry/registry.h"

#include "registry/filehive.h"
#include "text/error.h"

namespace vorn {
namespace {

RegistryHive* g_override = nullptr;

std::string NormalisePath(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// What a store file says of its last failure; the other hives say nothing.
IoError FailureOf(const RegistryHive& hive) {
    const auto* file = dynamic_cast<const FileHive*>(&hive);
    return file ? file->failure() : IoError();
}

}  // namespace

RegistryHive& CurrentUserHive() {
    if (g_override) return *g_override;
    static const std::unique_ptr<RegistryHive> hive = CreateDefaultHive();
    return *hive;
}

StoreFailure CurrentStoreFailure() {
    const RegistryHive& hive = CurrentUserHive();
    const auto* file = dynamic_cast<const FileHive*>(&hive);
    if (!file) return {};
    return {file->path(), file->failure()};
}

ScopedHiveOverride::ScopedHiveOverride(RegistryHive& hive) : previous_(g_override) {
    g_override = &hive;
}

ScopedHiveOverride::~ScopedHiveOverride() {
    g_override = previous_;
}

TRegistry::TRegistry() : hive_(CurrentUserHive()) {}
TRegistry::TRegistry(RegistryHive& hive) : hive_(hive) {}
TRegistry::~TRegistry() {
    CloseKey();
}

void TRegistry::SetRootKey(RootKeyId root) {
    CloseKey();
    root_ = root;
}

std::string TRegistry::ResolvePath(const std::string& key) const {
    if (!key.empty() && key[0] == '\\') return NormalisePath(key.substr(1));
    if (key_ && !path_.empty()) return NormalisePath(path_ + "\\" + key);
    return NormalisePath(key);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::string path = ResolvePath(key);
    CloseKey();
    failure_ = IoError();
    // The store holds the current user's keys only.
    if (root_ != RootKeyId::CurrentUser) return false;
    key_ = hive_.Open(path, canCreate);
    NoteFailure();
    if (key_) path_ = path;
    return key_ != nullptr;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    const std::string path = ResolvePath(key);
    CloseKey();
    failure_ = IoError();
    if (root_ != RootKeyId::CurrentUser) return false;
    key_ = hive_.OpenForReading(path);
    NoteFailure();
    if (key_) path_ = path;
    return key_ != nullptr;
}

bool TRegistry::OpenKeyWithDefaults(const std::string& key, const RegDefaults& defaults) {
    const std::string path = ResolvePath(key);
    CloseKey();
    failure_ = IoError();
    if (root_ != RootKeyId::CurrentUser) return false;
    std::size_t stored = 0;
    key_ = hive_.OpenWithDefaults(path, defaults, stored);
    NoteFailure();
    if (!key_) return false;
    path_ = path;
    if (stored < defaults.size())
        throw Error(FormatText(kMsgWriteFailed, UserText(defaults[stored].first)));
    return true;
}

void TRegistry::NoteFailure() {
    failure_ = FailureOf(hive_);
}

void TRegistry::CloseKey() {
    key_.reset();
    path_.clear();
}

RegistryKeyHandle& TRegistry::Key(const std::string& name, const char* message) {
    if (!key_) throw Error(FormatText(message, UserText(name)));
    return *key_;
}

bool TRegistry::ReadBool(const std::string& name) {
    RegValue value;
    if (Key(name, kMsgReadFailed).Get(name, value) != RegistryKeyHandle::Query::Found ||
        value.data.size() > 4) {
        throw Error(FormatText(kMsgReadFailed, UserText(name)));
    }
    if (value.type != static_cast<std::uint32_t>(RegType::Dword)) {
        throw Error(FormatText(kMsgBadType, UserText(name)));
    }
    for (char c : value.data) {
        if (c != 0) return true;
    }
    return false;
}

std::string TRegistry::ReadString(const std::string& name) {
    RegValue value;
    switch (Key(name, kMsgReadFailed).Get(name, value)) {
        case RegistryKeyHandle::Query::Missing:
            return {};
        case RegistryKeyHandle::Query::Failed:
            throw Error(FormatText(kMsgReadFailed, UserText(name)));
        case RegistryKeyHandle::Query::Found:
            break;
    }
    if (value.data.empty()) return {};
    if (value.type != static_cast<std::uint32_t>(RegType::Sz) &&
        value.type != static_cast<std::uint32_t>(RegType::ExpandSz)) {
        throw Error(FormatText(kMsgBadType, UserText(name)));
    }
    return value.data.substr(0, value.data.find('\0'));
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    if (!Key(name, kMsgWriteFailed).Set(name, RegValue::Dword(value ? 1 : 0))) {
        NoteFailure();
        throw Error(FormatText(kMsgWriteFailed, UserText(name)));
    }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!Key(name, kMsgWriteFailed).Set(name, RegValue::String(value))) {
        NoteFailure();
        throw Error(FormatText(kMsgWriteFailed, UserText(name)));
    }
}

void TRegistry::WriteDefaults(const RegDefaults& values) {
    if (values.empty()) return;
    const std::size_t stored = Key(values.front().first, kMsgWriteFailed).SetDefaults(values);
    if (stored < values.size()) {
        NoteFailure();
        throw Error(FormatText(kMsgWriteFailed, UserText(values[stored].first)));
    }
}

void TRegistry::WriteValues(const RegValues& values) {
    if (values.empty()) return;
    const std::size_t stored = Key(values.front().first, kMsgWriteFailed).SetValues(values);
    if (stored < values.size()) {
        NoteFailure();
        throw Error(FormatText(kMsgWriteFailed, UserText(values[stored].first)));
    }
}

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

bool NamesEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && FoldName(a) == FoldName(b);
}

}  // namespace vorn
