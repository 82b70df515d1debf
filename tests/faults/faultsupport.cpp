#include "faultsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "os/os.h"
#include "registry/regfile.h"

namespace vorntest {

Tmpfs::Tmpfs(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno) +
               (geteuid() != 0 ? " (the test does not run as root)" : "");
        return;
    }
    mounted_ = true;
}

Tmpfs::~Tmpfs() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

std::size_t Tmpfs::Fill(const std::string& name) {
    int fd = open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the filler file");
    std::string block(4096, '\0');
    std::size_t total = 0;
    for (;;) {
        ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    close(fd);
    return total;
}

std::string ReadFile(const std::string& path) {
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

void WriteFile(const std::string& path, const std::string& bytes) {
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

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> List(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : List(folder)) {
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

int RunAsNobody(const std::function<int()>& body) {
    return Wait(Spawn([&] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            return kCannotSwitch;
        }
        return body();
    }));
}

bool StoredSettings(const std::string& path, vorn::SettingsValues& values, int& present) {
    present = 0;
    vorn::RegFile file;
    if (!Exists(path) || !vorn::ParseRegFile(ReadFile(path), file)) return false;
    const vorn::RegFileKey* key = file.FindKey("Software\\Mirtland\\Vorn");
    if (!key) return false;
    for (vorn::Setting setting : vorn::kAllSettings) {
        const vorn::RegValue* v = key->Find(vorn::SettingName(setting));
        values[setting] = {};
        if (!v) continue;
        ++present;
        if (vorn::Definition(setting).kind == vorn::SettingKind::Switch) {
            if (v->type != static_cast<std::uint32_t>(vorn::RegType::Dword)) return false;
            values[setting].on = v->data != std::string(4, '\0');
        } else {
            if (v->type != static_cast<std::uint32_t>(vorn::RegType::Sz)) return false;
            values[setting].text = v->data.substr(0, v->data.find('\0'));
        }
    }
    return true;
}

vorn::SettingsValues SetA() {
    vorn::SettingsValues values;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        const vorn::Setting setting = vorn::kAllSettings[i];
        if (vorn::Definition(setting).kind == vorn::SettingKind::Switch) {
            values[setting].on = true;
        } else {
            values[setting].text = "a-" + std::to_string(i) + std::string(40, 'a');
        }
    }
    return values;
}

vorn::SettingsValues SetB() {
    vorn::SettingsValues values;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        const vorn::Setting setting = vorn::kAllSettings[i];
        if (vorn::Definition(setting).kind == vorn::SettingKind::FileName) {
            values[setting].text = "b-" + std::to_string(i);
        }
    }
    return values;
}

long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

}  // namespace vorntest
