// vorngen as a process: exit codes, showing and setting values, generation runs, a store
// it cannot use, and two copies changing one store at once.

#ifdef _WIN32
#include <gtest/gtest.h>

// These tests start vorngen as a POSIX process, and point it at a store file through
// XDG_CONFIG_HOME. On Windows its settings are the registry's: tests/windows runs
// vorngen.exe against the registry of a Wine prefix instead.
TEST(Vorngen, ProcessTests) {
    GTEST_SKIP() << "POSIX processes and the store file; see tests/windows";
}
#else

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "registry/regfile.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using vorntest::Golden;
using vorntest::ReadBytes;
using vorntest::RenamesOnto;
using vorntest::SameBytes;
using vorntest::ScratchDir;
using vorntest::WriteBytes;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs vorngen with `args` in the folder `cwd`, with its configuration folder at
// `configHome`, and `input` as its standard input; its standard output goes to the file
// `outPath` when one is given (`out` then stays empty). `fileSizeLimit` other than -1 is
// its RLIMIT_FSIZE, as `ulimit -f` sets it.
Outcome RunVorngen(const std::vector<std::string>& args, const std::string& configHome,
                   const std::string& cwd, const std::string& input = "",
                   const char* outPath = nullptr, long long fileSizeLimit = -1) {
    vorntest::ProcessRun run;
    run.argv = {VORNGEN_PATH};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = {"XDG_CONFIG_HOME=" + configHome};
    run.cwd = cwd;
    run.input = input;
    if (outPath) run.outPath = outPath;
    run.fileSizeLimit = fileSizeLimit;
    const vorntest::ProcessOutcome ran = vorntest::RunProcess(run);
    if (!ran.started) ADD_FAILURE() << "cannot start " << VORNGEN_PATH;
    return Outcome{ran.exitCode, ran.out, ran.err};
}

// Runs vorngen as RunVorngen does, with its standard output on a pipe that nobody reads any
// more, as in `vorngen ... | head -1` once head has gone, and SIGPIPE as a shell leaves it
// to its commands (not ignored, not blocked). Its standard input and standard error are
// files in `scratch`.
Outcome RunVorngenToClosedPipe(const std::vector<std::string>& args, const std::string& configHome,
                               const std::string& cwd, const std::string& scratch,
                               const std::string& input) {
    Outcome outcome;
    const std::string inPath = scratch + "/closed-pipe.in", errPath = scratch + "/closed-pipe.err";
    WriteBytes(inPath, input);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
    close(pipeFds[0]);  // no reader, before the program starts
    const int in = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    vorntest::ProgramStart start;
    start.argv = {VORNGEN_PATH};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    start.env = {"XDG_CONFIG_HOME=" + configHome};
    start.cwd = cwd;
    start.in = in;
    start.out = pipeFds[1];
    start.err = err;
    start.defaultSignals = {SIGPIPE};
    const pid_t pid = in < 0 || err < 0 ? -1 : vorntest::StartProgram(start);
    for (int fd : {in, err, pipeFds[1]}) {
        if (fd >= 0) close(fd);
    }
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << VORNGEN_PATH;
        return outcome;
    }
    outcome.exitCode = vorntest::Wait(pid);
    outcome.err = ReadBytes(errPath).value_or("");
    return outcome;
}

class Vorngen : public ::testing::Test {
protected:
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
        return RunVorngen(args, config(), work(), input);
    }
    // With standard output on a device that takes nothing: every write fails, as on a full
    // disk.
    Outcome RunToFullDevice(const std::vector<std::string>& args, const std::string& input = "") {
        return RunVorngen(args, config(), work(), input, "/dev/full");
    }
    Outcome RunToClosedPipe(const std::vector<std::string>& args, const std::string& input = "") {
        return RunVorngenToClosedPipe(args, config(), work(), dir.path(), input);
    }
    std::string config() const { return dir / "config"; }
    std::string work() const { return dir / "work"; }
    std::string store() const { return dir / "config/Mirtland/Vorn.reg"; }
    std::string InWork(const std::string& name) const { return work() + "/" + name; }

    void SetUp() override { std::filesystem::create_directories(work()); }

    void EnableAll() {
        Outcome o = Run(
            {"--set", "WriteFile_Win16=1", "--set", "WriteFile_Mac=1", "--set", "WriteFile_Etc=1"});
        ASSERT_EQ(o.exitCode, 0) << o.err;
    }

    ScratchDir dir;
};

// What --show prints for the first run's values, from the store's table.
std::string DefaultsShown() {
    std::string shown;
    for (const vorn::SettingDef& def : vorn::kSettings) {
        shown += std::string(def.name) + '=' +
                 (def.kind == vorn::SettingKind::Switch ? (def.defaultOn ? "1" : "0")
                                                        : def.defaultName) +
                 '\n';
    }
    return shown;
}

TEST_F(Vorngen, HelpAndVersion) {
    Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--set NAME=VALUE"), std::string::npos);
    EXPECT_NE(help.out.find("--check [LIST]"), std::string::npos);
    EXPECT_NE(help.out.find("--import FILE"), std::string::npos);
    EXPECT_NE(help.out.find("vorngen --strict --quiet --if-changed iplist.txt"), std::string::npos);
    Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "vorngen " VORN_VERSION "\n");
    EXPECT_FALSE(vorntest::PathExists(config()));  // neither touches the store
}

TEST_F(Vorngen, ShortHelpAndCheckWithEqualsAreAccepted) {
    Outcome help = Run({"--help"});
    Outcome shortHelp = Run({"-h"});
    EXPECT_EQ(shortHelp.exitCode, 0) << shortHelp.err;
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);

    WriteBytes(InWork("iplist.txt"), "192.168.1.255\r\n192.168.l.255\r\n");
    Outcome spaced = Run({"--check", "iplist.txt"});
    Outcome joined = Run({"--check=iplist.txt"});
    EXPECT_EQ(spaced.exitCode, 1);
    EXPECT_EQ(joined.exitCode, 1) << joined.err;
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_FALSE(vorntest::PathExists(InWork("ipmsg32.reg")));
}

