// Files that another user may have put in a shared folder (one with the sticky bit that
// everyone may write), met on the way to a file that is read: a link to a file only the
// reader may see, a pipe that never ends, a file reached through one of the process's own
// descriptors. And the temporaries of a file system that has no unnamed files, when other
// users hold every fixed name. The kernel's own rules for such folders are off on this
// machine or not (fs.protected_*): the program applies them itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "faultsupport.h"
#include "generate/addresslist.h"
#include "os/os.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::IoFailure;

constexpr unsigned kNeighbour = 1001;  // another user, who plants names in the shared folder
const std::string kSecret = "10.9.8.255 only root may read this\r\n";

// ---------------------------------------------------------------------------------------
// Reads through a planted link

struct PlantedRead {
    const char* label;
    bool linkAsFolder;  // the link stands for a folder of the name, not for its last part
};

void PrintTo(const PlantedRead& c, std::ostream* os) {
    *os << c.label;
}

// Root's private file, and a neighbour's link to it (or to its folder) in a shared folder.
class ReadThroughALink : public ::testing::TestWithParam<PlantedRead> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "lchown needs root";
        const PlantedRead& c = GetParam();
        ASSERT_EQ(mkdir(privateDir.c_str(), 0700), 0);
        WriteBytes0644OrThrow(privateDir + "/secret.txt", kSecret);
        ASSERT_EQ(chmod((privateDir + "/secret.txt").c_str(), 0600), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string link = shared + (c.linkAsFolder ? "/lists" : "/iplist.txt");
        const std::string target = c.linkAsFolder ? privateDir : privateDir + "/secret.txt";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), kNeighbour, kNeighbour), 0);
        name = c.linkAsFolder ? link + "/secret.txt" : link;
        linkName = link;
        ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    }

    // vorngen run by root in `out`, with settings of its own that write all four files.
    ProcessOutcome Vorngen(std::vector<std::string> args) {
        ProcessRun run;
        run.argv = {VORNGEN_PATH};
        run.argv.insert(run.argv.end(), args.begin(), args.end());
        run.env = {"XDG_CONFIG_HOME=" + config};
        run.cwd = out;
        return RunProcess(run);
    }

    ScratchDir scratch;
    std::string privateDir = scratch / "private";
    std::string shared = scratch / "shared";
    std::string config = scratch / "config";
    std::string out = scratch / "out";
    std::string name, linkName;
};

TEST_P(ReadThroughALink, IsRefusedNamingTheLink) {
    const std::string loaded = ThrownMessage([&] { vorn::LoadAddressList(name); });
    EXPECT_NE(loaded.find("ﾌｧｲﾙ " + name + " は開けません"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("「" + linkName + "」"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("シンボリックリンク"), std::string::npos) << loaded;
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText(name); }), loaded);
}

TEST_P(ReadThroughALink, LeaksNothingThroughVorngen) {
    for (const char* set : {"WriteFile_Win16=1", "WriteFile_Mac=1", "WriteFile_Etc=1"}) {
        ASSERT_EQ(Vorngen({"--set", set}).exitCode, 0);
    }
    const std::vector<std::vector<std::string>> commands = {
        {name}, {"--check", name}, {"--import", name}};
    for (const auto& args : commands) {
        const ProcessOutcome run = Vorngen(args);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("「" + linkName + "」"), std::string::npos)
            << args[0] << ": " << run.err;
        EXPECT_EQ((run.out + run.err).find("10.9.8.255"), std::string::npos) << args[0];
        EXPECT_TRUE(ListDir(out).empty()) << args[0] << ": a file was written";
    }
}

// The list's folder becomes the current one by the same walk: a planted link on the way
// is not entered, so relative client files cannot land in the neighbour's folder.
TEST_P(ReadThroughALink, IsNotEnteredAsTheListsFolder) {
    const std::string folder = vorn::os::ParentDirectory(name);
    ScopedChdir stay(scratch.path());
    vorn::IoError error;
    EXPECT_FALSE(vorn::os::EnterDirectory(GetParam().linkAsFolder ? folder : linkName, error));
    EXPECT_EQ(error.kind, IoFailure::UnsafeLink);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(here), scratch.path());
    EXPECT_TRUE(vorn::os::EnterDirectory(shared, error));
}

const PlantedRead kPlantedReads[] = {
    {"link_as_the_last_name", false},
    {"link_as_a_folder_of_the_name", true},
};

INSTANTIATE_TEST_SUITE_P(Table, ReadThroughALink, ::testing::ValuesIn(kPlantedReads),
                         [](const auto& instance) { return std::string(instance.param.label); });

// ---------------------------------------------------------------------------------------
// A neighbour's pipe

