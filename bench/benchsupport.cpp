#include "benchsupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace vorn::bench {
namespace {

[[noreturn]] void Die(const char* what, const std::string& path) {
    std::perror((std::string(what) + " " + path).c_str());
    std::abort();
}

void WriteAllOrDie(int fd, const std::string& bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) Die("write", path);
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

namespace {
std::string BenchBase() {
    const char* base = std::getenv("VORN_BENCH_DIR");
    return base && *base ? base : "";
}
}  // namespace

ScratchDir::ScratchDir() : vorntest::ScratchDir(BenchBase()) {}

long long Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::vector<std::string> AddressLines(std::size_t n) {
    std::vector<std::string> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%zu.%zu.%zu.255", 10 + i % 200, (i / 7) % 256,
                      i % 256);
        lines.emplace_back(buffer);
    }
    return lines;
}

std::string MixedBreakText(std::size_t bytes) {
    static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
    std::string text;
    text.reserve(bytes + 32);
    std::size_t i = 0;
    while (text.size() < bytes) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%zu.%zu.%zu.255", 10 + i % 200, (i / 7) % 256,
                      i % 256);
        text += buffer;
        text += kBreaks[i % 3];
        ++i;
    }
    text.resize(bytes);
    return text;
}

void RawAtomicReplace(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".floor-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) Die("mkostemp", temp);
    WriteAllOrDie(fd, bytes, temp);
    if (fsync(fd) != 0) Die("fsync", temp);
    if (close(fd) != 0) Die("close", temp);
    if (rename(temp.c_str(), path.c_str()) != 0) Die("rename", temp);
    std::string folder = path.substr(0, path.find_last_of('/'));
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) Die("open", folder);
    fsync(dfd);
    close(dfd);
}

std::string RawReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("open", path);
    struct stat st;
    if (fstat(fd, &st) != 0) Die("fstat", path);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    if (n != static_cast<ssize_t>(bytes.size())) Die("read", path);
    close(fd);
    return bytes;
}

void WriteFileOrDie(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("open", path);
    WriteAllOrDie(fd, bytes, path);
    close(fd);
}

}  // namespace vorn::bench