// The help names every form of an option that the program takes, and each works as named.
TEST_F(Vorngen, HelpNamesTheJoinedFormsAndTheEndOfOptions) {
    const std::string help = Run({"--help"}).out;
    for (const char* form : {"--check=LIST", "--import=FILE", "--set=NAME=VALUE", "\n  --  "}) {
        EXPECT_NE(help.find(form), std::string::npos) << form;
    }
    // After "--", a name that starts with "-" is the list; before it, an unknown option.
    WriteBytes(InWork("-list.txt"), "192.168.1.255\r\n10.0.0.255\r\n");
    Outcome option = Run({"-list.txt"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_NE(option.err.find("vorngen: unknown option -list.txt"), std::string::npos)
        << option.err;
    EXPECT_FALSE(vorntest::PathExists(InWork("ipmsg32.reg")));
    Outcome list = Run({"--", "-list.txt"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("example.win32.reg"));
    Outcome check = Run({"--check", "--", "-list.txt"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
}

// A report that cannot reach standard output is an error, as in the GNU tools: the user
// would otherwise take an empty or cut output for the whole.
TEST_F(Vorngen, FailedWriteOfStandardOutputExitsTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    for (const Case& c : std::vector<Case>{{{"--help"}, ""},
                                           {{"-h"}, ""},
                                           {{"--version"}, ""},
                                           {{"--show"}, ""},
                                           {{"--check", "-"}, "192.168.l.255\n"},
                                           {{"--import", "-"}, "255.255.255.255,10.0.0.255\r\n"},
                                           {{"-"}, "192.168.1.255\n"}}) {
        SCOPED_TRACE(c.args.front());
        Outcome o = RunToFullDevice(c.args, c.input);
        EXPECT_EQ(o.exitCode, 2) << o.err;
        EXPECT_NE(o.err.find("vorngen: cannot write to standard output"), std::string::npos)
            << o.err;
    }
}

// A standard output whose reader has gone is a failed write like any other, in every mode:
// reported, with exit status 2, and no signal ends the program. A run still writes every
// file; a mode that prints nothing is not affected.
TEST_F(Vorngen, ClosedPipeOnStandardOutputExitsTwoInEveryMode) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
    };
    std::string bigImport = "255.255.255.255";
    for (int i = 0; i < 20000; ++i) bigImport += ",10.0." + std::to_string(i % 250) + ".255";
    for (const Case& c : std::vector<Case>{{{"--help"}, "", 2},
                                           {{"-h"}, "", 2},
                                           {{"--version"}, "", 2},
                                           {{"--show"}, "", 2},
                                           {{"--check", "-"}, "192.168.l.255\n", 2},
                                           {{"--import", "-"}, "255.255.255.255,10.0.0.255\r\n", 2},
                                           {{"--import", "-"}, bigImport, 2},
                                           {{"-"}, "192.168.1.255\r\n10.0.0.255\r\n", 2},
                                           {{"--set", "FileName_Etc=e.lst"}, "", 0}}) {
        SCOPED_TRACE(c.args.front() + (c.input.size() > 1000 ? " (large)" : ""));
        Outcome o = RunToClosedPipe(c.args, c.input);
        EXPECT_EQ(o.exitCode, c.exitCode)
            << (o.exitCode == 128 + SIGPIPE ? "ended by SIGPIPE\n" : "") << o.err;
        if (c.exitCode == 2) {
            EXPECT_NE(o.err.find("vorngen: cannot write to standard output: " +
                                 std::string(std::strerror(EPIPE)) + "\n"),
                      std::string::npos)
                << o.err;
        } else {
            EXPECT_EQ(o.err, "");
        }
    }
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("example.win32.reg"));
}

TEST_F(Vorngen, FirstRunSetsUpTheStoreAndShowsTheDefaults) {
    Outcome o = Run({"--show"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, DefaultsShown());
    EXPECT_EQ(o.err, "");
    auto bytes = ReadBytes(store());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(SameBytes(Golden("defaults.store.reg"), *bytes));
}

TEST_F(Vorngen, SetStoresValuesThatShowThenShows) {
    Outcome set = Run({"--set", "WriteFile_Mac=1", "--set", "FileName_Mac=my mac.bin",
                       "--set=FileName_Win32=", "--set", "FileName_Etc=a=b\\c \"d\""});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "");
    Outcome show = Run({"--show"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.out,
              "ReadFile=0\nFileName_Read=iplist.txt\nWriteFile_Win32=1\nFileName_Win32=\n"
              "WriteFile_Win16=0\nFileName_Win16=ipmsg16.reg\nWriteFile_Mac=1\n"
              "FileName_Mac=my mac.bin\nWriteFile_Etc=0\nFileName_Etc=a=b\\c \"d\"\n");
    // Stored with the dialog's types: switches as dword, names as strings.
    vorn::RegFile parsed;
    ASSERT_TRUE(vorn::ParseRegFile(*ReadBytes(store()), parsed));
    const vorn::RegFileKey* key = parsed.FindKey("Software\\Mirtland\\Vorn");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key->Find("WriteFile_Mac"), vorn::RegValue::Dword(1));
    EXPECT_EQ(*key->Find("FileName_Win32"), vorn::RegValue::String(""));
    EXPECT_EQ(key->values.size(), 10u);
}

#ifdef __linux__
// One --set command stores all of its values in one replace of the store file, so that no
// reader ever sees some of them without the others; --show replaces nothing.
TEST_F(Vorngen, SetStoresAllItsValuesInOneReplace) {
    ASSERT_EQ(Run({"--show"}).exitCode, 0);  // the first run's store
    const std::string folder = dir / "config/Mirtland";
    Outcome set;
    EXPECT_EQ(RenamesOnto(folder, "Vorn.reg",
                          [&] {
                              set = Run({"--set", "WriteFile_Mac=1", "--set",
                                         "FileName_Mac=m.bcast", "--set", "WriteFile_Etc=1",
                                         "--set", "FileName_Etc=e.lst", "--set", "ReadFile=1"});
                          }),
              1);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    Outcome show;
    EXPECT_EQ(RenamesOnto(folder, "Vorn.reg", [&] { show = Run({"--show"}); }), 0);
    EXPECT_EQ(show.out,
              "ReadFile=1\nFileName_Read=iplist.txt\nWriteFile_Win32=1\n"
              "FileName_Win32=ipmsg32.reg\nWriteFile_Win16=0\nFileName_Win16=ipmsg16.reg\n"
              "WriteFile_Mac=1\nFileName_Mac=m.bcast\nWriteFile_Etc=1\nFileName_Etc=e.lst\n");
}
#endif

// The first --set of a user without settings stores the first run's defaults and its own
// values together, in one replace of the store file: the same store as a first run's
// followed by that --set. A --set that is refused stores nothing, not even the defaults.
TEST_F(Vorngen, FirstSetStoresTheDefaultsWithItsValuesInOneReplace) {
    const std::string folder = dir / "config/Mirtland";
    std::filesystem::create_directories(folder);  // to be watched; the store is not there
    Outcome refused = Run({"--set", "FileName_Mac=x", "--set", "WriteFile_Mac=on"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(vorntest::ListDir(folder).empty());

    const std::vector<std::string> set = {"--set", "WriteFile_Mac=1",
                                          "--set", "FileName_Mac=m.bcast",
                                          "--set", "FileName_Read=l.txt"};
    Outcome first;
    EXPECT_EQ(RenamesOnto(folder, "Vorn.reg", [&] { first = Run(set); }), 1);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out + first.err, "");
    EXPECT_EQ(vorntest::ListDir(folder), std::vector<std::string>{"Vorn.reg"});

    ScratchDir other;
    ASSERT_EQ(RunVorngen({"--show"}, other / "config", work()).exitCode, 0);
    ASSERT_EQ(RunVorngen(set, other / "config", work()).exitCode, 0);
    const auto expected = ReadBytes(other / "config/Mirtland/Vorn.reg");
    ASSERT_TRUE(expected);
    auto stored = ReadBytes(store());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(SameBytes(*expected, *stored));
    EXPECT_EQ(Run({"--show"}).out,
              "ReadFile=0\nFileName_Read=l.txt\nWriteFile_Win32=1\nFileName_Win32=ipmsg32.reg\n"
              "WriteFile_Win16=0\nFileName_Win16=ipmsg16.reg\nWriteFile_Mac=1\n"
              "FileName_Mac=m.bcast\nWriteFile_Etc=0\nFileName_Etc=ip.lst\n");
}

// --show prints a name's control characters escaped (C0, DEL, C1 and the bidirectional
// formatting characters), so that every line it prints is one value as it stands; every
// other byte, a backslash included, is the name's own.
TEST_F(Vorngen, ShowEscapesControlBytesOnly) {
    const struct {
        std::string stored;
        std::string shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"x\nReadFile=1", "x\\x0AReadFile=1"},
        {"a\r\nb", "a\\x0D\\x0Ab"},
        {"tab\there", "tab\\x09here"},
        {"\x01\x1f\x7f\x1b[31m", "\\x01\\x1F\\x7F\\x1B[31m"},
        {"C:\\ipmsg\\ip.reg", "C:\\ipmsg\\ip.reg"},
        {"\x95\x5c.lst", "\x95\x5c.lst"},  // a double-byte character whose second byte is '\\'
        {"東京ﾘｽﾄ.txt \x80\xff", "東京ﾘｽﾄ.txt \x80\xff"},
        {"a=b \"c\"", "a=b \"c\""},
        {"", ""},
        // C1 controls and the bidirectional formatting characters, which a terminal acts on.
        {"a\xC2\x85"
         "b\xC2\x9B"
         "31m",
         "a\\xC2\\x85b\\xC2\\x9B31m"},
        {"\xE2\x80\xAEgpj.exe \xE2\x81\xA6x\xE2\x81\xA9",
         "\\xE2\\x80\\xAEgpj.exe \\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Outcome set = Run({"--set", "FileName_Mac=" + c.stored});
        ASSERT_EQ(set.exitCode, 0) << set.err;
        Outcome show = Run({"--show"});
        EXPECT_EQ(show.exitCode, 0) << show.err;
        EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), 10) << show.out;
        EXPECT_NE(show.out.find("\nFileName_Mac=" + c.shown + "\nWriteFile_Etc=0\n"),
                  std::string::npos)
            << show.out;
    }
}

struct UsageCase {
    const char* label;
    std::vector<std::string> args;
};

// Names the case in test reports.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.label;
}