// Another user's pipe at the list's or a client file's name in a shared folder: it is
// neither read (it could feed a list without end, or one of its owner's choosing) nor
// written (its owner would read the list), and neither waits for the other end.
TEST(NeighboursPipe, IsNeitherReadNorWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "chown needs root";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);  // for the unprivileged user
    const std::string shared = scratch / "shared", fifo = shared + "/ip.lst";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
    ASSERT_EQ(chown(fifo.c_str(), kNeighbour, kNeighbour), 0);

    // As root and as an ordinary user: the rule holds for both.
    for (bool asNobody : {false, true}) {
        auto body = [&] {
            vorn::IoError error;
            if (vorn::os::OpenOutputFile(fifo, error) || error.kind != IoFailure::ForeignFile ||
                error.subject != fifo) {
                return 1;
            }
            vorn::os::InputFile input;
            if (input.Open(fifo, false, error) || error.kind != IoFailure::ForeignFile) return 2;
            const std::string said = ThrownMessage([&] { vorn::LoadAddressList(fifo); });
            return said.find("他のユーザーのファイル") != std::string::npos ? 0 : 3;
        };
        const int status = asNobody ? RunAsNobody(body) : Wait(Spawn(body));
        EXPECT_EQ(status, 0) << (asNobody ? "as nobody" : "as root");
    }
}

// A list the user may not read says so, where the window keeps to its one sentence.
TEST(UnreadableList, SaysThatAccessWasDenied) {
    if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string list = scratch / "iplist.txt";
    WriteBytes0644OrThrow(list, "10.0.0.255\r\n");
    ASSERT_EQ(chmod(list.c_str(), 0600), 0);
    EXPECT_EQ(RunAsNobody([&] {
                  try {
                      vorn::LoadAddressList(list);
                  } catch (const vorn::Error& e) {
                      const bool why = e.reason().find("アクセスが拒否されました") == 0;
                      return why && std::string(e.what()) == e.sentence() ? 0 : 2;
                  }
                  return 1;
              }),
              0);
}

// ---------------------------------------------------------------------------------------
// A file reached through a descriptor of the process

