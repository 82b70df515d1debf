#include <windows.h>

#include <algorithm>
#include <vector>

#include "registry/hive.h"
#include "registry/winhive.h"

namespace vorn {
namespace {

class WinKey final : public RegistryKeyHandle {
public:
    explicit WinKey(HKEY key) : key_(key) {}
    ~WinKey() override { RegCloseKey(key_); }
    WinKey(const WinKey&) = delete;
    WinKey& operator=(const WinKey&) = delete;

    Query Get(const std::string& name, RegValue& value) override {
        if (name.find('\0') != std::string::npos) return Query::Missing;
        DWORD type = 0;
        DWORD size = 0;
        LONG status = RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size);
        // The size of a text converted to the ANSI code page is known only once it has
        // been read; grow the buffer until the value fits.
        std::vector<BYTE> data;
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            data.resize(std::max<std::size_t>(data.size() * 2, size + 2));
            size = static_cast<DWORD>(data.size());
            status = RegQueryValueExA(key_, name.c_str(), nullptr, &type, data.data(), &size);
            if (status == ERROR_SUCCESS) {
                value.type = type;
                value.data.assign(reinterpret_cast<const char*>(data.data()), size);
                return Query::Found;
            }
        }
        return status == ERROR_FILE_NOT_FOUND ? Query::Missing : Query::Failed;
    }

    bool Set(const std::string& name, const RegValue& value) override {
        // The API takes a name up to its first NUL: a longer one would name another value.
        if (name.find('\0') != std::string::npos) return false;
        if (value.data.size() > 0xffffffffu) return false;
        return RegSetValueExA(key_, name.c_str(), 0, value.type,
                              reinterpret_cast<const BYTE*>(value.data.data()),
                              static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
    }

private:
    HKEY key_;
};

}  // namespace

WinHive::WinHive(std::string base) : base_(std::move(base)) {}

bool WinHive::FullPath(const std::string& path, std::string& full) const {
    full = base_;
    if (!path.empty()) full = full.empty() ? path : full + "\\" + path;
    return full.find('\0') == std::string::npos;
}

std::unique_ptr<RegistryKeyHandle> WinHive::Open(const std::string& path, bool create) {
    std::string full;
    if (!FullPath(path, full)) return nullptr;
    HKEY key = nullptr;
    LONG status;
    if (create) {
        status = RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    } else {
        status = RegOpenKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, KEY_ALL_ACCESS, &key);
    }
    if (status != ERROR_SUCCESS) return nullptr;
    return std::make_unique<WinKey>(key);
}

// A key whose security lets the user read but not write opens so; its writes fail as the
// registry refuses them.
std::unique_ptr<RegistryKeyHandle> WinHive::OpenForReading(const std::string& path) {
    std::string full;
    if (!FullPath(path, full)) return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<WinKey>(key);
}

}  // namespace vorn
