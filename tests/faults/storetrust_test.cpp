// Settings that someone else could have put in the user's way: a link to another user's
// folder planted where the store's folder would be, a config folder that another user owns
// or that everyone may write, the user's own store or folders left writable by others.
// Every one is refused: the command-line tool and the generation run say which file,
// folder or link is at fault, nothing that was planted is used, and nothing is created.
// The other user is the unprivileged one (uid 65534), acting in a process of its own.
// The walk judges links by the rule for shared folders itself, whatever the system's
// fs.protected_symlinks says.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "faultsupport.h"
#include "generate/generation.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;

constexpr const char* kForeign = "」は他のユーザーのものです";
constexpr const char* kOpen = "」は他のユーザーも書き込めます";
constexpr const char* kPlantedLink =
    "」は誰でも書き込める共有フォルダに他のユーザーが置いたシンボリックリンクのため、たどりません";

// A store that would have a run read the attacker's list and write the user's own file,
// and show those names.
std::string PlantedStore(const std::string& root) {
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"
           "\"ReadFile\"=dword:00000001\r\n\"FileName_Read\"=\"" +
           root + "/planted.txt\"\r\n\"WriteFile_Win32\"=dword:00000001\r\n\"FileName_Win32\"=\"" +
           root +
           "/victim/.profile\"\r\n\"WriteFile_Win16\"=dword:00000000\r\n"
           "\"FileName_Win16\"=\"ipmsg16.reg\"\r\n\"WriteFile_Mac\"=dword:00000000\r\n"
           "\"FileName_Mac\"=\"ip.bcast\"\r\n\"WriteFile_Etc\"=dword:00000000\r\n"
           "\"FileName_Etc\"=\"ip.lst\"\r\n\r\n";
}

// A new folder of mode `mode`, whatever the umask.
void Folder(const std::string& path, unsigned mode) {
    if (mkdir(path.c_str(), 0700) != 0 || chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot make " + path);
    }
}

// What the other user does, done as that user in a process of its own; throws when any
// of it failed.
void AsOther(const std::function<void()>& body) {
    const int status = RunAsNobody([&] {
        body();
        return 0;
    });
    if (status != 0)
        throw std::runtime_error("the other user's part failed: " + std::to_string(status));
}

// The running user's own store, with the modes given.
void OwnStore(const std::string& root, unsigned config, unsigned mirtland, unsigned file) {
    Folder(root + "/config", config);
    Folder(root + "/config/Mirtland", mirtland);
    WriteBytes0644OrThrow(root + "/config/Mirtland/Vorn.reg", PlantedStore(root));
    if (chmod((root + "/config/Mirtland/Vorn.reg").c_str(), file) != 0) {
        throw std::runtime_error("cannot chmod the store");
    }
}

struct TrustCase {
    const char* label;
    // Sets the case up below `root`: the config folder is root + "/" + config.
    void (*make)(const std::string& root);
    const char* config;
    const char* subject;  // below `root`: the file, folder or link that is named
    const char* words;    // what is said of it
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.label;
}

