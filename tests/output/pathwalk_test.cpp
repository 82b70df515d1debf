// The walk that finds what a written file's name stands for: links as folders and as the
// last part, chains of them, absolute and relative texts, ".." through a link, loops, and
// the rule for links that another user planted in a shared folder, wherever they stand.
// Made by root, the tree has folders and links of other users; made by anyone else, it
// has the running user's alone, and the cases about other users' links skip.

#include "os/pathwalk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os/os.h"
#include "tests/faults/faultsupport.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::IoFailure;
namespace fs = vorn::os::fs;

constexpr unsigned kNeighbour = 1001;  // plants links in shared folders
constexpr unsigned kTeamOwner = 1002;  // owns a shared folder of its own

struct WalkCase {
    const char* label;
    const char* name;    // under the tree; "@..." is walked relative to the tree's folder
    const char* folder;  // where it ends, under the tree ("" the tree itself)
    const char* last;    // the name it ends with there
    bool exists;
    IoFailure failure;           // None when the walk succeeds
    const char* refused;         // the link named by an UnsafeLink failure, under the tree
    const char* errnoText;       // the system's words for any other failure
    bool othersEntries = false;  // passes through folders or links of other users
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.label;
}

constexpr IoFailure kOk = IoFailure::None;

const WalkCase kWalks[] = {
    {"plain_file", "dir/file", "dir", "file", true, kOk, nullptr, nullptr},
    {"new_file", "dir/new.lst", "dir", "new.lst", false, kOk, nullptr, nullptr},
    {"missing_folder", "nodir/x", "", "", false, IoFailure::NotFound, nullptr, nullptr},
    {"file_as_a_folder", "dir/file/x", "", "", false, IoFailure::NotFound, nullptr, nullptr},
    {"folder_itself", "dir/", "dir", ".", true, kOk, nullptr, nullptr},
    {"relative_to_the_current_folder", "@dir/file", "dir", "file", true, kOk, nullptr, nullptr},
    // Another user's link in a sticky shared folder, wherever it stands in the name.
    {"neighbours_link_as_a_folder", "share/evil/ip.lst", "", "", false, IoFailure::UnsafeLink,
     "share/evil", nullptr, true},
    {"neighbours_link_as_the_last_part", "share/evil-file", "", "", false, IoFailure::UnsafeLink,
     "share/evil-file", nullptr, true},
    {"own_link_to_a_neighbours_link", "share/mine/ip.lst", "", "", false, IoFailure::UnsafeLink,
     "share/evil", nullptr, true},
    {"own_link_to_a_neighbours_link_to_a_fifo", "share/mine-fifo", "", "", false,
     IoFailure::UnsafeLink, "share/evil-fifo", nullptr, true},
    {"link_from_elsewhere_to_a_neighbours_link", "dir/to-share-evil/ip.lst", "", "", false,
     IoFailure::UnsafeLink, "share/evil", nullptr, true},
    // Links the rule lets through.
    {"own_link_as_a_folder", "share/own/ip.lst", "private", "ip.lst", true, kOk, nullptr, nullptr},
    {"folder_owners_link", "team/theirs/ip.lst", "private", "ip.lst", true, kOk, nullptr, nullptr,
     true},
    {"neighbours_link_in_another_owners_shared_folder", "team/evil/ip.lst", "", "", false,
     IoFailure::UnsafeLink, "team/evil", nullptr, true},
    {"neighbours_link_without_the_sticky_bit", "open/evil/ip.lst", "private", "ip.lst", true, kOk,
     nullptr, nullptr, true},
    {"absolute_link", "dir/abs/ip.lst", "private", "ip.lst", true, kOk, nullptr, nullptr},
    {"dangling_link_to_a_new_file", "dir/dangling", "dir", "new.lst", false, kOk, nullptr, nullptr},
    // ".." goes up from the folder a link led to, not from the link's own name.
    {"dotdot_through_a_link", "dir/to-deeper/../file2", "dir/sub", "file2", true, kOk, nullptr,
     nullptr},
    {"link_to_dotdot", "dir/up/dir/file", "dir", "file", true, kOk, nullptr, nullptr},
    {"link_ending_in_a_slash_as_a_folder", "dir/to-sub-slash/file2", "dir/sub", "file2", true, kOk,
     nullptr, nullptr},
    {"dotdot_as_the_last_part", "dir/sub/..", "dir", ".", true, kOk, nullptr, nullptr},
    // At most 40 links, as the kernel follows them.
    {"forty_links", "chain/l1", "dir", "file", true, kOk, nullptr, nullptr},
    {"forty_one_links", "chain/l0", "", "", false, IoFailure::Other, nullptr,
     "Too many levels of symbolic links"},
    {"a_loop", "dir/loop1", "", "", false, IoFailure::Other, nullptr,
     "Too many levels of symbolic links"},
};

