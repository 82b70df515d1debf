// What a write may never do to files around it: follow a link that another user planted
// in a shared folder, interleave with another writer of the same file, leave temporary
// files behind when it is killed, or change who may do what with the file (its ACL, its
// extended attributes, its group bits). The permission cases run as an unprivileged user
// in a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "os/os.h"
#include "tests/faults/faultsupport.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::IoFailure;

constexpr unsigned kRoot = 0;
constexpr unsigned kNeighbour = 1001;  // a third user, who plants links

// ---------------------------------------------------------------------------------------
// Links in shared folders

struct PlantedLink {
    const char* label;
    unsigned folderOwner;
    unsigned folderMode;
    unsigned linkOwner;
    bool dangling;  // the link points at a name that does not exist yet
    bool followed;
};

void PrintTo(const PlantedLink& c, std::ostream* os) {
    *os << c.label;
}

class LinkInAFolder : public ::testing::TestWithParam<PlantedLink> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "switching users and chown need root";
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    }

    ScratchDir scratch;
    std::string home = scratch / "home";      // the writer's own folder
    std::string shared = scratch / "shared";  // where the link stands
};

TEST_P(LinkInAFolder, IsFollowedOnlyWhereTheKernelWouldFollowIt) {
    const PlantedLink& c = GetParam();
    const std::string notes = home + "/notes.txt", link = shared + "/ip.lst";
    const std::string old = "the writer's own notes\n", fresh = "255.255.255.255,10.0.0.255\r\n";
    if (!c.dangling) {
        WriteBytes0644OrThrow(notes, old);
        ASSERT_EQ(chown(notes.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(symlink(notes.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);

    int result = RunAsNobody([&] {
        vorn::IoError error;
        auto file = vorn::os::OpenOutputFile(link, error);
        if (!file) {
            // A refusal names the link.
            return error.subject == link ? OutcomeOf(error.kind) : 1;
        }
        file->Write(fresh);
        return file->Commit() ? 0 : OutcomeOf(file->error().kind);
    });
    ASSERT_NE(result, kCannotSwitch);
    if (c.followed) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadBytesOrThrow(notes), fresh);
    } else {
        EXPECT_EQ(result, OutcomeOf(IoFailure::UnsafeLink));
        if (c.dangling) {
            EXPECT_FALSE(PathExistsFollowingLinks(notes));
        } else {
            EXPECT_EQ(ReadBytesOrThrow(notes), old);
        }
    }
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself is never replaced";
    EXPECT_TRUE(Temporaries(home).empty());
}

const PlantedLink kPlantedLinks[] = {
    // A team share or /tmp: anyone may add a name, no one may take another's away.
    {"neighbours_link_in_a_sticky_shared_folder", kRoot, 01777, kNeighbour, false, false},
    {"neighbours_dangling_link_in_a_sticky_shared_folder", kRoot, 01777, kNeighbour, true, false},
    {"own_link_in_a_sticky_shared_folder", kRoot, 01777, kNobody, false, true},
    {"folder_owners_link_in_a_sticky_shared_folder", kRoot, 01777, kRoot, false, true},
    // Where no stranger may add a name, every link is followed as before.
    {"neighbours_link_in_own_folder", kNobody, 0755, kNeighbour, false, true},
    {"neighbours_link_in_a_sticky_group_folder", kRoot, 01775, kNeighbour, false, true},
    {"neighbours_link_in_a_shared_folder_without_sticky_bit", kRoot, 0777, kNeighbour, false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkInAFolder, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& instance) { return std::string(instance.param.label); });

// The writer's own link to a neighbour's link in a shared folder: the rule holds at every
// link of the way.
TEST(LinkChain, ThroughANeighboursLinkIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "chown needs root";
    ScratchDir scratch;
    const std::string shared = scratch / "shared", victim = scratch / "victim.txt";
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WriteBytes0644OrThrow(victim, "keep me\n");
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/planted").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/planted").c_str(), kNeighbour, kNeighbour), 0);
    ASSERT_EQ(symlink("shared/planted", (scratch / "ip.lst").c_str()), 0);
    EXPECT_EQ(WriteOutput(scratch / "ip.lst", "new\r\n"), OutcomeOf(IoFailure::UnsafeLink));
    EXPECT_EQ(ReadBytesOrThrow(victim), "keep me\n");
}