const TrustCase kCases[] = {
    // The config folder is a sticky folder that everyone may write, where the other user
    // has put a link named Mirtland to a folder of their own with a store in it.
    {"link_to_another_users_folder_in_a_shared_config",
     [](const std::string& root) {
         Folder(root + "/shared", 01777);
         AsOther([&] {
             Folder(root + "/shared/.theirs", 0755);
             WriteBytes0644OrThrow(root + "/shared/.theirs/Vorn.reg", PlantedStore(root));
             if (symlink(".theirs", (root + "/shared/Mirtland").c_str()) != 0) throw 1;
         });
     },
     "shared", "shared/Mirtland", kPlantedLink},
    // The same without a link: the other user's own Mirtland folder there.
    {"another_users_folder_in_a_shared_config",
     [](const std::string& root) {
         Folder(root + "/shared", 01777);
         AsOther([&] {
             Folder(root + "/shared/Mirtland", 0755);
             WriteBytes0644OrThrow(root + "/shared/Mirtland/Vorn.reg", PlantedStore(root));
         });
     },
     "shared", "shared/Mirtland", kForeign},
    // A sticky config folder that the other user owns, whose links pass the rule for
    // shared folders: the link is followed, and the folder it leads to is theirs.
    {"link_of_the_owner_of_a_shared_config",
     [](const std::string& root) {
         Folder(root + "/theirs", 01777);
         if (chown((root + "/theirs").c_str(), kNobody, kNobody) != 0) throw 1;
         AsOther([&] {
             Folder(root + "/theirs/.store", 0755);
             WriteBytes0644OrThrow(root + "/theirs/.store/Vorn.reg", PlantedStore(root));
             if (symlink((root + "/theirs/.store").c_str(), (root + "/theirs/Mirtland").c_str()))
                 throw 1;
         });
     },
     "theirs", "theirs/Mirtland", kForeign},
    // The user's own config folder that others may write, with a link there to a private
    // folder holding a store: anyone could swap the link.
    {"link_in_an_open_config",
     [](const std::string& root) {
         Folder(root + "/config", 0777);
         Folder(root + "/elsewhere", 0700);
         WriteBytes0644OrThrow(root + "/elsewhere/Vorn.reg", PlantedStore(root));
         if (symlink((root + "/elsewhere").c_str(), (root + "/config/Mirtland").c_str()) != 0)
             throw 1;
     },
     "config", "config", kOpen},
    // A config folder of the other user's that everyone may write, without a store yet:
    // the first run makes no folder there, which its owner could later swap for theirs.
    {"another_users_open_config_without_a_store",
     [](const std::string& root) {
         Folder(root + "/theirs", 0777);
         if (chown((root + "/theirs").c_str(), kNobody, kNobody) != 0) throw 1;
     },
     "theirs", "theirs", kForeign},
    // A sticky shared config folder without a store yet.
    {"shared_config_without_a_store",
     [](const std::string& root) { Folder(root + "/shared", 01777); }, "shared", "shared", kOpen},
    // The user's own store, with something writable by others on the way.
    {"own_config_writable_by_others",
     [](const std::string& root) { OwnStore(root, 0757, 0700, 0600); }, "config", "config", kOpen},
    {"own_folder_writable_by_the_group",
     [](const std::string& root) { OwnStore(root, 0700, 0770, 0600); }, "config", "config/Mirtland",
     kOpen},
    {"own_store_writable_by_others",
     [](const std::string& root) { OwnStore(root, 0700, 0700, 0606); }, "config",
     "config/Mirtland/Vorn.reg", kOpen},
    {"own_store_writable_by_the_group",
     [](const std::string& root) { OwnStore(root, 0700, 0700, 0660); }, "config",
     "config/Mirtland/Vorn.reg", kOpen},
};

// Everything below `path`, with each file's bytes, to compare before and after.
std::string Tree(const std::string& path) {
    std::string all;
    for (const std::string& name : ListDir(path)) {
        const std::string inner = path + "/" + name;
        struct stat st;
        if (lstat(inner.c_str(), &st) != 0) continue;
        all += inner + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + "\n";
        if (S_ISDIR(st.st_mode)) {
            all += Tree(inner);
        } else if (S_ISREG(st.st_mode)) {
            all += ReadBytesOrThrow(inner) + "\n";
        }
    }
    return all;
}

class UntrustedStore : public ::testing::TestWithParam<TrustCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the other user's part needs root (setuid, chown)";
        // The other user must reach the folders.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        Folder(root + "/victim", 0700);
        WriteBytes0644OrThrow(root + "/planted.txt", "10.9.9.255\r\n");
        WriteBytes0644OrThrow(root + "/list.txt", "10.0.0.255\r\n");
        GetParam().make(root);
        config = root + "/" + GetParam().config;
        store = config + "/Mirtland/Vorn.reg";
    }

    int Vorngen(const std::vector<std::string>& args, std::string& output) {
        std::vector<std::string> argv = {VORNGEN_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {"XDG_CONFIG_HOME=" + config}, output);
    }

    ScratchDir scratch;
    std::string root = scratch.path();
    std::string config;
    std::string store;
};

