#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "registry/registry.h"

namespace vorn {

// The current user's keys kept in one REGEDIT4 file. Every write goes to disk at once by
// atomic replace, under a lock on the file's folder that every copy of the program takes,
// re-reading the file under the lock so that no other copy's write is lost. A file that
// cannot be parsed holds keys that cannot be opened; a file that is marked read-only, or
// stands in a folder that cannot be written, holds keys that open for reading only.
// Neither is ever overwritten.
class FileHive final : public RegistryHive {
public:
    // A write waits this long for the folder's lock while another program holds it, then
    // fails; it is reported once the wait has lasted kLockNotice.
    static constexpr std::chrono::seconds kLockWaitLimit{10};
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
};

// The store file of this user: <config folder>/Mirtland/Vorn.reg.
std::string DefaultStorePath();

}  // namespace vorn