class VorngenUsage : public Vorngen, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(VorngenUsage, IsRefusedWithExitTwoAndChangesNothing) {
    ASSERT_EQ(Run({"--show"}).exitCode, 0);
    const auto before = ReadBytes(store());
    Outcome o = Run(GetParam().args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err.rfind("vorngen: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("Usage:"), std::string::npos) << o.err;
    EXPECT_EQ(ReadBytes(store()), before);
    EXPECT_TRUE(vorntest::ListDir(work()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, VorngenUsage,
    ::testing::Values(UsageCase{"unknown_option", {"--bogus"}},
                      UsageCase{"set_without_assignment", {"--set"}},
                      UsageCase{"set_without_equals", {"--set", "ReadFile"}},
                      UsageCase{"unknown_name", {"--set", "FileName_Java=x"}},
                      UsageCase{"name_in_other_case", {"--set", "readfile=1"}},
                      UsageCase{"switch_two", {"--set", "WriteFile_Mac=2"}},
                      UsageCase{"switch_word", {"--set", "WriteFile_Mac=yes"}},
                      UsageCase{"switch_empty", {"--set", "WriteFile_Mac="}},
                      // A bad assignment stores none of the good ones before it.
                      UsageCase{"good_then_bad",
                                {"--set", "FileName_Mac=x", "--set", "WriteFile_Mac=on"}},
                      UsageCase{"two_lists", {"a.txt", "b.txt"}},
                      UsageCase{"show_and_set", {"--show", "--set", "ReadFile=1"}},
                      UsageCase{"show_and_list", {"--show", "list.txt"}},
                      UsageCase{"set_and_list", {"--set", "ReadFile=1", "list.txt"}},
                      UsageCase{"check_two_lists", {"--check", "a.txt", "b.txt"}},
                      UsageCase{"check_and_show", {"--check", "--show"}},
                      UsageCase{"check_joined_and_list", {"--check=a.txt", "b.txt"}},
                      UsageCase{"import_without_file", {"--import"}},
                      UsageCase{"import_two_files", {"--import", "a.reg", "--import", "b.reg"}},
                      UsageCase{"import_and_list", {"--import", "a.reg", "list.txt"}},
                      UsageCase{"import_and_check", {"--import", "a.reg", "--check"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

// ---------------------------------------------------------------------------------------
// Generation runs.

TEST_F(Vorngen, WritesTheEnabledTargetsFromAListFile) {
    EnableAll();
    Outcome o = Run({vorntest::GoldenPath("edge.list.txt")});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("edge.win32.reg"));
    EXPECT_EQ(ReadBytes(InWork("ipmsg16.reg")), Golden("edge.win16.reg"));
    EXPECT_EQ(ReadBytes(InWork("ip.bcast")), Golden("edge.mac.bcast"));
    EXPECT_EQ(ReadBytes(InWork("ip.lst")), Golden("edge.etc.lst"));
    EXPECT_EQ(o.out,
              "Win32 written  ipmsg32.reg (13 addresses, 973 bytes)\n"
              "Win16 written  ipmsg16.reg (13 addresses, 777 bytes)\n"
              "Mac   written  ip.bcast (14 addresses, 59 bytes)\n"
              "Etc   written  ip.lst (14 addresses, 171 bytes)\n"
              "設定ファイルを出力しました\n");
}

TEST_F(Vorngen, ReadsTheListFromStandardInput) {
    Outcome o = Run({"-"}, "192.168.1.255\r10.0.0.255\n");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("example.win32.reg"));
    EXPECT_NE(o.out.find("Win16 skipped  (disabled)"), std::string::npos) << o.out;
    EXPECT_EQ(vorntest::ListDir(work()), std::vector<std::string>{"ipmsg32.reg"});
}

TEST_F(Vorngen, WithoutAListUsesFileNameRead) {
    WriteBytes(InWork("iplist.txt"), "192.168.1.255\n10.0.0.255\n");
    Outcome o = Run({});  // first run, then the default list name, relative to the folder
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("example.win32.reg"));

    ASSERT_EQ(Run({"--set", "FileName_Read=" + vorntest::GoldenPath("edge.list.txt")}).exitCode, 0);
    o = Run({});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("edge.win32.reg"));
}

TEST_F(Vorngen, UnreadableListExitsTwoAndWritesNothing) {
    Outcome o = Run({"missing.txt"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err,
              "vorngen: ﾌｧｲﾙ missing.txt は開けません\n"
              "vorngen: ファイルまたはフォルダが見つかりません (No such file or directory)\n");
    EXPECT_TRUE(vorntest::ListDir(work()).empty());

    ASSERT_EQ(Run({"--set", "FileName_Read="}).exitCode, 0);
    o = Run({});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "vorngen: ﾌｧｲﾙ  は開けません\nvorngen: ファイル名が設定されていません\n");
}

TEST_F(Vorngen, FailedTargetExitsOneAndTheOthersAreWritten) {
    EnableAll();
    std::filesystem::create_directory(InWork("folder"));
    WriteBytes(InWork("ip.bcast"), "old");
    chmod(InWork("ip.bcast").c_str(), 0444);
    ASSERT_EQ(Run({"--set", "FileName_Win16=folder"}).exitCode, 0);
    Outcome o = Run({"-"}, "192.168.1.255\n10.0.0.255\n");
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), Golden("example.win32.reg"));
    EXPECT_EQ(ReadBytes(InWork("ip.lst")), Golden("example.etc.lst"));
    EXPECT_EQ(ReadBytes(InWork("ip.bcast")), "old");
    EXPECT_NE(o.out.find("Win16 FAILED   folder: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Mac   FAILED   ip.bcast: "), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("設定ファイルを出力しました"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("次の設定ファイルを出力できませんでした"), std::string::npos) << o.out;
}

// ---------------------------------------------------------------------------------------
// What a run says of its list, and the options of a nightly job.

const std::string kTypo = "192.168.1.255\n192.168.1.2555\n10.0.0.255\n";

// A list with findings is written as always, with the same status; standard error says
// which lines the check names, so that a cron job's mail shows them.
TEST_F(Vorngen, ARunNamesTheListsFindingsAndWritesAsAlways) {
    Outcome o = Run({"-"}, kTypo);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(vorntest::PathExists(InWork("ipmsg32.reg")));
    EXPECT_EQ(o.err,
              "vorngen: (standard input): the list check finds 1 line: 2\n"
              "vorngen: (standard input):2: \"192.168.1.2555\": the fourth number, 2555, is above "
              "255\n");
    // A clean list: not a word on standard error.
    o = Run({"-"}, "192.168.1.255\n");
    EXPECT_EQ(o.err, "");
}

// --strict: a finding writes nothing, with a status of its own; a clean list is written.
TEST_F(Vorngen, StrictWritesNothingFromAListWithFindings) {
    EnableAll();
    Outcome o = Run({"--strict", "-"}, kTypo);
    EXPECT_EQ(o.exitCode, 3) << o.out << o.err;
    EXPECT_TRUE(vorntest::ListDir(work()).empty());
    EXPECT_NE(o.err.find(":2: \"192.168.1.2555\""), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("no file written"), std::string::npos) << o.err;
    o = Run({"--strict", "-"}, "192.168.1.255\n");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(vorntest::ListDir(work()).size(), 4u);
}

// --quiet: nothing on success; a failure's line and the findings otherwise.
TEST_F(Vorngen, QuietSaysOnlyWhatIsWrong) {
    Outcome o = Run({"--quiet", "-"}, "192.168.1.255\n");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_TRUE(vorntest::PathExists(InWork("ipmsg32.reg")));
    ASSERT_EQ(Run({"--set", "FileName_Win32=no/such/folder/ipmsg32.reg"}).exitCode, 0);
    o = Run({"--quiet", "-"}, kTypo);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out.rfind("Win32 FAILED   no/such/folder/ipmsg32.reg: ", 0), 0u) << o.out;
    EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line: " << o.out;
    EXPECT_NE(o.err.find("the list check finds 1 line: 2"), std::string::npos) << o.err;
}

// --if-changed: a file that holds the new bytes already is not touched at all, and the
// report says so; one that differs is written.
TEST_F(Vorngen, IfChangedLeavesFilesThatHoldTheNewBytes) {
    EnableAll();
    const std::string list = "192.168.1.255\n10.0.0.255\n";
    ASSERT_EQ(Run({"-"}, list).exitCode, 0);
    WriteBytes(InWork("ip.lst"), "an old comma list\r\n");
    struct stat before[2];
    ASSERT_EQ(stat(InWork("ipmsg32.reg").c_str(), &before[0]), 0);
    ASSERT_EQ(stat(InWork("ip.lst").c_str(), &before[1]), 0);
    Outcome o = Run({"--if-changed", "-"}, list);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const std::string win32 = Golden("example.win32.reg");
    EXPECT_NE(o.out.find("Win32 unchanged ipmsg32.reg (2 addresses, " +
                         std::to_string(win32.size()) + " bytes)\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Etc   written  ip.lst (3 addresses, "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("設定ファイルを出力しました"), std::string::npos) << o.out;
    struct stat after[2];
    ASSERT_EQ(stat(InWork("ipmsg32.reg").c_str(), &after[0]), 0);
    ASSERT_EQ(stat(InWork("ip.lst").c_str(), &after[1]), 0);
    EXPECT_EQ(after[0].st_ino, before[0].st_ino);
    EXPECT_EQ(after[0].st_mtim.tv_nsec, before[0].st_mtim.tv_nsec);
    EXPECT_EQ(after[0].st_mtim.tv_sec, before[0].st_mtim.tv_sec);
    EXPECT_EQ(after[0].st_ctim.tv_nsec, before[0].st_ctim.tv_nsec);
    EXPECT_EQ(after[0].st_ctim.tv_sec, before[0].st_ctim.tv_sec);
    EXPECT_NE(after[1].st_ino, before[1].st_ino) << "replaced";
    EXPECT_EQ(ReadBytes(InWork("ip.lst")), Golden("example.etc.lst"));
    // A longer old file with the same start is no match.
    WriteBytes(InWork("ipmsg32.reg"), win32 + "x");
    o = Run({"--if-changed", "-"}, list);
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), win32);
}

// A list that cannot be opened says why, on the line after the fixed sentence.
TEST_F(Vorngen, AListThatCannotBeOpenedSaysWhy) {
    ASSERT_EQ(mkdir(InWork("folder").c_str(), 0755), 0);
    const struct {
        std::string name, why;
    } cases[] = {
        {"missing.txt", "ファイルまたはフォルダが見つかりません"},
        {"folder", "フォルダの名前です"},
        {"missing/list.txt", "ファイルまたはフォルダが見つかりません"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{c.name}, {"--check", c.name}, {"--import", c.name}}) {
            Outcome o = Run(args);
            EXPECT_EQ(o.exitCode, 2) << c.name;
            EXPECT_EQ(
                o.err.rfind("vorngen: ﾌｧｲﾙ " + c.name + " は開けません\nvorngen: " + c.why, 0), 0u)
                << o.err;
        }
    }
}