class Walk : public ::testing::TestWithParam<WalkCase> {
protected:
    static void SetUpTestSuite() {
        // Without root, entries "of other users" are the running user's own.
        const bool root = geteuid() == 0;
        auto user = [&](unsigned owner) { return root ? owner : geteuid(); };
        auto group = [&](unsigned owner) { return root ? owner : getegid(); };
        tree_ = new ScratchDir;
        const ScratchDir& t = *tree_;
        auto dir = [&](const std::string& name, unsigned mode, unsigned owner) {
            ASSERT_EQ(mkdir((t / name).c_str(), mode), 0) << name;
            ASSERT_EQ(chown((t / name).c_str(), user(owner), group(owner)), 0);
            ASSERT_EQ(chmod((t / name).c_str(), mode), 0);
        };
        auto link = [&](const std::string& text, const std::string& name, unsigned owner) {
            ASSERT_EQ(symlink(text.c_str(), (t / name).c_str()), 0) << name;
            ASSERT_EQ(lchown((t / name).c_str(), user(owner), group(owner)), 0);
        };
        ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
        dir("dir", 0755, 0);
        dir("dir/sub", 0755, 0);
        dir("dir/sub/deeper", 0755, 0);
        dir("private", 0700, 0);
        dir("share", 01777, 0);
        dir("team", 01777, kTeamOwner);
        dir("open", 0777, 0);
        dir("chain", 0755, 0);
        WriteBytes0644OrThrow(t / "dir/file", "file\n");
        WriteBytes0644OrThrow(t / "dir/sub/file2", "file2\n");
        WriteBytes0644OrThrow(t / "private/ip.lst", "private\n");
        ASSERT_EQ(mkfifo((t / "share/fifo").c_str(), 0666), 0);
        ASSERT_EQ(lchown((t / "share/fifo").c_str(), user(kNeighbour), group(kNeighbour)), 0);
        link("../private", "share/evil", kNeighbour);
        link("../private/ip.lst", "share/evil-file", kNeighbour);
        link("fifo", "share/evil-fifo", kNeighbour);
        link("evil", "share/mine", 0);
        link("evil-fifo", "share/mine-fifo", 0);
        link("../share/evil", "dir/to-share-evil", 0);
        link("../private", "share/own", 0);
        link("../private", "team/theirs", kTeamOwner);
        link("../private", "team/evil", kNeighbour);
        link("../private", "open/evil", kNeighbour);
        link(t / "private", "dir/abs", 0);
        link("new.lst", "dir/dangling", 0);
        link("sub/deeper", "dir/to-deeper", 0);
        link("..", "dir/up", 0);
        link("sub/", "dir/to-sub-slash", 0);
        link("loop2", "dir/loop1", 0);
        link("loop1", "dir/loop2", 0);
        for (int i = 0; i < 40; ++i) {
            link("l" + std::to_string(i + 1), "chain/l" + std::to_string(i), 0);
        }
        link("../dir/file", "chain/l40", 0);
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    void SetUp() override {
        if (GetParam().othersEntries && geteuid() != 0) {
            GTEST_SKIP() << "links of other users need root (lchown)";
        }
    }

    static ScratchDir* tree_;
};

ScratchDir* Walk::tree_ = nullptr;

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

TEST_P(Walk, EndsWhereTheKernelsRulesLead) {
    const WalkCase& c = GetParam();
    const ScratchDir& t = *tree_;
    fs::WalkedName walked;
    vorn::IoError error;
    bool ok = false;
    if (c.name[0] == '@') {
        ScopedChdir here(t.path());
        ok = fs::WalkPath(c.name + 1, walked, error);
    } else {
        ok = fs::WalkPath(t / c.name, walked, error);
    }
    if (c.failure != kOk) {
        ASSERT_FALSE(ok);
        EXPECT_EQ(error.kind, c.failure) << error.detail;
        if (c.refused) {
            EXPECT_EQ(error.subject, t / c.refused);
        }
        if (c.errnoText) {
            EXPECT_EQ(error.detail, c.errnoText);
        }
        return;
    }
    ASSERT_TRUE(ok) << error.detail << " " << error.subject;
    struct stat folder {};
    ASSERT_EQ(fstat(walked.folder.fd(), &folder), 0);
    const struct stat expected = StatOf(std::string(c.folder).empty() ? t.path() : t / c.folder);
    EXPECT_EQ(folder.st_ino, expected.st_ino) << "ended in the wrong folder";
    EXPECT_EQ(walked.name, c.last);
    EXPECT_EQ(walked.exists, c.exists);
    if (c.exists) {
        struct stat named {};
        ASSERT_EQ(fstatat(walked.folder.fd(), walked.name.c_str(), &named, AT_SYMLINK_NOFOLLOW), 0);
        EXPECT_EQ(walked.st.st_ino, named.st_ino);
        EXPECT_FALSE(S_ISLNK(named.st_mode)) << "a walk never ends at a link";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Walk, ::testing::ValuesIn(kWalks),
                         [](const auto& instance) { return std::string(instance.param.label); });

// A name that goes above "/" stays at "/", as the kernel has it.
TEST(WalkFromTheRoot, DotDotAboveTheRootStaysThere) {
    ScratchDir scratch;
    WriteBytes0644OrThrow(scratch / "ip.lst", "x\n");
    fs::WalkedName walked;
    vorn::IoError error;
    ASSERT_TRUE(fs::WalkPath("/../../.." + scratch.path() + "/ip.lst", walked, error))
        << error.detail;
    EXPECT_TRUE(walked.exists);
    EXPECT_EQ(walked.st.st_ino, StatOf(scratch / "ip.lst").st_ino);
}

// /dev/stdout leads through /proc to a pipe that has no name: the kernel follows that
// last link, and the output reaches the pipe.
TEST(WalkThroughProc, StandardOutputAsAPipeIsWritten) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = Spawn([&] {
        close(fds[0]);
        if (dup2(fds[1], STDOUT_FILENO) < 0) return 1;
        close(fds[1]);
        return WriteOutput("/dev/stdout", "255.255.255.255\r\n");
    });
    close(fds[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    EXPECT_EQ(Wait(child), 0);
    EXPECT_EQ(got, "255.255.255.255\r\n");
}

}  // namespace
