#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"

namespace vorn {

// The current user's keys kept in one REGEDIT4 file. Every write goes to disk at once by
// atomic replace, under a lock on the file's folder that every copy of the program takes,
// re-reading the file under the lock so that no other copy's write is lost. A file that
// cannot be parsed, is marked read-only, or stands in a folder that cannot be written
// holds keys that cannot be opened; it is never overwritten.
class FileHive final : public RegistryHive {
public:
    explicit FileHive(std::string path);
    std::unique_ptr<RegistryKeyHandle> Open(const std::string& path, bool create) override;
    // Creates the key and stores the defaults in one replace of the file.
    std::unique_ptr<RegistryKeyHandle> OpenWithDefaults(const std::string& path,
                                                        const RegDefaults& defaults,
                                                        std::size_t& stored) override;
    const std::string& path() const { return path_; }

    // Files larger than this are not read; they cannot be a store this program wrote.
    static constexpr std::uint64_t kMaxFileSize = 16 * 1024 * 1024;

private:
    std::unique_ptr<RegistryKeyHandle> OpenOrCreate(const std::string& path, bool create,
                                                    const RegDefaults* defaults, bool& stored);

    std::string path_;
};

// The store file of this user: <config folder>/Mirtland/Vorn.reg.
std::string DefaultStorePath();

}  // namespace vorn