TEST_F(Vorngen, RunOptionsGoWithARunOnly) {
    for (const char* option : {"--if-changed", "--quiet", "--strict"}) {
        for (const std::vector<std::string>& other : {std::vector<std::string>{"--show"},
                                                      {"--check", "-"},
                                                      {"--import", "x.reg"},
                                                      {"--set", "WriteFile_Mac=1"}}) {
            std::vector<std::string> args = other;
            args.insert(args.begin(), option);
            EXPECT_EQ(Run(args).exitCode, 2) << option << " " << other[0];
        }
    }
}

// A file-size limit (ulimit -f) that the Win32 file would pass and the smaller files would
// not: the Win32 file fails on its line, in words, and keeps its old content with nothing
// left beside it; the files after it are written, and the run exits 1.
TEST_F(Vorngen, FileSizeLimitFailsTheFileItWouldCutAndTheOthersAreWritten) {
    ASSERT_EQ(Run({"--set", "WriteFile_Mac=1", "--set", "WriteFile_Etc=1"}).exitCode, 0);
    std::string list;
    for (int i = 0; i < 2000; ++i) {
        list += "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\n";
    }
    Outcome o = Run({"-"}, list);
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    const auto win32 = ReadBytes(InWork("ipmsg32.reg")), mac = ReadBytes(InWork("ip.bcast")),
               etc = ReadBytes(InWork("ip.lst"));
    ASSERT_TRUE(win32 && mac && etc);
    const std::size_t fits = std::max(mac->size(), etc->size());
    ASSERT_GT(win32->size(), 2 * fits);
    for (const char* name : {"ipmsg32.reg", "ip.bcast", "ip.lst"}) {
        WriteBytes(InWork(name), std::string("old ") + name);
    }

    const long long limit = static_cast<long long>(fits + (win32->size() - fits) / 2);
    o = RunVorngen({"-"}, config(), work(), list, nullptr, limit);
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_EQ(
        o.out.rfind("Win32 FAILED   ipmsg32.reg: 書き込めるファイルの大きさの上限を超えました", 0),
        0u)
        << o.out;
    EXPECT_NE(o.out.find("\nMac   written  ip.bcast (2001 addresses, " +
                         std::to_string(mac->size()) + " bytes)\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("\nEtc   written  ip.lst (2001 addresses, " + std::to_string(etc->size()) +
                         " bytes)\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("次の設定ファイルを出力できませんでした"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")), "old ipmsg32.reg");
    EXPECT_EQ(ReadBytes(InWork("ip.bcast")), mac);
    EXPECT_EQ(ReadBytes(InWork("ip.lst")), etc);
    EXPECT_EQ(vorntest::ListDir(work()),
              (std::vector<std::string>{"ip.bcast", "ip.lst", "ipmsg32.reg"}));
}

