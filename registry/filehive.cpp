#include "registry/filehive.h"

#include <mutex>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "os/pathwalk.h"
#endif

#include "os/os.h"
#include "registry/regfile.h"

namespace vorn {

// The last failure of a hive and of the keys it opened; they may be used from several
// threads.
struct FileHiveFailure {
    void Note(IoError error) {
        std::lock_guard<std::mutex> hold(lock);
        last = std::move(error);
    }
    IoError Last() {
        std::lock_guard<std::mutex> hold(lock);
        return last;
    }

    std::mutex lock;
    IoError last;
};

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

IoError Failure(IoFailure kind, const std::string& subject) {
    IoError error(kind);
    error.subject = subject;
    return error;
}

// Where a folder on the way to the store is missing: whether the folder that the first
// missing one would be made in may hold it, as the store's own folders must: the running
// user's or root's, and writable by no one else. It is reached by the walk that every
// file of the program is reached by, each link judged by the rule for shared folders.
bool MayMakeFolders(const std::string& folder, IoError& error) {
#ifdef _WIN32
    (void)folder;
    (void)error;
    return true;
#else
    for (std::string name = folder;;) {
        os::fs::WalkedName walked;
        if (os::fs::WalkPath(name, walked, error)) {
            if (!os::CheckUnalterablePath(name, error)) return false;
            if (walked.exists) {
                // Not a folder, or the walk would have gone on through it.
                error = Failure(IoFailure::NotFound, walked.shown);
                return false;
            }
            struct stat st;
            if (fstat(walked.folder.fd(), &st) != 0) {
                error = IoError(IoFailure::Other);
                return false;
            }
            const std::string shown = os::ParentDirectory(walked.shown);
            if (st.st_uid != geteuid() && st.st_uid != 0) {
                error = Failure(IoFailure::ForeignOwner, shown);
                return false;
            }
            if (st.st_mode & (S_IWGRP | S_IWOTH)) {
                error = Failure(IoFailure::OpenToOthers, shown);
                return false;
            }
            return true;
        }
        if (error.kind != IoFailure::NotFound) return false;
        const std::string above = os::ParentDirectory(name);
        if (above == name) return false;
        name = above;
    }
#endif
}

// Reads the store file once, after making sure that it may be trusted (see FileHive).
// Missing when there is no file yet, in a place where one may be made; `failure` then
// says NotFound. Unusable, with `failure` saying why where the file system told, when it
// cannot be read or may not be used.
LoadState Load(const std::string& path, RegFile& file, IoError& failure) {
    failure = IoError();
    file.keys.clear();
    if (!os::CheckPrivatePath(path, failure)) {
        if (failure.kind != IoFailure::NotFound) return LoadState::Unusable;
        // A folder of the path is missing: nothing can have been planted there, and one
        // may be made only where it would be private.
        if (!MayMakeFolders(os::ParentDirectory(path), failure)) return LoadState::Unusable;
        failure = Failure(IoFailure::NotFound, path);
        return LoadState::Missing;
    }
    std::string text;
    bool tooLarge = false;
    if (!os::ReadWholeFile(path, FileHive::kMaxFileSize, text, tooLarge, failure)) {
        if (tooLarge) {
            failure = Failure(IoFailure::FileTooLarge, path);
            return LoadState::Unusable;
        }
        if (failure.kind == IoFailure::NotFound) {
            failure.subject = path;
            return LoadState::Missing;
        }
        return LoadState::Unusable;
    }
    if (!ParseRegFile(text, file)) {
        file.keys.clear();
        return LoadState::Unusable;  // not a failure of the file system's
    }
    return LoadState::Loaded;
}

// Full access needs a file we may replace in a folder we may write.
bool Writable(const std::string& path, IoError& failure) {
    if (!os::IsWritableDirectory(os::ParentDirectory(path))) {
        failure = Failure(IoFailure::AccessDenied, os::ParentDirectory(path));
        return false;
    }
    if (os::IsMarkedReadOnly(path)) {
        failure = Failure(IoFailure::ReadOnly, path);
        return false;
    }
    return true;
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
    // `data` is the file as it was read when the key was opened. A key opened for reading
    // only refuses every write.
    FileKey(std::string file, std::string key, RegFile data, bool writable,
            FileHive::LockRules lock, std::shared_ptr<FileHiveFailure> failure)
        : file_(std::move(file)),
          key_(std::move(key)),
          writable_(writable),
          lock_(std::move(lock)),
          data_(std::move(data)),
          failure_(std::move(failure)) {}

    // From the file as it was read: every value of one use from the same version of it.
    Query Get(const std::string& name, RegValue& value) override {
        const RegFileKey* key = data_.FindKey(key_);
        const RegValue* found = key ? key->Find(name) : nullptr;
        if (!found) return data_.KeyExists(key_) ? Query::Missing : Query::Failed;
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
    // What was written is what the key reads from then on.
    template <typename Change>
    bool Update(const Change& change) {
        IoError failure;
        const bool written = Write(change, failure);
        failure_->Note(written ? IoError() : failure);
        return written;
    }

    template <typename Change>
    bool Write(const Change& change, IoError& failure) {
        const std::string folder = os::ParentDirectory(file_);
        // The folder is judged before it is locked, and the file again under the lock.
        if (!os::CheckPrivatePath(file_, failure)) return false;
        StoreLock lock(folder, lock_);
        if (!lock.locked()) return false;
        RegFile now;
        if (Load(file_, now, failure) != LoadState::Loaded) return false;
        if (!now.KeyExists(key_)) {
            failure = IoError();
            return false;
        }
        if (!Writable(file_, failure)) return false;
        if (!change(now.AddKey(key_))) return true;  // nothing to write
        if (!os::WriteFileAtomically(file_, SerializeRegFile(now), 0600, failure)) return false;
        data_ = std::move(now);
        return true;
    }

    std::string file_;
    std::string key_;
    bool writable_;
    FileHive::LockRules lock_;
    RegFile data_;
    std::shared_ptr<FileHiveFailure> failure_;
};

}  // namespace

FileHive::FileHive(std::string path, std::chrono::milliseconds lockWaitLimit,
                   std::chrono::milliseconds lockNotice)
    : path_(std::move(path)),
      lock_{lockWaitLimit, lockNotice, {}},
      failure_(std::make_shared<FileHiveFailure>()) {}

IoError FileHive::failure() const {
    return failure_->Last();
}

bool FileHive::Absent() const {
    RegFile data;
    IoError failure;
    return !path_.empty() && Load(path_, data, failure) == LoadState::Missing;
}

std::unique_ptr<RegistryKeyHandle> FileHive::Open(const std::string& key, bool create) {
    bool unused = false;
    return OpenOrCreate(key, create, nullptr, unused);
}

// Only what reading needs: a file that parses and holds the key.
std::unique_ptr<RegistryKeyHandle> FileHive::OpenForReading(const std::string& key) {
    if (path_.empty()) return nullptr;
    RegFile data;
    IoError failure;
    const bool loaded = Load(path_, data, failure) == LoadState::Loaded;
    failure_->Note(failure);
    if (!loaded || !data.KeyExists(key)) return nullptr;
    return std::make_unique<FileKey>(path_, key, std::move(data), false, lock_, failure_);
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
    IoError failure;
    // Every way out notes why it failed, or that nothing did.
    auto fail = [&]() -> std::unique_ptr<RegistryKeyHandle> {
        failure_->Note(failure);
        return nullptr;
    };
    RegFile data;
    LoadState state = Load(path_, data, failure);
    if (state == LoadState::Unusable) return fail();
    if (state == LoadState::Loaded && data.KeyExists(key)) {
        if (!Writable(path_, failure)) return fail();
        failure_->Note(IoError());
        auto opened = std::make_unique<FileKey>(path_, key, std::move(data), true, lock_, failure_);
        stored = defaults && opened->SetDefaults(*defaults) == defaults->size();
        return opened;
    }
    if (!create) return fail();  // NotFound, or no failure at all for a missing key

    // The folders that Load found missing may be made where they are: it judged the place.
    const std::string folder = os::ParentDirectory(path_);
    if (state == LoadState::Missing && !os::MakeDirectories(folder)) {
        failure = Failure(IoFailure::AccessDenied, folder);
        return fail();
    }
    failure = IoError();
    if (!Writable(path_, failure)) return fail();
    StoreLock lock(folder, lock_);
    if (!lock.locked()) return fail();
    // The whole path again, now that its folders exist, under the lock.
    state = Load(path_, data, failure);
    if (state == LoadState::Unusable) return fail();
    const bool missing = !data.KeyExists(key);
    RegFileKey& added = data.AddKey(key);
    const bool filled = defaults && SetMissing(added, *defaults);
    if ((missing || filled) &&
        !os::WriteFileAtomically(path_, SerializeRegFile(data), 0600, failure)) {
        return fail();
    }
    failure_->Note(IoError());
    stored = defaults != nullptr;
    return std::make_unique<FileKey>(path_, key, std::move(data), true, lock_, failure_);
}

std::string DefaultStorePath() {
    std::string config = os::UserConfigDirectory();
    if (config.empty()) return {};
    return os::JoinPath(os::JoinPath(config, "Mirtland"), "Vorn.reg");
}

}  // namespace vorn