// ---------------------------------------------------------------------------------------
// Writes in place

// A file with a second name is overwritten in place. Two writers at once take turns: the
// file ends as one of them wrote it, never a mixture.
TEST(InPlace, TwoWritersAtOnceNeverInterleave) {
    ScratchDir scratch;
    const std::string name = scratch / "ip.lst", other = scratch / "second-name.lst";
    // Different lengths and sizes past what is held in memory, so that a mixture shows.
    const std::string a = std::string(3 << 20, 'a') + "\r\n";
    const std::string b = std::string(1 << 20, 'b') + "\r\n";
    WriteBytes0644OrThrow(name, "old\r\n");
    ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
    constexpr int kRounds = 60;
    int torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        pid_t first = Spawn([&] { return WriteOutput(name, a); });
        pid_t second = Spawn([&] { return WriteOutput(name, b); });
        ASSERT_EQ(Wait(first), 0);
        ASSERT_EQ(Wait(second), 0);
        const std::string now = ReadBytesOrThrow(name);
        if (now != a && now != b) ++torn;
    }
    EXPECT_EQ(torn, 0) << "of " << kRounds << " rounds";
    EXPECT_EQ(ReadBytesOrThrow(other), ReadBytesOrThrow(name));
    EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

// Another program that holds the writers' lock keeps an overwrite waiting; when it does
// not let go, the write fails after a bounded wait, with the old content intact.
TEST(InPlace, ALockThatIsNeverReleasedFailsTheWriteAndKeepsTheFile) {
    ScratchDir scratch;
    const std::string name = scratch / "ip.lst", other = scratch / "second-name.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
    LockHolder holder(name);
    ASSERT_TRUE(holder.held());
    vorn::IoError error;
    auto file = vorn::os::OpenOutputFile(name, error);
    ASSERT_TRUE(file);
    file->Write("new\r\n");
    EXPECT_FALSE(file->Commit());
    EXPECT_EQ(file->error().kind, IoFailure::Busy);
    EXPECT_EQ(ReadBytesOrThrow(name), "old\r\n");
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_EQ(WriteOutput(name, "new\r\n"), 0);
    EXPECT_EQ(ReadBytesOrThrow(other), "new\r\n");
}

// The content of an overwrite in place is not held in memory: a large file costs about
// what a replace costs.
TEST(InPlace, ALargeOverwriteDoesNotGrowTheProcess) {
    ScratchDir scratch;
    const std::string name = scratch / "ip.lst", other = scratch / "second-name.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
    constexpr std::size_t kBlock = 256 << 10, kBlocks = 256;  // 64 MiB
    int status = Wait(Spawn([&] {
        const std::string block(kBlock, 'x');
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        vorn::IoError error;
        auto file = vorn::os::OpenOutputFile(name, error);
        if (!file) return 1;
        for (std::size_t i = 0; i < kBlocks; ++i) file->Write(block);
        if (!file->Commit()) return 2;
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in KiB; the content is 65,536 KiB.
        return after.ru_maxrss - before.ru_maxrss < 16 * 1024 ? 0 : 3;
    }));
    EXPECT_EQ(status, 0) << (status == 3 ? "the content was held in memory" : "the write failed");
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), kBlock * kBlocks);
}

// ---------------------------------------------------------------------------------------
// Temporary files

