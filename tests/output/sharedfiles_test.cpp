// Output files that others share: a file in a folder the writer may not add to, a file
// with two names, a file of another user. Each is written, or refused, as a plain open
// would allow, and stays the same file to everyone else: its owner, its mode, and every
// one of its names. The permission cases run as an unprivileged user in a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "os/os.h"
#include "os/signalhold.h"
#include "tests/faults/faultsupport.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::IoFailure;

constexpr unsigned kRoot = 0;
constexpr unsigned kNeighbour = 1001;  // a third user

struct StandingFile {
    const char* label;
    bool byNobody;         // written by the unprivileged user, else by root
    unsigned folderOwner;  // owner and group of the folder
    unsigned folderMode;
    unsigned fileOwner;  // owner and group of the old file
    unsigned fileMode;
    bool secondName;  // the file has a second name (a hard link) in the folder
    IoFailure expected;
    bool inPlace;  // the name must still lead to the old file's inode
};

void PrintTo(const StandingFile& c, std::ostream* os) {
    *os << c.label;
}

class SharedFile : public ::testing::TestWithParam<StandingFile> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "switching to uid 65534 and chown need root";
        // The unprivileged user must be able to reach the folder.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    }

    ScratchDir scratch;
    std::string folder = scratch / "shared";
};

TEST_P(SharedFile, IsWrittenAsAPlainOpenWouldAndStaysTheSameFile) {
    const StandingFile& c = GetParam();
    const std::string name = folder + "/ip.lst", other = folder + "/other-name.lst";
    const std::string old = "the old list\r\n", fresh = std::string(5000, 'n') + "\r\n";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteBytes0644OrThrow(name, old);
    ASSERT_EQ(chown(name.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod(name.c_str(), c.fileMode), 0);
    if (c.secondName) {
        ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
    }
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    struct stat before;
    ASSERT_EQ(stat(name.c_str(), &before), 0);

    int result = c.byNobody ? RunAsNobody([&] { return WriteOutput(name, fresh); })
                            : WriteOutput(name, fresh);
    ASSERT_NE(result, kCannotSwitch) << "could not switch to uid 65534";
    EXPECT_EQ(result, OutcomeOf(c.expected));

    const std::string& expected = c.expected == IoFailure::None ? fresh : old;
    EXPECT_EQ(ReadBytesOrThrow(name), expected);
    if (c.secondName) {
        EXPECT_EQ(ReadBytesOrThrow(other), expected);
    }
    struct stat after;
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.fileOwner);
    EXPECT_EQ(after.st_gid, c.fileOwner);
    EXPECT_EQ(after.st_mode & 07777, c.fileMode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.inPlace || c.expected != IoFailure::None) {
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_TRUE(Temporaries(folder).empty());
}

const StandingFile kStandingFiles[] = {
    // Nobody may add a file to a folder of root's, but may write their own file in it.
    {"own_file_in_a_read_only_folder", true, kRoot, 0755, kNobody, 0644, false, IoFailure::None,
     true},
    {"two_names", false, kRoot, 0755, kRoot, 0644, true, IoFailure::None, true},
    {"two_names_by_nobody", true, kNobody, 0755, kNobody, 0644, true, IoFailure::None, true},
    // Root replaces it, and gives the new file the old one's owner.
    {"another_users_file_by_root", false, kRoot, 0755, kNobody, 0640, false, IoFailure::None,
     false},
    // Nobody cannot give a new file root's owner: root's file is written in place.
    {"roots_writable_file_by_nobody", true, kNobody, 0755, kRoot, 0666, false, IoFailure::None,
     true},
    {"ordinary_file_by_nobody", true, kNobody, 0755, kNobody, 0600, false, IoFailure::None, false},
    // Refused as a plain open would refuse them, though the folder would take a new file.
    {"read_only_file_by_nobody", true, kNobody, 0755, kNobody, 0444, false, IoFailure::ReadOnly,
     true},
    {"roots_file_by_nobody", true, kNobody, 0755, kRoot, 0644, false, IoFailure::AccessDenied,
     true},
    {"read_only_file_by_root", false, kRoot, 0755, kNobody, 0444, true, IoFailure::ReadOnly, true},
    // A folder with the sticky bit that others may write (/tmp, a team share): a file that
    // belongs neither to the writer nor to the folder's owner is its owner's to decide, and
    // a second name may be another user's link to the writer's private file. Refused, by
    // root too, as the kernel refuses them when its rules for such folders are on.
    {"neighbours_file_in_a_sticky_folder_by_nobody", true, kRoot, 01777, kNeighbour, 0666, false,
     IoFailure::ForeignFile, true},
    {"neighbours_file_in_a_sticky_folder_by_root", false, kRoot, 01777, kNeighbour, 0666, false,
     IoFailure::ForeignFile, true},
    {"neighbours_file_in_a_sticky_group_folder_by_root", false, kRoot, 01775, kNeighbour, 0666,
     false, IoFailure::ForeignFile, true},
    {"own_file_with_two_names_in_a_sticky_folder", true, kRoot, 01777, kNobody, 0600, true,
     IoFailure::SharedLinks, true},
    {"own_file_in_a_sticky_folder", true, kRoot, 01777, kNobody, 0644, false, IoFailure::None,
     false},
    // The folder's owner's file is written, in place where its owner cannot be given to a
    // new file.
    {"folder_owners_file_in_a_sticky_folder", true, kNeighbour, 01777, kNeighbour, 0666, false,
     IoFailure::None, true},
};

INSTANTIATE_TEST_SUITE_P(Table, SharedFile, ::testing::ValuesIn(kStandingFiles),
                         [](const auto& instance) { return std::string(instance.param.label); });

// A pipe is written as the bytes come. When its reader goes away, the write fails and is
// reported; the program goes on (no SIGPIPE ends it), whether it leaves SIGPIPE its action
// as the window does or ignores it as vorngen does. Afterwards the thread neither blocks
// SIGPIPE nor has one pending: one sent later has its usual effect.
struct PipeCase {
    const char* label;
    bool prepared;  // PrepareProcessSignals called first, as the programs' main() does
    vorn::os::BrokenPipes brokenPipes;
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.label;
}

class SharedPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(SharedPipe, ReaderThatLeavesFailsTheWriteWithoutEndingTheProgram) {
    const PipeCase& c = GetParam();
    ScratchDir scratch;
    const std::string fifo = scratch / "ip.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int status = Wait(Spawn([&] {
        if (c.prepared) vorn::os::PrepareProcessSignals(c.brokenPipes);
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0) return 2;
        vorn::IoError error;
        auto file = vorn::os::OpenOutputFile(fifo, error);
        if (!file) return 3;
        file->Write("a first piece");
        close(reader);
        file->Write(std::string(100000, 'x'));
        if (file->Commit()) return 4;
        sigset_t mask, pending;
        if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, SIGPIPE)) {
            return 5;
        }
        if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE)) return 6;
        return 0;
    }));
    EXPECT_EQ(status, 0) << (status == 128 + SIGPIPE ? "ended by SIGPIPE" : "");
}

const PipeCase kPipeCases[] = {
    {"unprepared", false, vorn::os::BrokenPipes::EndTheProcess},
    {"as_the_window", true, vorn::os::BrokenPipes::EndTheProcess},
    {"as_vorngen", true, vorn::os::BrokenPipes::FailTheWrite},
};

INSTANTIATE_TEST_SUITE_P(Table, SharedPipe, ::testing::ValuesIn(kPipeCases),
                         [](const auto& instance) { return std::string(instance.param.label); });

}  // namespace
