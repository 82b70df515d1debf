#include "tests/support/scratchdir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vorntest {
namespace fs = std::filesystem;

namespace {

std::string TempRoot(const std::string& base) {
    if (!base.empty()) return base;
#ifdef _WIN32
    char buffer[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n - 1) : std::string(".");
#else
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
#endif
}

void MakeWritable(const fs::path& root) {
    // Tests mark files and folders read-only; give the owner write access back so that
    // removal works also for a user other than root.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
}

}  // namespace

std::string MakeScratchFolder(const char* prefix, const std::string& base) {
    const std::string root = TempRoot(base);
#ifdef _WIN32
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = root + "\\" + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
#else
    std::string pattern = root + "/" + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
#endif
}

ScratchDir::ScratchDir(const std::string& base) : path_(MakeScratchFolder("vorn-test-", base)) {
    if (path_.empty()) throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
    MakeWritable(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace vorntest
