#include "tests/support/support.h"

#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "registry/registry.h"
#include "registry/winhive.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "os/os.h"

namespace vorntest {
namespace fs = std::filesystem;

ScopedChdir::ScopedChdir(const std::string& dir) {
    std::error_code ec;
    previous_ = fs::current_path(ec).string();
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "cannot change to " << dir;
}

ScopedChdir::~ScopedChdir() {
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot change back to " << previous_;
}

#ifdef _WIN32
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    _putenv_s(name, value.c_str());
}

ScopedEnv::~ScopedEnv() {
    _putenv_s(name_.c_str(), previous_ ? previous_->c_str() : "");  // "" removes it
}
#else
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}
#endif

std::optional<std::string> ReadBytes(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

#ifdef _WIN32
bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsSymlink(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
#else
bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsSymlink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
#endif

#ifndef _WIN32
std::string ReadBytesOrThrow(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

void WriteBytes0644OrThrow(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("cannot write " + path);
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

bool PathExistsFollowingLinks(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}
#endif

unsigned FileMode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : ListDir(folder)) {
        if (name.find(".vorn-") != std::string::npos) found.push_back(name);
    }
    return found;
}

int OutcomeOf(vorn::IoFailure kind) {
    return kind == vorn::IoFailure::None ? 0 : 10 + static_cast<int>(kind);
}

int WriteOutput(const std::string& path, const std::string& bytes) {
    vorn::IoError error;
    auto file = vorn::os::OpenOutputFile(path, error);
    if (!file) return OutcomeOf(error.kind);
    const std::size_t third = bytes.size() / 3;
    file->Write(bytes.substr(0, third));
    file->Write(bytes.substr(third, third));
    file->Write(bytes.substr(2 * third));
    return file->Commit() ? 0 : OutcomeOf(file->error().kind);
}

std::string GoldenPath(const std::string& name) {
    return std::string(VORN_GOLDEN_DIR) + "/" + name;
}

std::string Golden(const std::string& name) {
    auto bytes = ReadBytes(GoldenPath(name));
    if (!bytes) {
        ADD_FAILURE() << "golden file missing: " << GoldenPath(name);
        return {};
    }
    return *bytes;
}

std::string Hex(std::string_view bytes, std::size_t limit) {
    std::string out;
    char buffer[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(bytes[i]));
        if (!out.empty()) out.push_back(' ');
        out += buffer;
    }
    if (bytes.size() > limit) out += " ...";
    return out;
}

std::string Unhex(std::string_view hex) {
    std::string out;
    int high = -1;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            continue;
        }
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<char>(high * 16 + d));
            high = -1;
        }
    }
    return out;
}

::testing::AssertionResult SameBytes(std::string_view expected, std::string_view actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    std::size_t from = at >= 8 ? at - 8 : 0;
    return ::testing::AssertionFailure()
           << "bytes differ: expected " << expected.size() << " bytes, got " << actual.size()
           << "; first difference at offset " << at << "\n  expected from offset " << from << ": "
           << Hex(expected.substr(std::min(from, expected.size())), 24)
           << "\n  actual   from offset " << from << ": "
           << Hex(actual.substr(std::min(from, actual.size())), 24);
}

vorn::AddressList Lines(std::initializer_list<std::string> lines) {
    return vorn::AddressList::FromLines(std::vector<std::string>(lines));
}

vorn::AddressList Lines(const std::vector<std::string>& lines) {
    return vorn::AddressList::FromLines(lines);
}

std::vector<std::string> EdgeLines() {
    return {
        "192.168.1.255",        "",
        " 10.0.0.255 ",         "a\"b\\c",
        "\x93\x8c\x8b\x9e",  // Shift-JIS text, not an address
        "172.16.255.255",       "256.300.-1.1000",
        "192.168.010.255",      "192 168 1 255",
        "10.1.2.3 main office", "1.2.3.4",
        "4294967296.1.1.1",     "1.2.x.4",
    };
}

std::vector<std::string> ExampleLines() {
    return {"192.168.1.255", "10.0.0.255"};
}

#ifdef __linux__
long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

int RenamesOnto(const std::string& folder, const std::string& name,
                const std::function<void()>& body) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // Renames from as well as to: the kernel may merge renames onto one name that follow
    // each other in its queue.
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    body();
    int renames = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && event->name == name) ++renames;
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    return renames;
}
#endif

}  // namespace vorntest
