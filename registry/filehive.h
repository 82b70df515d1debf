#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "os/filesystem.h"
#include "registry/registry.h"

namespace vorn {

struct FileHiveFailure;

// The current user's keys kept in one REGEDIT4 file. Every write goes to disk at once by
// atomic replace, under a lock on the file's folder that every copy of the program takes,
// re-reading the file under the lock so that no other copy's write is lost. A file that
// cannot be parsed holds keys that cannot be opened; a file that is marked read-only, or
// stands in a folder that cannot be written, holds keys that open for reading only.
// Neither is ever overwritten.
//
// The file holds what only its user may change, so it is used only where no one else
// could have put it or change it: the file, its folder and the folder that holds that one
// must belong to the running user or to root and be writable by no one else, each reached
// with every link on the way judged by the rule for shared folders (os::CheckPrivatePath).
// Anywhere else every open and every write fails, and the file is not read. A folder
// missing on the way is made only in a folder that passes the same test.
//
// An open key answers every read from the file as it stood when the key was opened (or
// as its own last write left it): the values that one use reads belong together, even
// while another copy stores new ones.
class FileHive final : public RegistryHive {
public:
    // A write waits this long for the folder's lock while another program holds it, then
    // fails; it is reported once the wait has lasted kLockNotice.
    static constexpr std::chrono::seconds kLockWaitLimit = os::fs::kLockWaitLimit;
    static constexpr std::chrono::seconds kLockNotice{1};

    // What a write tells of its wait for the lock: that it is waiting, that it gave up.
    enum class LockEvent { Waiting, GaveUp };
    using LockReport = std::function<void(LockEvent event, const std::string& folder)>;

    explicit FileHive(std::string path, std::chrono::milliseconds lockWaitLimit = kLockWaitLimit,
                      std::chrono::milliseconds lockNotice = kLockNotice);
    std::unique_ptr<RegistryKeyHandle> Open(const std::string& path, bool create) override;
    std::unique_ptr<RegistryKeyHandle> OpenForReading(const std::string& path) override;
    // Creates the key and stores the defaults in one replace of the file.
    std::unique_ptr<RegistryKeyHandle> OpenWithDefaults(const std::string& path,
                                                        const RegDefaults& defaults,
                                                        std::size_t& stored) override;
    const std::string& path() const { return path_; }
    // Why the last open of a key, or the last write through a key this hive opened, failed
    // for a reason of the file's: ForeignOwner, OpenToOthers or UnsafeLink naming the file,
    // folder or link that the store cannot be trusted for (subject); FileTooLarge naming
    // the file for one larger than kMaxFileSize; NotFound for a store that is not there;
    // or what the system said when the file or its folder could not be read or written.
    // None after a success, and for a failure that is no fault of the file system's: a
    // file that does not parse or lacks the key, a lock that another program kept.
    IoError failure() const;
    // Whether there is no store file yet, where one may be made: a first run's state.
    bool Absent() const;
    // Where the keys opened from now on report their waits for the lock; nowhere at first.
    void SetLockReport(LockReport report) { lock_.report = std::move(report); }

    // How the writes wait for the folder's lock.
    struct LockRules {
        std::chrono::milliseconds limit;
        std::chrono::milliseconds notice;
        LockReport report;
    };

    // Files larger than this are not read; they cannot be a store this program wrote.
    static constexpr std::uint64_t kMaxFileSize = 16 * 1024 * 1024;

private:
    std::unique_ptr<RegistryKeyHandle> OpenOrCreate(const std::string& path, bool create,
                                                    const RegDefaults* defaults, bool& stored);

    std::string path_;
    LockRules lock_;
    // Shared with the keys, which note the failures of their writes there.
    std::shared_ptr<FileHiveFailure> failure_;
};

// The store file of this user: <config folder>/Mirtland/Vorn.reg.
std::string DefaultStorePath();

}  // namespace vorn
