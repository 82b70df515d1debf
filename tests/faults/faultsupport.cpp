#include "faultsupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/process.h"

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

pid_t SpawnAs(unsigned user, const std::function<int()>& body) {
    const pid_t parent = getpid();
    return Spawn([&] {
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) {
            return kCannotSwitch;
        }
        // The switch took away the tie that Spawn made.
        TieToParent(parent);
        return body();
    });
}

int RunAsNobody(const std::function<int()>& body) {
    return Wait(SpawnAs(kNobody, body));
}

}  // namespace vorntest