// A writer killed while it writes a replacement leaves nothing behind: the replacement
// has no name until the commit.
TEST(Killed, WriterLeavesNoTemporaryFile) {
    ScratchDir scratch;
    const std::string name = scratch / "ip.lst";
    const std::string big(8 << 20, 'k');
    WriteBytes0644OrThrow(name, "old\r\n");
    std::mt19937 random(20261216);
    constexpr int kKills = 40;
    int leftovers = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = Spawn([&] {
            LetGoOfTestOutput();
            close(fds[0]);
            vorn::IoError error;
            auto file = vorn::os::OpenOutputFile(name, error);
            if (!file) return 1;
            if (write(fds[1], "x", 1) != 1) return 2;
            for (;;) {  // writes until it is killed
                file->Write(big);
                if (!file->Commit()) return 3;
                file = vorn::os::OpenOutputFile(name, error);
                if (!file) return 4;
            }
        });
        close(fds[1]);
        char c = 0;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        close(fds[0]);
        usleep(static_cast<useconds_t>(random() % 40000));
        ::kill(child, SIGKILL);
        ASSERT_EQ(Wait(child), 128 + SIGKILL);
        const std::string now = ReadBytesOrThrow(name);
        ASSERT_TRUE(now == "old\r\n" || now == big) << "a torn file after kill " << kill;
        leftovers += static_cast<int>(Temporaries(scratch.path()).size());
    }
    // A kill can still land between naming the replacement and the rename, a few
    // microseconds of each write.
    EXPECT_LE(leftovers, kKills / 10) << "temporary files left by " << kKills << " kills";
    // The next write removes whatever is left.
    EXPECT_EQ(WriteOutput(name, "new\r\n"), 0);
    EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

// Temporary files that a dead writer left (killed between naming its file and the
// rename, or on a file system without unnamed files) are removed by the next write of the
// same file; a live writer's is not, nor anything that only looks like one. They are
// found by their fixed names, without a listing of the folder.
TEST(Killed, NextWriteRemovesDeadTemporariesOnly) {
    ScratchDir scratch;
    const std::string name = scratch / "ip.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    const std::vector<std::string> dead = {".ip.lst.vorn-000000", ".ip.lst.vorn-000015"};
    const std::vector<std::string> kept = {
        ".ip.lst.vorn-000001",     // a live writer's, locked
        ".other.lst.vorn-000000",  // another file's
        ".ip.lst.vorn-notes",      // not the pattern
        "ip.lst.vorn-000000",      // not hidden
        ".ip.lst.vorn-000016",     // past the fixed names: never looked for
        ".ip.lst.vorn-Ab3xY9",     // a random name, taken only when the fixed ones were not free
    };
    for (const auto& n : dead) WriteBytes0644OrThrow(scratch / n, "dead\n");
    for (const auto& n : kept) WriteBytes0644OrThrow(scratch / n, "keep\n");
    LockHolder live(scratch / kept[0]);
    ASSERT_TRUE(live.held());

    EXPECT_EQ(WriteOutput(name, "new\r\n"), 0);
    for (const auto& n : dead) EXPECT_FALSE(PathExistsFollowingLinks(scratch / n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(PathExistsFollowingLinks(scratch / n)) << n;

    EXPECT_EQ(live.Release(), 0);
    // Once its writer is gone, it is a dead one's.
    EXPECT_EQ(WriteOutput(name, "newer\r\n"), 0);
    EXPECT_FALSE(PathExistsFollowingLinks(scratch / kept[0]));
}

// Finding a dead writer's temporary takes no listing of the folder: it is found even in a
// folder its user may write but not list (mode 0300).
TEST(Killed, DeadTemporaryIsFoundWithoutListingTheFolder) {
    // Root may list any folder: as root, the writer is an unprivileged user.
    const bool root = geteuid() == 0;
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string folder = scratch / "drop";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string name = folder + "/ip.lst", dead = folder + "/.ip.lst.vorn-000003";
    WriteBytes0644OrThrow(name, "old\r\n");
    WriteBytes0644OrThrow(dead, "dead\n");
    if (root) {
        for (const std::string& path : {folder, name, dead}) {
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
    }
    ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
    auto write = [&] { return WriteOutput(name, "new\r\n"); };
    const int result = Wait(root ? SpawnAs(kNobody, write) : Spawn(write));
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);  // listed again, to be looked at and removed
    ASSERT_NE(result, kCannotSwitch);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytesOrThrow(name), "new\r\n");
    EXPECT_FALSE(PathExistsFollowingLinks(dead));
}

// ---------------------------------------------------------------------------------------
// Who may do what with the file

// A POSIX ACL as the kernel stores it in system.posix_acl_access.
std::string Acl(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4);  // version
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}
constexpr std::uint32_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;