// The report of a run prints each file name on its own line, whatever it holds: a name
// cannot add a line of its making, nor turn what the terminal shows around. The file is
// written under its name as it is.
TEST_F(Vorngen, RunReportPrintsEachNameOnItsLine) {
    const std::string list = "192.168.1.255\n10.0.0.255\n", golden = Golden("example.win32.reg");
    const std::string shown = "a\\x1B[1mb\\xE2\\x80\\xAEgpj.reg\\x0AEtc   written  x";
    ASSERT_EQ(
        Run({"--set", "FileName_Win32=a\x1b[1mb\xE2\x80\xAEgpj.reg\nEtc   written  x"}).exitCode,
        0);
    Outcome o = Run({"-"}, list);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "Win32 written  " + shown + " (2 addresses, " + std::to_string(golden.size()) +
                         " bytes)\nWin16 skipped  (disabled)\nMac   skipped  (disabled)\n"
                         "Etc   skipped  (disabled)\n設定ファイルを出力しました\n");
    EXPECT_EQ(ReadBytes(InWork("a\x1b[1mb\xE2\x80\xAEgpj.reg\nEtc   written  x")), golden);

    // A failed file, in its line and in the closing message that lists it. The reason names
    // the missing folder of the name.
    const std::string forged = "x\nWin32 written  /etc/passwd (1 bytes)";
    ASSERT_EQ(Run({"--set", "FileName_Win32=" + forged}).exitCode, 0);
    o = Run({"-"}, list);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    const std::string escaped = "x\\x0AWin32 written  /etc/passwd (1 bytes)";
    EXPECT_EQ(o.out.rfind("Win32 FAILED   " + escaped + ": ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("\n次の設定ファイルを出力できませんでした\nWin32: " + escaped + "\n    "),
              std::string::npos)
        << o.out;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 7) << o.out;
    EXPECT_EQ(o.out.find("\nWin32 written"), std::string::npos) << o.out;
}