// /dev/stdout while standard output is a regular file: the very file that standard output
// holds is written, through the descriptor and where it stands (after what the file holds,
// for >>), even after its name was given to another file.
TEST(StandardOutputFile, IsWrittenThroughTheDescriptorNotByName) {
    ScratchDir scratch;
    const std::string report = scratch / "report.txt", other = scratch / "other.txt";
    WriteBytes0644OrThrow(report, "the old report\n");
    WriteBytes0644OrThrow(other, "someone else's file\n");
    const int held = open(report.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int status = Wait(Spawn([&] {
        int fd = open(report.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) return 1;
        close(fd);
        if (rename(other.c_str(), report.c_str()) != 0) return 2;  // the name moves on
        return WriteOutput("/dev/stdout", "255.255.255.255,10.0.0.255\r\n");
    }));
    EXPECT_EQ(status, 0);
    std::string written(256, '\0');
    const ssize_t n = pread(held, written.data(), written.size(), 0);
    close(held);
    ASSERT_GE(n, 0);
    written.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(written, "the old report\n255.255.255.255,10.0.0.255\r\n");
    EXPECT_EQ(ReadBytesOrThrow(report), "someone else's file\n");
    EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

// Comparing before writing (vorngen --if-changed) goes by the rules a write goes by: a
// neighbour's file in a shared folder that holds the new bytes is refused all the same,
// not reported as unchanged.
TEST(IfChanged, IsNoWayRoundTheRulesForSharedFolders) {
    if (geteuid() != 0) GTEST_SKIP() << "chown needs root";
    ScratchDir scratch;
    const std::string shared = scratch / "shared", config = scratch / "config";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    const std::string target = shared + "/ip.lst";
    auto vorngen = [&](std::vector<std::string> args, const std::string& input) {
        ProcessRun run;
        run.argv = {VORNGEN_PATH};
        run.argv.insert(run.argv.end(), args.begin(), args.end());
        run.env = {"XDG_CONFIG_HOME=" + config};
        run.cwd = scratch.path();
        run.input = input;
        return RunProcess(run);
    };
    ASSERT_EQ(vorngen({"--set", "WriteFile_Win32=0", "--set", "WriteFile_Etc=1", "--set",
                       "FileName_Etc=" + target},
                      "")
                  .exitCode,
              0);
    const std::string list = "10.0.0.255\n";
    ASSERT_EQ(vorngen({"-"}, list).exitCode, 0);
    ASSERT_EQ(chown(target.c_str(), kNeighbour, kNeighbour), 0);
    const ProcessOutcome run = vorngen({"--if-changed", "-"}, list);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("Etc   FAILED   " + target), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------------------
// A list without end

TEST(EndlessList, IsGivenUpAtItsLimitInWords) {
    ScratchDir scratch;
    const std::string config = scratch / "config", out = scratch / "out";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    // A writer that never stops, as `yes 10.0.0.255 | vorngen -`: both ends are this
    // test's children, tied to it.
    int feed[2], err[2];
    ASSERT_EQ(pipe(feed), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t writer = Spawn([&] {
        close(feed[0]);
        signal(SIGPIPE, SIG_DFL);
        std::string block;
        while (block.size() < 65536) block += "10.0.0.255\n";
        for (;;) {
            if (write(feed[1], block.data(), block.size()) < 0) return 0;
        }
    });
    close(feed[1]);
    ProgramStart start;
    start.argv = {VORNGEN_PATH, "-"};
    start.env = {"XDG_CONFIG_HOME=" + config};
    start.cwd = out;
    start.in = feed[0];
    start.err = err[1];
    const pid_t vorngen = StartProgram(start);
    close(feed[0]);
    close(err[1]);
    ASSERT_GT(vorngen, 0);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    EXPECT_EQ(Wait(vorngen), 2) << said;
    Wait(writer);  // ends once no one reads the pipe
    EXPECT_NE(said.find(vorn::kMsgListTooLarge), std::string::npos) << said;
    EXPECT_TRUE(ListDir(out).empty());
}

// ---------------------------------------------------------------------------------------
// Random-named temporaries

// A FUSE mount of a folder (bindfs) for as long as it lives, served by a bindfs in the
// foreground, a child of the test that ends with it; mounted() is false, and why() says
// why, where that cannot be done here.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& to) : to_(to) {
        if (access("/usr/bin/bindfs", X_OK) != 0) {
            why_ = "bindfs is not installed";
            return;
        }
        struct stat before;
        if (stat(to.c_str(), &before) != 0) {
            why_ = "no mount point";
            return;
        }
        ProgramStart start;
        // Every user may use the mount, with the owners and modes of the folder below.
        start.argv = {"/usr/bin/bindfs", "-f", "-o", "allow_other", from, to};
        server_ = StartProgram(start);
        if (server_ < 0) {
            why_ = "bindfs could not be started";
            return;
        }
        // Mounted once the mount point is another file system; bindfs that ends first
        // could not mount.
        for (int tries = 0; tries < 2000 && Running(server_); ++tries) {
            struct stat now;
            if (stat(to.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                mounted_ = true;
                return;
            }
            usleep(5000);
        }
        why_ = Running(server_) ? "bindfs did not mount in time" : "bindfs could not mount";
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    ~BindMount() {
        if (server_ < 0) return;
        umount2(to_.c_str(), MNT_DETACH);
        kill(server_, SIGTERM);
        Wait(server_);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string to_;
    pid_t server_ = -1;
    bool mounted_ = false;
    std::string why_;
};

// On a file system without unnamed files, with every fixed temporary name taken by a
// neighbour's file, a writer names its temporary at random; killed, it leaves that file.
// The next write finds it by listing the folder and removes it, and no one else's file.
TEST(RandomNamedTemporary, LeftByAKilledWriterIsRemovedByTheNext) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    ScratchDir scratch;
    const std::string back = scratch / "back", mnt = scratch / "mnt";
    ASSERT_EQ(mkdir(back.c_str(), 01777), 0);
    ASSERT_EQ(chmod(back.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    BindMount mount(back, mnt);
    if (!mount.mounted()) GTEST_SKIP() << mount.why();
    const int probe = open(mnt.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "this FUSE mount makes unnamed files: no writer needs a named one";
    }
    const std::string name = mnt + "/ip.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    std::vector<std::string> fixed;
    for (int slot = 0; slot < 16; ++slot) {
        const std::string taken =
            mnt + "/.ip.lst.vorn-0000" + (slot < 10 ? "0" : "") + std::to_string(slot);
        WriteBytes0644OrThrow(taken, "a neighbour's file\n");
        ASSERT_EQ(chown(taken.c_str(), kNeighbour, kNeighbour), 0);
        fixed.push_back(taken);
    }
    const std::vector<std::string> before = Temporaries(mnt);
    ASSERT_EQ(before.size(), fixed.size());

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = Spawn([&] {
        close(ready[0]);
        vorn::IoError error;
        auto file = vorn::os::OpenOutputFile(name, error);
        if (!file) return 1;
        file->Write("a first piece\r\n");
        if (write(ready[1], "x", 1) != 1) return 2;
        for (;;) pause();  // killed here, its temporary open
    });
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ::kill(writer, SIGKILL);
    ASSERT_EQ(Wait(writer), 128 + SIGKILL);
    ASSERT_EQ(Temporaries(mnt).size(), fixed.size() + 1) << "the killed writer left none";

    EXPECT_EQ(WriteOutput(name, "new\r\n"), 0);
    EXPECT_EQ(ReadBytesOrThrow(name), "new\r\n");
    EXPECT_EQ(Temporaries(mnt), before) << "only the neighbour's files may stay";
}

}  // namespace
