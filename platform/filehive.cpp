/*
 * Keeps registry-style keys in a text file, so each lookup or store works on the whole file and
 * not on one entry. Load sorts the path into missing, loaded or unusable, and the callers branch
 * on that. FileHive::Open finds or creates a key and hands out a FileKey, which carries the path
 * and key name and loads the file again on each call. Changes run in one order: lock the folder,
 * load, change the copy in memory, replace the file.
 */
#include "platform/filehive.h"

#include "platform/platform.h"
#include "platform/regfile.h"

namespace vorn {
namespace {

// After Missing a new file may be created; after Unusable it may not, because something stands
// there that would be lost.
enum class LoadState { Missing, Loaded, Unusable };

LoadState Load(const std::string& path, RegFile& file) {
    switch (platform::KindOf(path)) {
        case platform::PathKind::Missing:
            // The caller may pass a RegFile filled by an earlier load; keys left in it would look
            // like the content of a file that is gone.
            file.keys.clear();
            return LoadState::Missing;
        case platform::PathKind::File:
            break;
        default:
            return LoadState::Unusable;
    }
    std::string text;
    bool tooLarge = false;
    IoError error;
    if (!platform::ReadWholeFile(path, FileHive::kMaxFileSize, text, tooLarge, error)) {
        return LoadState::Unusable;
    }
    return ParseRegFile(text, file) ? LoadState::Loaded : LoadState::Unusable;
}

// Full access needs a file we may replace in a folder we may write.
bool Writable(const std::string& path) {
    return platform::IsWritableDirectory(platform::ParentDirectory(path)) &&
           !platform::IsMarkedReadOnly(path);
}

class FileKey final : public RegistryKeyHandle {
public:
    FileKey(std::string file, std::string key) : file_(std::move(file)), key_(std::move(key)) {}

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
        // The explicit length 3 is needed because the literal begins with NUL, which would
        // otherwise end the view at once.
        if (name.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return false;
        platform::DirectoryLock lock(platform::ParentDirectory(file_));
        if (!lock.locked()) return false;
        // A key or file that has gone since Open makes the write fail; Set does not bring it back.
        if (Load(file_, data_) != LoadState::Loaded || !data_.KeyExists(key_) ||
            !Writable(file_)) {
            return false;
        }
        data_.AddKey(key_).Set(name, value);
        IoError error;
        return platform::ReplaceFile(file_, SerializeRegFile(data_), 0600, error);
    }

private:
    std::string file_;
    std::string key_;
    RegFile data_;
};

}  // namespace

FileHive::FileHive(std::string path) : path_(std::move(path)) {}

std::unique_ptr<RegistryKeyHandle> FileHive::Open(const std::string& key, bool create) {
    if (path_.empty()) return nullptr;
    RegFile data;
    LoadState state = Load(path_, data);
    if (state == LoadState::Unusable) return nullptr;
    if (state == LoadState::Loaded && data.KeyExists(key)) {
        if (!Writable(path_)) return nullptr;
        return std::make_unique<FileKey>(path_, key);
    }
    if (!create) return nullptr;

    const std::string folder = platform::ParentDirectory(path_);
    if (!platform::MakeDirectories(folder) || !Writable(path_)) return nullptr;
    platform::DirectoryLock lock(folder);
    if (!lock.locked()) return nullptr;
    // The first load ran without the lock, so another copy may have made the file or this very key
    // since; the check below then skips the write.
    state = Load(path_, data);
    if (state == LoadState::Unusable) return nullptr;
    if (!data.KeyExists(key)) {
        data.AddKey(key);
        IoError error;
        if (!platform::ReplaceFile(path_, SerializeRegFile(data), 0600, error)) return nullptr;
    }
    return std::make_unique<FileKey>(path_, key);
}

std::string DefaultStorePath() {
    std::string config = platform::UserConfigDirectory();
    if (config.empty()) return {};
    return platform::JoinPath(platform::JoinPath(config, "Mirtland"), "Vorn.reg");
}

#ifndef _WIN32
std::unique_ptr<RegistryHive> CreateDefaultHive() {
    return std::make_unique<FileHive>(DefaultStorePath());
}
#endif

}  // namespace vorn
