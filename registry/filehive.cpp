#include "registry/filehive.h"

#include "os/os.h"
#include "registry/regfile.h"

namespace vorn {
namespace {

enum class LoadState { Missing, Loaded, Unusable };

// Names the file can hold: a value's name is one quoted line.
bool ValidName(const std::string& name) {
    return name.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

bool ValidNames(const RegDefaults& values) {
    for (const auto& [name, value] : values) {
        if (!ValidName(name)) return false;
    }
    return true;
}

// Stores each default the key does not hold yet; whether any was missing.
bool SetMissing(RegFileKey& key, const RegDefaults& values) {
    bool changed = false;
    for (const auto& [name, value] : values) {
        if (key.Find(name)) continue;
        key.Set(name, value);
        changed = true;
    }
    return changed;
}

LoadState Load(const std::string& path, RegFile& file) {
    switch (os::KindOf(path)) {
        case os::PathKind::Missing:
            file.keys.clear();
            return LoadState::Missing;
        case os::PathKind::File:
            break;
        default:
            return LoadState::Unusable;
    }
    std::string text;
    bool tooLarge = false;
    IoError error;
    if (!os::ReadWholeFile(path, FileHive::kMaxFileSize, text, tooLarge, error)) {
        return LoadState::Unusable;
    }
    return ParseRegFile(text, file) ? LoadState::Loaded : LoadState::Unusable;
}

// Full access needs a file we may replace in a folder we may write.
bool Writable(const std::string& path) {
    return os::IsWritableDirectory(os::ParentDirectory(path)) && !os::IsMarkedReadOnly(path);
}

// The lock of the store's folder, waited for as `rules` say: a wait that lasts is
// reported, and so is giving it up.
class StoreLock {
public:
    StoreLock(const std::string& folder, const FileHive::LockRules& rules)
        : lock_(folder, os::LockWait{rules.limit, rules.notice, Notice(folder, rules)}) {
        if (lock_.timedOut() && rules.report) rules.report(FileHive::LockEvent::GaveUp, folder);
    }
    bool locked() const { return lock_.locked(); }

private:
    static std::function<void()> Notice(const std::string& folder,
                                        const FileHive::LockRules& rules) {
        if (!rules.report) return {};
        return [&folder, &rules] { rules.report(FileHive::LockEvent::Waiting, folder); };
    }

    os::DirectoryLock lock_;
};

class FileKey final : public RegistryKeyHandle {
public:
    // A key opened for reading only refuses every write.
    FileKey(std::string file, std::string key, bool writable, FileHive::LockRules lock)
        : file_(std::move(file)),
          key_(std::move(key)),
          writable_(writable),
          lock_(std::move(lock)) {}

    Query Get(const std::string& name, RegValue& value) override {
        // Another copy may have replaced the file since it was last read: every read sees
        // the store as it stands, as with a registry.
        if (Load(file_, data_) != LoadState::Loaded) return Query::Failed;
        if (!data_.KeyExists(key_)) return Query::Failed;
        const RegFileKey* key = data_.FindKey(key_);
        const RegValue* found = key ? key->Find(name) : nullptr;
        if (!found) return Query::Missing;
        value = *found;
        return Query::Found;
    }

    bool Set(const std::string& name, const RegValue& value) override {
        return Store(name, value, false);
    }

    bool SetDefault(const std::string& name, const RegValue& value) override {
        return Store(name, value, true);
    }

    // The first-run defaults as one replace of the file, not one each: all or none.
    std::size_t SetDefaults(const RegDefaults& values) override {
        if (!writable_ || !ValidNames(values)) return 0;
        return Update([&](RegFileKey& key) { return SetMissing(key, values); }) ? values.size() : 0;
    }

    // The values as one replace of the file, all or none: no reader sees some of them
    // stored without the others.
    std::size_t SetValues(const RegValues& values) override {
        if (!writable_ || !ValidNames(values)) return 0;
        const bool stored = Update([&](RegFileKey& key) {
            for (const auto& [name, value] : values) key.Set(name, value);
            return !values.empty();
        });
        return stored ? values.size() : 0;
    }

private:
    bool Store(const std::string& name, const RegValue& value, bool keepStored) {
        if (!writable_ || !ValidName(name)) return false;
        return Update([&](RegFileKey& key) {
            if (keepStored && key.Find(name)) return false;
            key.Set(name, value);
            return true;
        });
    }

    // Under the folder's lock: reads the store as it stands, lets `change` edit the key
    // (it says whether it changed anything), and replaces the file. A value that another
    // copy stored meanwhile is in what was read, so it is kept unless `change` sets it.
    template <typename Change>
    bool Update(const Change& change) {
        StoreLock lock(os::ParentDirectory(file_), lock_);
        if (!lock.locked()) return false;
        if (Load(file_, data_) != LoadState::Loaded || !data_.KeyExists(key_) || !Writable(file_)) {
            return false;
        }
        if (!change(data_.AddKey(key_))) return true;  // nothing to write
        IoError error;
        return os::WriteFileAtomically(file_, SerializeRegFile(data_), 0600, error);
    }

    std::string file_;
    std::string key_;
    bool writable_;
    FileHive::LockRules lock_;
    RegFile data_;
};

}  // namespace

FileHive::FileHive(std::string path, std::chrono::milliseconds lockWaitLimit,
                   std::chrono::milliseconds lockNotice)
    : path_(std::move(path)), lock_{lockWaitLimit, lockNotice, {}} {}

std::unique_ptr<RegistryKeyHandle> FileHive::Open(const std::string& key, bool create) {
    bool unused = false;
    return OpenOrCreate(key, create, nullptr, unused);
}

// Only what reading needs: a file that parses and holds the key.
std::unique_ptr<RegistryKeyHandle> FileHive::OpenForReading(const std::string& key) {
    if (path_.empty()) return nullptr;
    RegFile data;
    if (Load(path_, data) != LoadState::Loaded || !data.KeyExists(key)) return nullptr;
    return std::make_unique<FileKey>(path_, key, false, lock_);
}

std::unique_ptr<RegistryKeyHandle> FileHive::OpenWithDefaults(const std::string& key,
                                                              const RegDefaults& defaults,
                                                              std::size_t& stored) {
    stored = 0;
    // A name the file cannot hold is refused as SetDefaults refuses it.
    if (!ValidNames(defaults)) return Open(key, true);
    bool all = false;
    std::unique_ptr<RegistryKeyHandle> opened = OpenOrCreate(key, true, &defaults, all);
    if (opened && all) stored = defaults.size();
    return opened;
}

// Opens the key of a file that holds it. Otherwise, when `create` is set, the key is
// added under the folder's lock, with `defaults` (those it lacks, when another copy
// created it meanwhile), in one replace of the file. A key found already is given the
// defaults it lacks the same way. `stored` says whether the defaults were stored.
std::unique_ptr<RegistryKeyHandle> FileHive::OpenOrCreate(const std::string& key, bool create,
                                                          const RegDefaults* defaults,
                                                          bool& stored) {
    stored = false;
    if (path_.empty()) return nullptr;
    RegFile data;
    LoadState state = Load(path_, data);
    if (state == LoadState::Unusable) return nullptr;
    if (state == LoadState::Loaded && data.KeyExists(key)) {
        if (!Writable(path_)) return nullptr;
        auto opened = std::make_unique<FileKey>(path_, key, true, lock_);
        stored = defaults && opened->SetDefaults(*defaults) == defaults->size();
        return opened;
    }
    if (!create) return nullptr;

    const std::string folder = os::ParentDirectory(path_);
    if (!os::MakeDirectories(folder) || !Writable(path_)) return nullptr;
    StoreLock lock(folder, lock_);
    if (!lock.locked()) return nullptr;
    state = Load(path_, data);
    if (state == LoadState::Unusable) return nullptr;
    const bool missing = !data.KeyExists(key);
    RegFileKey& added = data.AddKey(key);
    const bool filled = defaults && SetMissing(added, *defaults);
    if (missing || filled) {
        IoError error;
        if (!os::WriteFileAtomically(path_, SerializeRegFile(data), 0600, error)) return nullptr;
    }
    stored = defaults != nullptr;
    return std::make_unique<FileKey>(path_, key, true, lock_);
}

std::string DefaultStorePath() {
    std::string config = os::UserConfigDirectory();
    if (config.empty()) return {};
    return os::JoinPath(os::JoinPath(config, "Mirtland"), "Vorn.reg");
}

}  // namespace vorn