// The other reports print the user's bytes so too: --check the list's name and the Win32
// file's, --import the file's name and the key names it quotes from the file, and an error
// the name of the file it is about.
TEST_F(Vorngen, EveryReportPrintsTheNamesOnItsLines) {
    WriteBytes(InWork("l\nist.txt"), "1.2.3.4\r\na\\b\r\n");
    ASSERT_EQ(Run({"--set", "FileName_Win32=w\n32.reg"}).exitCode, 0);
    Outcome o = Run({"--check", "l\nist.txt"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(
        o.out,
        "l\\x0Aist.txt:2: \"a\\\\b\": a letter 'a' in the first number\n"
        "l\\x0Aist.txt:2: \"a\\\\b\": holds '\"' or '\\', which the Win32 registry file "
        "w\\x0A32.reg carries as it is: a registry editor reads '\\' as an escape and '\"' as "
        "the end of the value, and imports other text or none\n");

    WriteBytes(InWork("b\nad.reg"),
               "REGEDIT4\r\n[HKCU\\Software\\HSTools\\IPMsg\\BroadCast\\1\x1b(B\xC2\x9B]\r\n"
               "@=\"1.2.3.4\"\r\n");
    o = Run({"--import", "b\nad.reg"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(
        o.err,
        "vorngen: b\\x0Aad.reg: line 2: the key \"BroadCast\\1\\x1B(B\\xC2\\x9B\": its number "
        "is not a whole number\n");

    o = Run({"--import", "missing\n.reg"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err,
              "vorngen: ﾌｧｲﾙ missing\\x0A.reg は開けません\n"
              "vorngen: ファイルまたはフォルダが見つかりません (No such file or directory)\n");
    o = Run({"missing\n.txt"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err,
              "vorngen: ﾌｧｲﾙ missing\\x0A.txt は開けません\n"
              "vorngen: ファイルまたはフォルダが見つかりません (No such file or directory)\n");
}

// A device and a pipe take the output as a plain open gives it to them: /dev/null swallows
// it, a pipe's reader receives it, and a pipe without a reader is reported at once
// instead of being waited for.
TEST_F(Vorngen, DevicesAndPipesAreWrittenDirectly) {
    const std::string list = "192.168.1.255\n10.0.0.255\n", golden = Golden("example.etc.lst");
    ASSERT_EQ(Run({"--set", "WriteFile_Win32=0", "--set", "WriteFile_Etc=1", "--set",
                   "FileName_Etc=/dev/null"})
                  .exitCode,
              0);
    Outcome o = Run({"-"}, list);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Etc   written  /dev/null (3 addresses, " + std::to_string(golden.size()) +
                         " bytes)"),
              std::string::npos)
        << o.out;

    const std::string fifo = InWork("ip.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(Run({"--set", "FileName_Etc=" + fifo}).exitCode, 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    o = Run({"-"}, list);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(received, golden);

    // Without a reader. Should vorngen wait for one after all, a reader comes after a
    // long while, so that the test fails instead of hanging.
    std::atomic<bool> finished{false};
    std::thread rescue([&] {
        for (int i = 0; i < 600 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (finished) return;
        int late = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (late >= 0) close(late);
    });
    o = Run({"-"}, list);
    finished = true;
    rescue.join();
    EXPECT_EQ(o.exitCode, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("Etc   FAILED   " + fifo + ": "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("読み手のいないパイプです"), std::string::npos) << o.out;
}

TEST_F(Vorngen, SettingThatCannotBeReadExitsTwoAfterTheEarlierTargets) {
    std::filesystem::create_directories(dir / "config/Mirtland");
    WriteBytes(store(),
               "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n"
               "\"WriteFile_Win32\"=dword:00000001\r\n\"FileName_Win32\"=\"w32.reg\"\r\n"
               "\"WriteFile_Win16\"=dword:00000000\r\n\"WriteFile_Etc\"=dword:00000001\r\n");
    const auto before = ReadBytes(store());
    Outcome o = Run({"-"}, "192.168.1.255\n10.0.0.255\n");
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "vorngen: 'WriteFile_Mac' の取得に失敗しました\n");
    EXPECT_EQ(o.out.find("設定ファイルを出力しました"), std::string::npos) << o.out;
    EXPECT_EQ(ReadBytes(InWork("w32.reg")), Golden("example.win32.reg"));
    EXPECT_EQ(vorntest::ListDir(work()), std::vector<std::string>{"w32.reg"});
    EXPECT_EQ(ReadBytes(store()), before);  // not repaired
}

// ---------------------------------------------------------------------------------------
// Checking a list, and reading back the list of a client file. Neither writes anything:
// no output file, and not even the settings of a first run.

const char kDayList[] =
    "192.168.1.255\r\n192.168.l.255\r\n192.168.1.256\r\n10.0.0.255 \r\n\r\n192.168.1.255\r\n"
    "a\"b\\c\r\n172.16.255.255\r\n";

TEST_F(Vorngen, CheckReportsEachFindingAndWritesNothing) {
    WriteBytes(InWork("iplist.txt"), kDayList);
    Outcome o = Run({"--check", "iplist.txt"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out,
              "iplist.txt:2: \"192.168.l.255\": a letter 'l' in the third number\n"
              "iplist.txt:3: \"192.168.1.256\": the fourth number, 256, is above 255\n"
              "iplist.txt:4: \"10.0.0.255 \": a blank after the address\n"
              "iplist.txt:5: \"\": an empty line\n"
              "iplist.txt:6: \"192.168.1.255\": repeats line 1\n"
              "iplist.txt:7: \"a\\\"b\\\\c\": a letter 'a' in the first number\n"
              "iplist.txt:7: \"a\\\"b\\\\c\": holds '\"' or '\\', which the Win32 registry file "
              "ipmsg32.reg carries as it is: a registry editor reads '\\' as an escape and '\"' as "
              "the end of the value, and imports other text or none\n");
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(vorntest::PathExists(config()));  // a first run stores nothing either
    EXPECT_EQ(vorntest::ListDir(work()), std::vector<std::string>{"iplist.txt"});

    // With the settings of a later run: the Mac list enabled, the Win32 file disabled; the
    // list from FileName_Read.
    ASSERT_EQ(Run({"--set", "WriteFile_Mac=1", "--set", "WriteFile_Win32=0"}).exitCode, 0);
    const auto store = ReadBytes(this->store());
    o = Run({"--check"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.out.find("iplist.txt:2: \"192.168.l.255\": a letter 'l' in the third number; "
                         "the Mac list carries 192.168.0.0 (C0 A8 00 00)\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("registry"), std::string::npos) << o.out;
    EXPECT_EQ(ReadBytes(this->store()), store);
    EXPECT_EQ(vorntest::ListDir(work()), std::vector<std::string>{"iplist.txt"});
}

TEST_F(Vorngen, CheckOfACleanListPrintsNothingAndExitsZero) {
    Outcome o = Run({"--check", "-"}, "192.168.1.255\r\n10.0.0.255\r\n");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(vorntest::ListDir(work()).empty());
    EXPECT_FALSE(vorntest::PathExists(config()));

    o = Run({"--check", "-"}, "1.2.3.4\n1.2.3.4\n");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "(standard input):2: \"1.2.3.4\": repeats line 1\n");
}

TEST_F(Vorngen, CheckOfAListOrAStoreThatCannotBeReadExitsTwo) {
    Outcome o = Run({"--check", "missing.txt"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err,
              "vorngen: ﾌｧｲﾙ missing.txt は開けません\n"
              "vorngen: ファイルまたはフォルダが見つかりません (No such file or directory)\n");
    EXPECT_EQ(o.out, "");

    std::filesystem::create_directories(dir / "config/Mirtland");
    WriteBytes(store(), "not a store");
    WriteBytes(InWork("list.txt"), "1.2.3.4\n");
    o = Run({"--check", "list.txt"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "vorngen: レジストリを読み込むことができませんでした\n");
    EXPECT_EQ(ReadBytes(store()), "not a store");
}

struct CheckCase {
    const char* label;
    std::string list;
    std::string report;  // after "l.txt"
};

// Names the case in test reports.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.label;
}

class VorngenCheck : public Vorngen, public ::testing::WithParamInterface<CheckCase> {};

const char kNoAddress[] = ": the list holds no address, and a run writes every file without one\n";

// A list that a run would write as no address, or cut short at a NUL, is a finding: the
// crontab line that checks first then writes nothing.
TEST_P(VorngenCheck, ReportsANulAndAListWithoutAnAddress) {
    const CheckCase& c = GetParam();
    WriteBytes(InWork("l.txt"), c.list);
    Outcome o = Run({"--check", "l.txt"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, c.report);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(vorntest::ListDir(work()), std::vector<std::string>{"l.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, VorngenCheck,
    ::testing::Values(
        CheckCase{"empty", "", std::string("l.txt") + kNoAddress},
        CheckCase{"blank_lines", "\r\n \r\n",
                  std::string("l.txt:1: \"\": an empty line\nl.txt:2: \" \": only blanks\nl.txt") +
                      kNoAddress},
        CheckCase{"nul_first",
                  std::string("\0"
                              "1.2.3.4\r\n",
                              10),
                  std::string("l.txt:1: \"\": a NUL byte: the list ends here; 9 bytes after it "
                              "are ignored\nl.txt") +
                      kNoAddress},
        CheckCase{"zero_filled", std::string(4096, '\0'),
                  std::string("l.txt:1: \"\": a NUL byte: the list ends here; 4095 bytes after "
                              "it are ignored\nl.txt") +
                      kNoAddress},
        CheckCase{"nul_in_a_line", std::string("1.2.3.4\r\n5.6\0.7.8\r\n9.9.9.9\r\n", 28),
                  "l.txt:2: \"5.6\": a part missing: two numbers, four expected\n"
                  "l.txt:2: \"5.6\": a NUL byte: the list ends here; 15 bytes after it are "
                  "ignored\n"},
        CheckCase{"nul_after_a_break",
                  std::string("1.2.3.4\n\0"
                              "9.9.9.9",
                              16),
                  "l.txt:2: \"\": a NUL byte: the list ends here; 7 bytes after it are ignored\n"},
        CheckCase{"nul_last", std::string("1.2.3.4\0", 8),
                  "l.txt:1: \"1.2.3.4\": a NUL byte: the list ends here; no byte follows it\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(Vorngen, CheckOfAnEmptyStandardInputOrOfADeviceOfZerosIsAFinding) {
    Outcome o = Run({"--check", "-"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, std::string("(standard input)") + kNoAddress);

    // Read in one piece: what follows the piece is never read.
    o = Run({"--check", "/dev/zero"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out.rfind("/dev/zero:1: \"\": a NUL byte: the list ends here; at least ", 0), 0u)
        << o.out;
    EXPECT_NE(o.out.find(std::string(" after it are ignored\n/dev/zero") + kNoAddress),
              std::string::npos)
        << o.out;
}

TEST_F(Vorngen, ARunStillEndsTheListAtANul) {
    WriteBytes(InWork("l.txt"), std::string("1.2.3.4\r\n5.6\0.7.8\r\n9.9.9.9\r\n", 28));
    Outcome o = Run({"l.txt"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ReadBytes(InWork("ipmsg32.reg")),
              "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
              "\"\"=\"1.2.3.4\"\r\n[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1]\r\n"
              "\"\"=\"5.6\"\r\n");
}

TEST_F(Vorngen, CheckOfAHugeLineQuotesItsStart) {
    WriteBytes(InWork("l.txt"), "10.0.0.255 " + std::string(1 << 20, 'x') + "\r\n10.0.0.255\r\n");
    Outcome o = Run({"--check", "l.txt"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(o.out, "l.txt:1: \"10.0.0.255 " + std::string(69, 'x') +
                         "...\" (line of 1048587 bytes): more after the fourth number: \" " +
                         std::string(79, 'x') + "...\"\n");
}

TEST_F(Vorngen, ImportGivesBackTheListOfEveryFileItWrote) {
    EnableAll();
    const std::string list = "192.168.1.255\r\n10.0.0.255\r\n0.0.0.0\r\n255.255.255.255\r\n";
    ASSERT_EQ(Run({"-"}, list).exitCode, 0);
    for (const char* file : {"ipmsg32.reg", "ipmsg16.reg", "ip.bcast", "ip.lst"}) {
        SCOPED_TRACE(file);
        Outcome o = Run({"--import", file});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(SameBytes(list, o.out));
        EXPECT_EQ(o.err, "");
    }
    // A registry editor's export, from standard input.
    Outcome o = Run({"--import=-"}, Golden("regedit5.twelve.reg"));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, 30), "192.168.0.255\r\n192.168.1.255\r\n");
}

TEST_F(Vorngen, ImportOfAFileOfNoKindOrDamagedExitsTwoAndPrintsNoList) {
    WriteBytes(InWork("iplist.txt"), "192.168.1.255\r\n");
    WriteBytes(InWork("cut.bcast"), vorntest::Unhex("00 03 FF FF FF FF C0 A8 01 FF 00"));
    WriteBytes(InWork("blank.reg"),
               "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\0]\r\n"
               "@=\"1.2.3.4\"\r\n[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\1 ]"
               "\r\n@=\"5.6.7.8\"\r\n");
    WriteBytes(InWork("other.reg"), "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n");
    struct Expect {
        std::string file;
        std::string err;
    };
    for (const Expect& e :
         {Expect{"iplist.txt",
                 "vorngen: iplist.txt: not a client file: expected a registry file "
                 "for the Win32 client (REGEDIT4, or a registry editor's export), a "
                 "REGEDIT file for the Win16 client, a Mac list (a count, then FF FF "
                 "FF FF) or a comma list (255.255.255.255,...)\n"},
          Expect{"cut.bcast",
                 "vorngen: cut.bcast: Mac list: the count says 3 entries, that is 15 "
                 "bytes, but the file has 11 bytes\n"},
          Expect{"blank.reg",
                 "vorngen: blank.reg: line 4: the key \"BroadCast\\1 \": a blank before or "
                 "after its number\n"},
          Expect{"other.reg",
                 "vorngen: other.reg: no key "
                 "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\<n>]: the file's "
                 "keys hold no address\n"},
          Expect{
              "missing.reg",
              "vorngen: ﾌｧｲﾙ missing.reg は開けません\n"
              "vorngen: ファイルまたはフォルダが見つかりません (No such file or directory)\n"}}) {
        SCOPED_TRACE(e.file);
        Outcome o = Run({"--import", e.file});
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, e.err);
    }
    EXPECT_FALSE(vorntest::PathExists(config()));
    EXPECT_EQ(vorntest::ListDir(work()),
              (std::vector<std::string>{"blank.reg", "cut.bcast", "iplist.txt", "other.reg"}));
}

// A file larger than any client file is refused by its size, with the bound in lines.
TEST_F(Vorngen, ImportRefusesAFileOfMoreThan64MB) {
    WriteBytes(InWork("large.reg"), "REGEDIT4\r\n");
    std::filesystem::resize_file(InWork("large.reg"), 64 * 1024 * 1024 + 1);  // sparse
    Outcome o = Run({"--import", "large.reg"});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "vorngen: large.reg: more than 64 MB, more than a client file of 800,000 "
              "addresses holds: not a client file\n");
}

// ---------------------------------------------------------------------------------------
// A store it cannot use is reported and left as it was.

std::string RandomBytes(std::size_t n) {
    std::string bytes(n, '\0');
    unsigned x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

struct BadStoreCase {
    const char* label;
    std::string content;
    unsigned mode;
};

// Names the case in test reports.
void PrintTo(const BadStoreCase& c, std::ostream* os) {
    *os << c.label;
}

class VorngenBadStore : public Vorngen, public ::testing::WithParamInterface<BadStoreCase> {};

TEST_P(VorngenBadStore, IsReportedAndLeftByteForByte) {
    const BadStoreCase& c = GetParam();
    std::filesystem::create_directories(dir / "config/Mirtland");
    WriteBytes(store(), c.content);
    chmod(store().c_str(), c.mode);
    WriteBytes(InWork("list.txt"), "1.2.3.4\n");

    struct Expect {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Expect& e : {Expect{{"--show"}, "レジストリを読み込むことができませんでした"},
                            Expect{{"--set", "ReadFile=1"}, "レジストリに書き込めません"},
                            Expect{{"list.txt"}, "レジストリを読み込むことができませんでした"},
                            Expect{{}, "レジストリを読み込むことができませんでした"}}) {
        SCOPED_TRACE(e.args.empty() ? "(no arguments)" : e.args[0]);
        Outcome o = Run(e.args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_NE((o.out + o.err).find(e.message), std::string::npos) << o.out << o.err;
        auto after = ReadBytes(store());
        ASSERT_TRUE(after);
        EXPECT_TRUE(SameBytes(c.content, *after));
        EXPECT_EQ(vorntest::FileMode(store()), c.mode);
        EXPECT_EQ(vorntest::ListDir(dir / "config/Mirtland"), std::vector<std::string>{"Vorn.reg"});
        EXPECT_EQ(vorntest::ListDir(work()), std::vector<std::string>{"list.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, VorngenBadStore,
                         ::testing::Values(BadStoreCase{"random_bytes", RandomBytes(3000), 0600},
                                           BadStoreCase{"not_a_store", "REGEDIT4\r\n[oops\r\n",
                                                        0444}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// ---------------------------------------------------------------------------------------
// Two copies at once.

// The counter in a value "<prefix><n>" of the settings key; -1 when it is not there.
}  // namespace
#endif  // _WIN32