TEST_P(UntrustedStore, IsRefusedByNameAndNothingPlantedIsUsed) {
    const TrustCase& c = GetParam();
    const std::string why = "「" + root + "/" + c.subject + c.words;
    const std::string named = "vorngen: " + store + ": " + why + "\n";
    const std::string unreadable = "vorngen: " + std::string(vorn::kMsgRegistryUnreadable) + "\n";
    const std::string before = Tree(root);

    std::string output;
    EXPECT_EQ(Vorngen({"--show"}, output), 2);
    EXPECT_EQ(output, unreadable + named);
    // A run that takes its list from the settings.
    EXPECT_EQ(Vorngen({}, output), 2);
    EXPECT_EQ(output, unreadable + named);
    // A run given its list: the run's own message, with the reason on its second line.
    EXPECT_EQ(Vorngen({root + "/list.txt"}, output), 2);
    EXPECT_EQ(output, std::string(vorn::kMsgRegistryUnreadable) + "\n" + why + "\n" + named);
    // No first run's defaults stand in for a store that cannot be trusted.
    EXPECT_EQ(Vorngen({"--check"}, output), 2);
    EXPECT_EQ(output, unreadable + named);
    EXPECT_EQ(Vorngen({"--set", "FileName_Mac=mine.bcast"}, output), 2);
    EXPECT_EQ(output, "vorngen: " + std::string(vorn::kMsgCannotWriteRegistry) + "\n" + named);

    // The windows: start-up silent, the run's box with the reason below its sentence.
    {
        vorn::FileHive hive(store);
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages startup;
        EXPECT_FALSE(vorn::PerformStartupStep(startup).has_value());
        EXPECT_TRUE(startup.shown.empty());
        RecordingMessages run;
        EXPECT_FALSE(vorn::RunGeneration(Lines({"10.0.0.255"}), run).keyOpened);
        EXPECT_EQ(run.shown,
                  std::vector<std::string>{std::string(vorn::kMsgRegistryUnreadable) + "\n" + why});
        RecordingMessages save;
        EXPECT_EQ(vorn::SaveAllSettings(vorn::DefaultSettings(), save),
                  vorn::SaveResult::KeyNotOpened);
        EXPECT_EQ(hive.failure().subject, root + "/" + c.subject);
    }

    EXPECT_TRUE(ListDir(root + "/victim").empty());
    EXPECT_EQ(Tree(root), before);
}

INSTANTIATE_TEST_SUITE_P(Table, UntrustedStore, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Root's store, as root keeps it (writable by root alone), is trusted by root and by every
// other user, as OpenSSH trusts root's files on a user's way.
TEST(RootsStore, IsReadByRootAndByAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "a store of root's read by another user needs root";
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string config = scratch / "config";
    Folder(config, 0755);
    Folder(config + "/Mirtland", 0755);
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n";
    std::string expected;
    for (const vorn::SettingDef& def : vorn::kSettings) {
        const bool isSwitch = def.kind == vorn::SettingKind::Switch;
        const std::string value = isSwitch ? "1" : std::string("root-") + def.name;
        text += "\"" + std::string(def.name) +
                "\"=" + (isSwitch ? "dword:00000001" : "\"" + value + "\"") + "\r\n";
        expected += std::string(def.name) + "=" + value + "\n";
    }
    WriteBytes0644OrThrow(config + "/Mirtland/Vorn.reg", text + "\r\n");
    ProgramCopy vorngen(VORNGEN_PATH);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config};

    std::string output;
    EXPECT_EQ(RunProgram({vorngen.path(), "--show"}, env, output), 0) << output;
    EXPECT_EQ(output, expected);
    // The other user, who may read it but not change it.
    const int status = RunAsNobody([&] {
        std::string said;
        return RunProgram({vorngen.path(), "--show"}, env, said) == 0 && said == expected ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