std::string Attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return "<" + std::string(errno == ENODATA ? "none" : strerror(errno)) + ">";
    value.resize(static_cast<std::size_t>(n));
    return value;
}

// -rw-rw----+ with user:1001:rw-, group::r--, mask::rw-, and a user attribute.
const std::string kSharedAcl = Acl({{kUserObj, 6, kNoId},
                                    {kUser, 6, kNeighbour},
                                    {kGroupObj, 4, kNoId},
                                    {kMask, 6, kNoId},
                                    {kOther, 0, kNoId}});

TEST(Identity, AReplaceCarriesTheAclTheAttributesAndTheGroupBits) {
    ScratchDir scratch;
    const std::string name = scratch / "ip.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    if (lsetxattr(name.c_str(), "system.posix_acl_access", kSharedAcl.data(), kSharedAcl.size(),
                  0) != 0 ||
        lsetxattr(name.c_str(), "user.origin", "admin", 5, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no ACLs or user attributes: " << strerror(errno);
    }
    struct stat before, after;
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 0777, 0660u);

    EXPECT_EQ(WriteOutput(name, "new\r\n"), 0);
    EXPECT_EQ(ReadBytesOrThrow(name), "new\r\n");
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(name, "system.posix_acl_access"), kSharedAcl);
    EXPECT_EQ(Attribute(name, "user.origin"), "admin");
}

