// Writes in place on real file systems, each made in an image file and mounted through a
// loop device: ext4, which reserves room with fallocate; ext2, which cannot and has the
// room written; vfat, which has neither hard links nor owners of its own. Longer and
// shorter content, on a disk with room and on a full one: a full disk fails before the
// first old byte changes and leaves the file as it was, length included. And the scratch
// folder that holds large content until the pass, missing, read-only, closed to the
// writer or full: the failure names that folder and its error, and the file keeps its
// content.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "faultsupport.h"
#include "os/os.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::IoFailure;

constexpr std::size_t kImageSize = std::size_t{16} << 20;

// A program by name, in PATH or in the folders of the administrator's tools; empty when
// it is nowhere.
std::string FindProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');) {
        if (folder.empty()) continue;
        const std::string path = folder + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// A file system of `type` made by its mkfs in an image file and mounted through a loop
// device on a scratch folder for as long as it lives. Needs root; when anything fails,
// mounted() is false and why() says why.
class DiskImage {
public:
    DiskImage(const std::string& type, const std::string& options) {
        const std::string image = work_ / "disk.img";
        const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(kImageSize)) != 0 || close(fd) != 0) {
            why_ = "cannot make the image file: " + std::string(std::strerror(errno));
            return;
        }
        const std::string mkfs = FindProgram("mkfs." + type), mount = FindProgram("mount");
        if (mkfs.empty() || mount.empty()) {
            why_ = "mkfs." + type + " and mount (e2fsprogs, dosfstools, mount)";
            return;
        }
        // No blocks kept for root: the writers run as another user.
        std::vector<std::string> make = {mkfs, "-q", "-F", "-m", "0", image};
        if (type == "vfat") make = {mkfs, image};
        std::string output;
        if (RunProgram(make, {}, output) != 0) {
            why_ = mkfs + " failed: " + output;
            return;
        }
        if (RunProgram({mount, "-t", type, "-o", "loop" + options, image, dir_.path()}, {},
                       output) != 0) {
            why_ = "a loop mount of " + type + " (root, and the kernel's " + type +
                   " driver): " + output;
            return;
        }
        mounted_ = true;
    }
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;
    ~DiskImage() {
        // The loop device goes with the last use of the mount.
        if (mounted_ && umount2(dir_.path().c_str(), 0) != 0) {
            umount2(dir_.path().c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    ScratchDir work_;
    ScratchDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// Fills the file system until it is full, then gives back `leave` bytes.
void FillLeaving(const std::string& filler, std::size_t leave) {
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << strerror(errno);
    const std::string block(64 << 10, '\0');
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    ASSERT_GT(total, leave);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(total - leave)), 0);
    ASSERT_EQ(fsync(fd), 0);
    ASSERT_EQ(close(fd), 0);
}

// A write as the unprivileged user, as the error's kind, flag and text come back.
struct WriteResult {
    int kind = -1;
    bool unchanged = false;
    std::string detail;
};

WriteResult WriteAsNobody(const std::string& path, const std::string& bytes,
                          const std::string& scratchFolder) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {};
    const int status = RunAsNobody([&] {
        close(report[0]);
        if (setenv("TMPDIR", scratchFolder.c_str(), 1) != 0) return 1;
        vorn::IoError error;
        auto file = vorn::os::OpenOutputFile(path, error);
        if (file) {
            const std::size_t half = bytes.size() / 2;
            file->Write(bytes.substr(0, half));
            file->Write(bytes.substr(half));
            if (!file->Commit()) error = file->error();
        }
        const std::string line = std::to_string(static_cast<int>(error.kind)) + " " +
                                 (error.unchanged ? "1 " : "0 ") + error.detail;
        return write(report[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0
                                                                                               : 1;
    });
    close(report[1]);
    std::string line(4096, '\0');
    const ssize_t n = read(report[0], line.data(), line.size());
    close(report[0]);
    WriteResult result;
    if (status != 0 || n < 4) return result;
    line.resize(static_cast<std::size_t>(n));
    result.kind = std::atoi(line.c_str());
    result.unchanged = line[line.find(' ') + 1] == '1';
    result.detail = line.substr(line.find(' ', line.find(' ') + 1) + 1);
    return result;
}

std::string Content(char letter, std::size_t size) {
    std::string bytes(size, letter);
    for (std::size_t i = 63; i < size; i += 64) bytes[i] = '\n';
    return bytes;
}

struct DiskCase {
    const char* label;
    const char* type;
    std::size_t oldSize;
    std::size_t newSize;
    bool full;
    std::size_t leave;  // bytes left free on the full disk
    bool written;
};

void PrintTo(const DiskCase& c, std::ostream* os) {
    *os << c.label;
}

class InPlaceOn : public ::testing::TestWithParam<DiskCase> {};

TEST_P(InPlaceOn, AFileSystemWritesOrLeavesTheFileAsItWas) {
    const DiskCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "loop mounts and switching users need root";
    // vfat has no owners nor modes of its own: root owns all, everyone may write files,
    // only root may add them. Elsewhere the file is the writer's, the folder root's.
    const bool fat = std::string(c.type) == "vfat";
    DiskImage disk(c.type, fat ? ",uid=0,gid=0,fmask=0000,dmask=0022" : "");
    if (!disk.mounted()) GTEST_SKIP() << "needs " << disk.why();
    ASSERT_EQ(chmod(disk.path().c_str(), 0755), 0);
    const std::string name = disk / "ip.lst";
    const std::string old = Content('o', c.oldSize), fresh = Content('n', c.newSize);
    WriteBytes0644OrThrow(name, old);
    if (!fat) {
        ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    }
    if (c.full) {
        ASSERT_NO_FATAL_FAILURE(FillLeaving(disk / "filler", c.leave));
    }
    struct stat before, after;
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    ScratchDir scratch;  // for the content while it is held, open to the writer
    ASSERT_EQ(chmod(scratch.path().c_str(), 01777), 0);

    const WriteResult result = WriteAsNobody(name, fresh, scratch.path());
    ASSERT_NE(result.kind, -1) << "the writer did not report";
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    if (c.written) {
        EXPECT_EQ(result.kind, static_cast<int>(IoFailure::None)) << result.detail;
        EXPECT_TRUE(SameBytes(fresh, ReadBytesOrThrow(name)));
    } else {
        EXPECT_EQ(result.kind, static_cast<int>(IoFailure::DiskFull)) << result.detail;
        EXPECT_EQ(result.detail, strerror(ENOSPC));
        EXPECT_TRUE(result.unchanged);
        EXPECT_EQ(after.st_size, before.st_size) << "the file kept the room it took";
        EXPECT_TRUE(SameBytes(old, ReadBytesOrThrow(name)));
    }
    EXPECT_TRUE(Temporaries(disk.path()).empty());
}

constexpr std::size_t kSmall = 3000, kLarge = std::size_t{2} << 20;

// Larger content than 1 MiB is held in a scratch file until the pass.
const DiskCase kDiskCases[] = {
    {"ext4_longer", "ext4", kSmall, kLarge, false, 0, true},
    {"ext4_shorter", "ext4", kLarge, kSmall, false, 0, true},
    {"ext4_longer_on_a_full_disk", "ext4", kSmall, kLarge, true, 64 << 10, false},
    {"ext4_shorter_on_a_full_disk", "ext4", kLarge, kSmall, true, 0, true},
    {"ext2_longer", "ext2", kSmall, kLarge, false, 0, true},
    {"ext2_shorter", "ext2", kLarge, kSmall, false, 0, true},
    {"ext2_as_long", "ext2", kSmall, kSmall, false, 0, true},
    {"ext2_longer_on_a_full_disk", "ext2", kSmall, kLarge, true, 64 << 10, false},
    {"ext2_shorter_on_a_full_disk", "ext2", kLarge, kSmall, true, 0, true},
    {"vfat_longer", "vfat", kSmall, kLarge, false, 0, true},
    {"vfat_shorter", "vfat", kLarge, kSmall, false, 0, true},
    {"vfat_longer_on_a_full_disk", "vfat", kSmall, kLarge, true, 64 << 10, false},
    {"vfat_shorter_on_a_full_disk", "vfat", kLarge, kSmall, true, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Table, InPlaceOn, ::testing::ValuesIn(kDiskCases),
                         [](const auto& instance) { return std::string(instance.param.label); });

// ---------------------------------------------------------------------------------------
// The scratch folder

enum class Scratch { Missing, ReadOnly, Closed, Full };

struct ScratchCase {
    const char* label;
    Scratch state;
    int code;  // the errno whose text the failure carries
};

void PrintTo(const ScratchCase& c, std::ostream* os) {
    *os << c.label;
}

class ScratchFolderThat : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(ScratchFolderThat, CannotHoldTheContentIsNamedWithItsError) {
    const ScratchCase& c = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "mounts, chown and switching users need root";
    ScratchDir files;
    ASSERT_EQ(chmod(files.path().c_str(), 0755), 0);
    const std::string name = files / "ip.lst", other = files / "second-name.lst";
    const std::string old = "10.0.0.255\r\n";
    WriteBytes0644OrThrow(name, old);
    ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(link(name.c_str(), other.c_str()), 0);  // written in place

    Tmpfs small(256 << 10);
    std::string folder;
    switch (c.state) {
        case Scratch::Missing:
            folder = files / "no-such-folder";
            break;
        case Scratch::Closed:
            folder = files / "roots-own";
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            break;
        case Scratch::ReadOnly:
        case Scratch::Full:
            if (!small.mounted()) GTEST_SKIP() << "needs " << small.why();
            folder = small.path();
            ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
            if (c.state == Scratch::Full) {
                small.Fill("filler");
            } else {
                ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr,
                                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
                          0)
                    << strerror(errno);
            }
            break;
    }
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const int status = RunAsNobody([&] {
        close(report[0]);
        if (setenv("TMPDIR", folder.c_str(), 1) != 0) return 1;
        vorn::IoError error;
        auto file = vorn::os::OpenOutputFile(name, error);
        if (!file) return 2;
        for (int i = 0; i < 4; ++i) file->Write(std::string(512 << 10, 'n'));  // 2 MiB
        if (file->Commit()) return 3;
        error = file->error();
        const std::string said = std::to_string(static_cast<int>(error.kind)) + "\n" +
                                 error.subject + "\n" + error.detail;
        return write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0
                                                                                               : 4;
    });
    close(report[1]);
    std::string said(4096, '\0');
    const ssize_t n = read(report[0], said.data(), said.size());
    close(report[0]);
    ASSERT_EQ(status, 0);
    said.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    EXPECT_EQ(said, std::to_string(static_cast<int>(IoFailure::Scratch)) + "\n" + folder + "\n" +
                        strerror(c.code));
    EXPECT_EQ(ReadBytesOrThrow(name), old);
    EXPECT_EQ(ReadBytesOrThrow(other), old);
}

const ScratchCase kScratchCases[] = {
    {"is_missing", Scratch::Missing, ENOENT},
    {"is_on_a_read_only_file_system", Scratch::ReadOnly, EROFS},
    {"is_closed_to_the_writer", Scratch::Closed, EACCES},
    {"is_full", Scratch::Full, ENOSPC},
};

INSTANTIATE_TEST_SUITE_P(Table, ScratchFolderThat, ::testing::ValuesIn(kScratchCases),
                         [](const auto& instance) { return std::string(instance.param.label); });

// The run's report names the scratch folder and its error, not the file as if it were at
// fault.
TEST(ScratchFolderOfARun, IsNamedInTheReport) {
    ScratchDir scratch;
    const std::string target = scratch / "ip.lst", missing = scratch / "no-such-folder";
    WriteBytes0644OrThrow(target, "10.0.0.255\r\n");
    ASSERT_EQ(link(target.c_str(), (scratch / "second-name.lst").c_str()), 0);
    std::string list;
    for (int i = 0; i < 200000; ++i) {
        list += "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                std::to_string(i & 255) + "\r\n";
    }
    WriteBytes0644OrThrow(scratch / "iplist.txt", list);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + scratch / "config",
                                          "TMPDIR=" + missing};
    std::string output;
    ASSERT_EQ(RunProgram({VORNGEN_PATH, "--set", "WriteFile_Win32=0", "--set", "WriteFile_Win16=0",
                          "--set", "WriteFile_Mac=0", "--set", "WriteFile_Etc=1", "--set",
                          "FileName_Etc=" + target},
                         env, output),
              0)
        << output;
    ProcessRun run;
    run.argv = {VORNGEN_PATH, scratch / "iplist.txt"};
    run.env = env;
    run.mergeErr = true;
    const ProcessOutcome ran = RunProcess(run);
    ASSERT_TRUE(ran.started);
    EXPECT_EQ(ran.exitCode, 1) << ran.out;
    EXPECT_NE(ran.out.find(missing), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find(strerror(ENOENT)), std::string::npos) << ran.out;
    EXPECT_EQ(ReadBytesOrThrow(target), "10.0.0.255\r\n");
}

}  // namespace