// In a folder with a default ACL, a new file inherits it as a plain open would give it,
// and a file that has none (its ACL was removed) keeps having none.
TEST(Identity, AFoldersDefaultAclIsInheritedByNewFilesOnly) {
    ScratchDir scratch;
    const std::string folder = scratch / "team", fresh = folder + "/new.lst",
                      bare = folder + "/bare.lst";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    const std::string inherited = Acl({{kUserObj, 7, kNoId},
                                       {kUser, 6, kNeighbour},
                                       {kGroupObj, 7, kNoId},
                                       {kMask, 7, kNoId},
                                       {kOther, 0, kNoId}});
    if (lsetxattr(folder.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(),
                  0) != 0) {
        GTEST_SKIP() << "this file system keeps no ACLs: " << strerror(errno);
    }
    WriteBytes0644OrThrow(bare, "old\r\n");
    ASSERT_EQ(lremovexattr(bare.c_str(), "system.posix_acl_access"), 0);
    ASSERT_EQ(chmod(bare.c_str(), 0640), 0);

    EXPECT_EQ(WriteOutput(fresh, "new\r\n"), 0);
    EXPECT_EQ(WriteOutput(bare, "new\r\n"), 0);
    EXPECT_NE(Attribute(fresh, "system.posix_acl_access").find(std::string("\x02\x00\x06\x00", 4)),
              std::string::npos)
        << "the new file has the folder's user:1001:rw-";
    EXPECT_EQ(Attribute(bare, "system.posix_acl_access"), "<none>");
    struct stat st;
    ASSERT_EQ(stat(bare.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// An attribute the writer may not give a new file (one in the security namespace, which
// only an administrator sets): the file is written in place rather than lose it.
TEST(Identity, AnAttributeThatCannotBeCarriedMeansWritingInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "setting a security attribute and switching need root";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
    const std::string name = scratch / "ip.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    if (lsetxattr(name.c_str(), "security.vorn-test", "audited", 7, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no security attributes: " << strerror(errno);
    }
    struct stat before, after;
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    int result = RunAsNobody([&] { return WriteOutput(name, "new\r\n"); });
    ASSERT_NE(result, kCannotSwitch);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytesOrThrow(name), "new\r\n");
    ASSERT_EQ(stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Attribute(name, "security.vorn-test"), "audited");
    EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

// ---------------------------------------------------------------------------------------
// A name swapped while it is being opened

struct SwapCase {
    const char* label;
    unsigned writer;  // who runs the program
    unsigned victim;  // whose private file the planted link points at
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.label;
}

class SwappedName : public ::testing::TestWithParam<SwapCase> {};

// Another user's pipe stands at the target's name in a shared folder, and that user swaps
// it, over and over, with a link to the victim's private file (renameat2 with
// RENAME_EXCHANGE). Whatever the moment of the swap, the write goes to the pipe or fails;
// the victim's file is never touched.
TEST_P(SwappedName, NeverLeadsTheWriteToAnotherFile) {
    if (geteuid() != 0) GTEST_SKIP() << "switching users and chown need root";
    const SwapCase& c = GetParam();
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string home = scratch / "home", share = scratch / "share";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), c.victim, c.victim), 0);
    const std::string victim = home + "/shadow", fifo = share + "/ip.lst", swap = share + "/.swap";
    const std::string secret = "root:$6$secret:20000:0:99999:7:::\n";
    WriteBytes0644OrThrow(victim, secret);
    ASSERT_EQ(chown(victim.c_str(), c.victim, c.victim), 0);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(share.c_str(), 01777), 0);
    ASSERT_EQ(chmod(share.c_str(), 01777), 0);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t attacker = SpawnAs(kNeighbour, [&] {
        LetGoOfTestOutput();
        close(ready[0]);
        if (mkfifo(fifo.c_str(), 0666) != 0 || chmod(fifo.c_str(), 0666) != 0 ||
            symlink(victim.c_str(), swap.c_str()) != 0) {
            return 1;
        }
        // The pipe's reader, so that an open for writing finds one; it keeps the same pipe
        // whatever name the pipe has.
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader < 0 || write(ready[1], "x", 1) != 1) return 2;
        close(ready[1]);
        const pid_t self = getpid();
        pid_t drain = fork();
        if (drain == 0) {
            TieToParent(self);  // gone with the attacker, even one killed before this
            char buffer[4096];
            for (;;) {
                if (read(reader, buffer, sizeof buffer) <= 0) usleep(100);
            }
        }
        for (;;) {
            syscall(SYS_renameat2, AT_FDCWD, fifo.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
        }
    });
    close(ready[1]);
    char x = 0;
    ASSERT_EQ(read(ready[0], &x, 1), 1) << "the attacker could not set up";
    close(ready[0]);

    constexpr int kRuns = 400;
    const int result = Wait(SpawnAs(c.writer, [&] {
        int code = 0;
        for (int run = 0; run < kRuns; ++run) {
            vorn::IoError error;
            auto file = vorn::os::OpenOutputFile(fifo, error);
            if (file) {
                file->Write("255.255.255.255,10.0.0.255\r\n");
                if (!file->Commit()) code |= 4;
            } else if (error.kind != IoFailure::Changed && error.kind != IoFailure::UnsafeLink &&
                       error.kind != IoFailure::ForeignFile) {
                return 100 + static_cast<int>(error.kind);
            }
        }
        return code;
    }));
    kill(attacker, SIGKILL);
    Wait(attacker);
    ASSERT_NE(result, kCannotSwitch);
    EXPECT_EQ(ReadBytesOrThrow(victim), secret) << "the victim's file was written";
    EXPECT_EQ(result, 0) << "4: a commit failed; 100 + a failure's kind: not a refusal";
}

const SwapCase kSwaps[] = {
    {"root_writing_roots_file", kRoot, kRoot},
    {"a_user_writing_their_own_private_file", kNobody, kNobody},
};

INSTANTIATE_TEST_SUITE_P(Table, SwappedName, ::testing::ValuesIn(kSwaps),
                         [](const auto& instance) { return std::string(instance.param.label); });

// ---------------------------------------------------------------------------------------
// What the clean-up of dead temporaries may take

struct LookAlike {
    const char* label;
    unsigned folderOwner;
    unsigned folderMode;
    unsigned writer;
    unsigned fileOwner;
    int links;  // names of the file
    bool fifo;  // a named pipe rather than a regular file
    bool removed;
};

void PrintTo(const LookAlike& c, std::ostream* os) {
    *os << c.label;
}

class TemporaryLookAlike : public ::testing::TestWithParam<LookAlike> {};

TEST_P(TemporaryLookAlike, IsRemovedOnlyWhenItIsTheWritersOwnDeadTemporary) {
    const LookAlike& c = GetParam();
    // Without root, the cases of one user alone run as the running user.
    const bool root = geteuid() == 0;
    if (!root && (c.folderOwner != kNobody || c.writer != kNobody || c.fileOwner != kNobody)) {
        GTEST_SKIP() << "switching users and chown need root";
    }
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string folder = scratch / "share";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string name = folder + "/ip.lst", lookAlike = folder + "/.ip.lst.vorn-000000";
    if (c.fifo) {
        ASSERT_EQ(mkfifo(lookAlike.c_str(), 0644), 0);
    } else {
        WriteBytes0644OrThrow(lookAlike, "someone's notes\n");
    }
    if (root) {
        ASSERT_EQ(lchown(lookAlike.c_str(), c.fileOwner, c.fileOwner), 0);
    }
    if (c.links > 1) {
        ASSERT_EQ(link(lookAlike.c_str(), (scratch / "second").c_str()), 0);
    }
    if (root) {
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);

    auto write = [&] { return WriteOutput(name, "new\r\n"); };
    const int result = Wait(root ? SpawnAs(c.writer, write) : Spawn(write));
    ASSERT_NE(result, kCannotSwitch);
    EXPECT_EQ(result, 0);
    struct stat st;
    EXPECT_EQ(lstat(lookAlike.c_str(), &st) != 0, c.removed);
    EXPECT_EQ(ReadBytesOrThrow(name), "new\r\n");
}

const LookAlike kLookAlikes[] = {
    {"another_users_file_in_a_sticky_folder_written_by_root", kRoot, 01777, kRoot, kNeighbour, 1,
     false, false},
    {"another_users_file_in_an_open_folder_written_by_a_user", kNobody, 0777, kNobody, kNeighbour,
     1, false, false},
    {"own_file_with_a_second_name", kNobody, 0755, kNobody, kNobody, 2, false, false},
    {"own_named_pipe", kNobody, 0755, kNobody, kNobody, 1, true, false},
    {"own_dead_temporary", kNobody, 0755, kNobody, kNobody, 1, false, true},
    {"roots_dead_temporary_written_by_root", kRoot, 01777, kRoot, kRoot, 1, false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, TemporaryLookAlike, ::testing::ValuesIn(kLookAlikes),
                         [](const auto& instance) { return std::string(instance.param.label); });

// Another user who takes every fixed temporary name of a file in a shared folder keeps
// no one from writing it: the writer goes on to a random name, and their files stay.
TEST(TemporaryLookAlike, EveryFixedNameTakenBySomeoneElseLeavesTheWriteToARandomName) {
    if (geteuid() != 0) GTEST_SKIP() << "switching users and chown need root";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string folder = scratch / "share";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const std::string name = folder + "/ip.lst";
    WriteBytes0644OrThrow(name, "old\r\n");
    ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    std::vector<std::string> planted;
    for (int slot = 0; slot < 16; ++slot) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06d", slot);
        planted.push_back(folder + "/.ip.lst.vorn-" + suffix);
        WriteBytes0644OrThrow(planted.back(), "someone's\n");
        ASSERT_EQ(lchown(planted.back().c_str(), kNeighbour, kNeighbour), 0);
    }
    const int result = Wait(SpawnAs(kNobody, [&] { return WriteOutput(name, "new\r\n"); }));
    ASSERT_NE(result, kCannotSwitch);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytesOrThrow(name), "new\r\n");
    for (const auto& p : planted) EXPECT_EQ(ReadBytesOrThrow(p), "someone's\n") << p;
    EXPECT_EQ(Temporaries(folder).size(), planted.size());
}

}  // namespace
