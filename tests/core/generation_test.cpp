// The generation run over real files in a temporary folder, with the settings in an
// in-memory store.

#include "generate/generation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "generate/clientfiles.h"
#include "os/os.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/memoryhive.h"
#include "tests/support/support.h"
#include "text/error.h"

namespace {

using vorn::AddressList;
using vorn::ClientFile;
using vorn::IoFailure;
using vorn::RegValue;
using vorn::TargetResult;
using vorntest::Golden;
using vorntest::MemoryHive;
using vorntest::ReadBytes;
using vorntest::SameBytes;
using vorntest::WriteBytes;

// Drives whole generation runs and compares the files they leave behind, byte for byte, with
// golden files. The fixture enters a fresh temporary folder and puts an in-memory hive in place of
// the registry. A test adjusts the settings, prepares files in the folder, then calls Run or
// ThrownBy. Results come back four ways: the returned RunResult, the messages shown, the
// per-target results collected in heard, and the folder's contents. Failure tests also compare the
// folder before and after, so that a damaged old file or a stray leftover is noticed. Write
// failures are produced by a wrapping output sink and by a real file size limit.
constexpr const char* kKeyPath = "Software\\Mirtland\\Vorn";

// Completes a golden file's name: "example." and Win16 give "example.win16.reg". Etc leaves the
// switch and shares the final return, so every path returns a value and the switch needs no
// default.
const char* GoldenSuffix(ClientFile t) {
    switch (t) {
        case ClientFile::Win32:
            return "win32.reg";
        case ClientFile::Win16:
            return "win16.reg";
        case ClientFile::Mac:
            return "mac.bcast";
        case ClientFile::Etc:
            break;
    }
    return "etc.lst";
}

// Members are built in the order of their declaration and destroyed in reverse, and that order
// matters. The folder must exist before `in` enters it, and is left again before `dir` goes; `use`
// holds a reference to `hive`, so the hive has to outlive the override.
class Generation : public ::testing::Test {
protected:
    // Stores every setting with its default, switches as a DWORD of 0 or 1 and names as strings. A
    // run needs this because an absent WriteFile_ value makes it throw; a test then changes only
    // what it is about.
    void SetUp() override {
        for (vorn::Setting setting : vorn::kAllSettings) {
            const vorn::SettingDef& def = vorn::Definition(setting);
            hive.SetValue(kKeyPath, def.name,
                          def.kind == vorn::SettingKind::Switch
                              ? RegValue::Dword(def.defaultOn ? 1 : 0)
                              : RegValue::String(def.defaultName));
        }
    }

    // Stores both values of a target, the name even when the target is off. A test that wants a
    // missing or mistyped value must therefore spoil it after this call, or the call puts a good
    // one back.
    void Enable(ClientFile t, bool on, const std::string& name) {
        const vorn::SettingPair settings = vorn::ClientFileOf(t).settings;
        hive.SetValue(kKeyPath, vorn::SettingName(settings.enabled), RegValue::Dword(on ? 1 : 0));
        hive.SetValue(kKeyPath, vorn::SettingName(settings.fileName), RegValue::String(name));
    }
    // Turns on all four targets under the names the tests expect on disk. To make one target
    // special, call this first and Enable for that target afterwards.
    void EnableAll() {
        Enable(ClientFile::Win32, true, "ipmsg32.reg");
        Enable(ClientFile::Win16, true, "ipmsg16.reg");
        Enable(ClientFile::Mac, true, "ip.bcast");
        Enable(ClientFile::Etc, true, "ip.lst");
    }

    // Clears `heard` but not `messages`, so a test that runs twice and checks the messages each
    // time must clear `messages.shown` itself. Without an opener, an empty function is passed on.
    vorn::RunResult Run(const AddressList& lines, const vorn::OutputOpener& opener = {}) {
        heard.clear();
        return vorn::RunGeneration(
            lines, messages, [&](const TargetResult& t) { heard.push_back(t); }, opener);
    }

    // Runs the generation and returns the text of the vorn::Error it throws, or an empty string
    // when it returns normally. Other exceptions pass through and fail the test. What the run did
    // before throwing can still be seen in `heard` and in the folder.
    std::string ThrownBy(const AddressList& lines) {
        try {
            Run(lines);
        } catch (const vorn::Error& e) {
            return e.what();
        }
        return {};
    }

    std::vector<std::string> Files() const { return vorntest::ListDir(dir.path()); }

    vorntest::ScratchDir dir;
    vorntest::ScopedChdir in{dir.path()};
    MemoryHive hive;
    vorn::ScopedHiveOverride use{hive};
    vorntest::RecordingMessages messages;
    // Filled by the callback while the run goes on, so it keeps the finished targets even when the
    // run throws and returns no RunResult.
    std::vector<TargetResult> heard;
};

// Sorts, because the comparison with Files() depends on order; callers can list the names as they
// like.
std::vector<std::string> Names(std::initializer_list<const char*> names) {
    std::vector<std::string> v(names.begin(), names.end());
    std::sort(v.begin(), v.end());
    return v;
}

// ---------------------------------------------------------------------------------------
// Writing.

TEST_F(Generation, WritesAllFourTargetsByteExact) {
    EnableAll();
    for (const char* list : {"example", "edge", "empty"}) {
        SCOPED_TRACE(list);
        // The list's name also selects its golden files. "empty" matches neither comparison and
        // gives no lines at all, which must still produce four files.
        std::vector<std::string> lines = std::string(list) == "example" ? vorntest::ExampleLines()
                                         : std::string(list) == "edge"  ? vorntest::EdgeLines()
                                                                       : std::vector<std::string>{};
        messages.shown.clear();
        vorn::RunResult run = Run(vorntest::Lines(lines));
        // The text is spelled out here, while the next check uses the constant. Together they fix
        // the wording itself, so a changed constant does not pass unnoticed.
        EXPECT_EQ(messages.shown, std::vector<std::string>{"設定ファイルを出力しました"});
        EXPECT_EQ(run.message.utf8(), vorn::kMsgFilesWritten);
        EXPECT_TRUE(run.Succeeded());
        EXPECT_EQ(ReadBytes("ipmsg32.reg"), Golden(std::string(list) + ".win32.reg"));
        EXPECT_EQ(ReadBytes("ipmsg16.reg"), Golden(std::string(list) + ".win16.reg"));
        EXPECT_EQ(ReadBytes("ip.bcast"), Golden(std::string(list) + ".mac.bcast"));
        EXPECT_EQ(ReadBytes("ip.lst"), Golden(std::string(list) + ".etc.lst"));
        ASSERT_EQ(heard.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(heard[i].target, vorn::kClientFiles[i].file);
            EXPECT_EQ(heard[i].state, TargetResult::State::Written);
            EXPECT_EQ(heard[i].bytes,
                      Golden(std::string(list) + "." + GoldenSuffix(heard[i].target)).size());
        }
        EXPECT_EQ(Files(), Names({"ip.bcast", "ip.lst", "ipmsg16.reg", "ipmsg32.reg"}));
    }
}

TEST_F(Generation, ListLoadedFromTheFixtureFileGivesTheGoldenFiles) {
    EnableAll();
    // Takes the list through the file loader instead of building it in memory, so reading and
    // writing are checked as one chain against the same golden files.
    Run(vorn::LoadAddressList(vorntest::GoldenPath("edge.list.txt")));
    for (const vorn::ClientFileFormat& format : vorn::kClientFiles) {
        const ClientFile t = format.file;
        std::string name = t == ClientFile::Win32   ? "ipmsg32.reg"
                           : t == ClientFile::Win16 ? "ipmsg16.reg"
                           : t == ClientFile::Mac   ? "ip.bcast"
                                                    : "ip.lst";
        auto bytes = ReadBytes(name);
        // Must stop the test when the file is absent, since the next line dereferences the
        // optional.
        ASSERT_TRUE(bytes) << name;
        EXPECT_TRUE(SameBytes(Golden(std::string("edge.") + GoldenSuffix(t)), *bytes)) << name;
    }
}

TEST_F(Generation, DefaultsWriteTheWin32FileAlone) {
    Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_EQ(Files(), Names({"ipmsg32.reg"}));
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), Golden("example.win32.reg"));
    // Disabled targets are reported too, so there are four results although one file is written.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[1].state, TargetResult::State::Disabled);
    EXPECT_EQ(heard[1].fileName, "");  // the name of a disabled target is not read
}

TEST_F(Generation, DisabledTargetsAreUntouchedAndTheirNamesNotRead) {
    Enable(ClientFile::Win32, false, "ipmsg32.reg");
    Enable(ClientFile::Win16, true, "ipmsg16.reg");
    Enable(ClientFile::Mac, false, "ip.bcast");
    Enable(ClientFile::Etc, false, "ip.lst");
    // A binary value where a string belongs acts as a tripwire: had the run read the name of the
    // disabled Mac target, it would have thrown instead of succeeding.
    RegValue badName;
    badName.type = static_cast<std::uint32_t>(vorn::RegType::Binary);
    badName.data = "x";
    hive.SetValue(kKeyPath, "FileName_Mac", badName);  // would be a read error
    WriteBytes("ipmsg32.reg", "old win32");
    WriteBytes("ip.lst", "old etc");

    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_TRUE(run.Succeeded());
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgFilesWritten});
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), "old win32");
    EXPECT_EQ(ReadBytes("ip.lst"), "old etc");
    EXPECT_EQ(ReadBytes("ipmsg16.reg"), Golden("example.win16.reg"));
    EXPECT_EQ(Files(), Names({"ip.lst", "ipmsg16.reg", "ipmsg32.reg"}));
}

TEST_F(Generation, AllDisabledCreatesNothingAndSaysSo) {
    Enable(ClientFile::Win32, false, "ipmsg32.reg");
    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_TRUE(run.Succeeded());
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgFilesWritten});
    EXPECT_TRUE(Files().empty());
}

TEST_F(Generation, EnableFlagStoredAsTwoIsOn) {
    Enable(ClientFile::Win32, false, "ipmsg32.reg");
    Enable(ClientFile::Etc, true, "ip.lst");
    // Overwrites the 1 that Enable stored. A flag of 2 has to count as on, so a comparison with
    // exactly 1 would fail here.
    hive.SetValue(kKeyPath, "WriteFile_Etc", RegValue::Dword(2));
    Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_EQ(ReadBytes("ip.lst"), Golden("example.etc.lst"));
}

TEST_F(Generation, TwoTargetsWithOneNameLeaveTheLaterContent) {
    Enable(ClientFile::Win32, true, "same.txt");
    Enable(ClientFile::Etc, true, "same.txt");
    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_TRUE(run.Succeeded());
    // Win32 is written first and Etc last, and each write replaces the whole file. Only the Etc
    // content is left, with nothing appended or mixed.
    EXPECT_EQ(ReadBytes("same.txt"), Golden("example.etc.lst"));
    EXPECT_EQ(Files(), Names({"same.txt"}));
}

TEST_F(Generation, LongerExistingFileIsReplacedWhole) {
    // Far longer than the 159 bytes that replace it. Writing over the start without cutting the
    // file would leave a tail of 'x'.
    WriteBytes("ipmsg32.reg", std::string(100000, 'x'));
    ASSERT_EQ(chmod("ipmsg32.reg", 0640), 0);
    Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), Golden("example.win32.reg"));
#ifndef _WIN32  // Windows files have no mode bits; tests/windows checks their attributes
    EXPECT_EQ(vorntest::FileMode("ipmsg32.reg"), 0640u);  // the file keeps its mode
#endif
}

TEST_F(Generation, NewFileIsAnOrdinaryFileOfTheUsersMode) {
    Run(vorntest::Lines(vorntest::ExampleLines()));
    // POSIX can report the umask only by setting it, so it is set to 0 and put back at once. With
    // a mask of 022 the expected mode is 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(vorntest::FileMode("ipmsg32.reg"), 0666u & ~mask);
}

TEST_F(Generation, SymbolicLinkIsWrittenThroughToItsTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links are made by privileged users alone on Windows";
#endif
    std::filesystem::create_directory("real");
    WriteBytes("real/target.reg", "old");
    std::filesystem::create_symlink("real/target.reg", "link.reg");
    // This link's target does not exist yet. The run has to create real/new.lst through the link,
    // not replace the link with a plain file.
    std::filesystem::create_symlink("real/new.lst", "dangling.lst");
    Enable(ClientFile::Win32, true, "link.reg");
    Enable(ClientFile::Etc, true, "dangling.lst");
    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_TRUE(run.Succeeded()) << run.message.utf8();
    EXPECT_TRUE(vorntest::IsSymlink("link.reg"));
    EXPECT_EQ(ReadBytes("real/target.reg"), Golden("example.win32.reg"));
    EXPECT_TRUE(vorntest::IsSymlink("dangling.lst"));
    EXPECT_EQ(ReadBytes("real/new.lst"), Golden("example.etc.lst"));
    // Shows that the run left no extra file beside the targets, in the folder the links lead to.
    EXPECT_EQ(vorntest::ListDir("real"), Names({"new.lst", "target.reg"}));
}

TEST_F(Generation, RelativeNamesResolveAgainstTheCurrentFolderOfTheRun) {
    std::filesystem::create_directory("later");
    Enable(ClientFile::Etc, true, "ip.lst");
    // An absolute name, so both runs write the same file and the second, with its single line,
    // decides the content. The relative ip.lst ends up as two files, one in each folder.
    Enable(ClientFile::Win16, true, dir / "abs.reg");
    Run(vorntest::Lines(vorntest::ExampleLines()));
    {
        // Holds only for this block. After it the current folder is the scratch folder again,
        // which the relative paths in the checks below rely on.
        vorntest::ScopedChdir later(dir / "later");
        Run(vorntest::Lines({"1.1.1.1"}));
    }
    EXPECT_EQ(ReadBytes("ip.lst"), Golden("example.etc.lst"));
    EXPECT_EQ(ReadBytes("later/ip.lst"), "255.255.255.255,1.1.1.1\r\n");
    EXPECT_EQ(ReadBytes("abs.reg"),
              "REGEDIT\r\nHKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\0 = 1.1.1.1\r\n");
}

TEST_F(Generation, NameIsUsedAsItStandsWithItsBlanks) {
    Enable(ClientFile::Win32, true, " ipmsg32.reg ");
    Run(vorntest::Lines(vorntest::ExampleLines()));
#ifdef _WIN32
    // Windows itself drops the trailing blanks of a file name, for every program.
    EXPECT_EQ(Files(), Names({" ipmsg32.reg"}));
#else
    EXPECT_EQ(Files(), Names({" ipmsg32.reg "}));
#endif
}

// ---------------------------------------------------------------------------------------
// Targets that cannot be written.

struct FailureCase {
    const char* label;
    // A function and not a ready name, because the table is built before a fixture exists. The
    // test calls it once the scratch folder is the current one, so its relative paths land there.
    std::function<std::string()> prepare;  // sets up the folder, returns the Win16 name
    bool nameMissing;                      // delete FileName_Win16 instead of storing it
    IoFailure kind;
    // For the link case this is the link's own name, not that of the file it leads to. An empty or
    // missing name is shown as a placeholder text.
    const char* shownName;  // how the message names the file
};

// Names the case in test reports.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

// Adds the parameter through WithParamInterface because Generation already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class GenerationFailure : public Generation, public ::testing::WithParamInterface<FailureCase> {};

// Spoils Win16, the second target, so that a run which stopped at the first failure would miss the
// Mac and Etc files. The state of the folder is recorded between prepare and the run, and then
// compared.
TEST_P(GenerationFailure, IsReportedAndTheOtherTargetsAreWritten) {
    const FailureCase& c = GetParam();
    EnableAll();
    std::string name = c.prepare();
    Enable(ClientFile::Win16, true, name);
    // Has to follow Enable, which stores the name. A missing value and an empty one are expected
    // to give the same failure, EmptyName.
    if (c.nameMissing) hive.DeleteValue(kKeyPath, "FileName_Win16");
    // Taken after prepare, so the files and folders it made count as already there.
    const auto before = Files();
    std::optional<std::string> oldContent = name.empty() ? std::nullopt : ReadBytes(name);
    const unsigned oldMode = name.empty() ? 0 : vorntest::FileMode(name);

    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));

    // The others, before and after it, are written.
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), Golden("example.win32.reg"));
    EXPECT_EQ(ReadBytes("ip.bcast"), Golden("example.mac.bcast"));
    EXPECT_EQ(ReadBytes("ip.lst"), Golden("example.etc.lst"));
    ASSERT_EQ(run.targets.size(), 4u);
    EXPECT_EQ(run.targets[1].state, TargetResult::State::Failed);
    EXPECT_EQ(run.targets[1].error.kind, c.kind);
    EXPECT_FALSE(run.Succeeded());

    // One message, which is no success message and names the failed target alone.
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string& shown = messages.shown[0];
    EXPECT_NE(shown, "設定ファイルを出力しました");
    EXPECT_EQ(shown.find(vorn::kMsgFilesWritten), std::string::npos);
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the failure heading.
    EXPECT_EQ(shown.rfind(vorn::kMsgSomeFilesFailed, 0), 0u) << shown;
    EXPECT_NE(shown.find(std::string("Win16: ") + c.shownName), std::string::npos) << shown;
    EXPECT_NE(shown.find(vorn::DescribeFailure(run.targets[1].error).utf8()), std::string::npos)
        << shown;
    EXPECT_FALSE(vorn::DescribeFailure(run.targets[1].error).empty());
    // The colon matters: it searches for the label of an entry, such as "Mac:", and so shows that
    // no written target is listed as failed.
    for (const char* other : {"Win32", "Mac", "Etc"}) {
        EXPECT_EQ(shown.find(std::string(other) + ":"), std::string::npos) << shown;
    }

    // What stood under the name stands there still; nothing else was left behind.
    if (oldContent) {
        EXPECT_EQ(ReadBytes(name), oldContent);
        EXPECT_EQ(vorntest::FileMode(name), oldMode);
    }
    auto after = Files();
    // The expected folder is what stood there before plus the three good files, each added only if
    // absent. A temporary file left by the failed target would make the lists differ.
    std::vector<std::string> expected = before;
    for (const char* n : {"ip.bcast", "ip.lst", "ipmsg32.reg"}) {
        if (std::find(expected.begin(), expected.end(), n) == expected.end()) expected.push_back(n);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

// Each entry makes the Win16 name unusable in one way and gives the failure kind and the shown
// name to expect. The labels become test names, so they keep to letters, digits and underscores.
const FailureCase kFailureCases[] = {
    FailureCase{"empty_name", [] { return std::string(); }, false, IoFailure::EmptyName,
                "(ファイル名なし)"},
    FailureCase{"missing_name_value", [] { return std::string(); }, true, IoFailure::EmptyName,
                "(ファイル名なし)"},
    FailureCase{"missing_folder", [] { return std::string("nodir/ipmsg16.reg"); }, false,
                IoFailure::NotFound, "nodir/ipmsg16.reg"},
    FailureCase{"read_only_file",
                [] {
                    WriteBytes("ipmsg16.reg", "old content, read-only");
                    chmod("ipmsg16.reg", 0444);
                    return std::string("ipmsg16.reg");
                },
                false, IoFailure::ReadOnly, "ipmsg16.reg"},
#ifndef _WIN32  // Windows: symbolic links are for privileged users
    FailureCase{"read_only_through_a_link",
                [] {
                    WriteBytes("target16.reg", "old");
                    // The mode is changed on the file behind the link, so the failure shows only
                    // if the run looks through the link.
                    chmod("target16.reg", 0400);
                    // If the link cannot be made, the empty name leads to EmptyName instead of
                    // ReadOnly and the case fails visibly.
                    if (symlink("target16.reg", "ipmsg16.reg") != 0) return std::string();
                    return std::string("ipmsg16.reg");
                },
                false, IoFailure::ReadOnly, "ipmsg16.reg"},
#endif
    FailureCase{"a_folder",
                [] {
#ifdef _WIN32
                    mkdir("ipmsg16.reg");
#else
                    mkdir("ipmsg16.reg", 0755);
#endif
                    return std::string("ipmsg16.reg");
                },
                false, IoFailure::IsDirectory, "ipmsg16.reg"},
    FailureCase{"a_file_as_folder",
                [] {
                    // A plain file stands where the path needs a folder. POSIX has an error of its
                    // own for this, ENOTDIR, but the expected kind is the same as for a missing
                    // folder.
                    WriteBytes("plain", "x");
                    return std::string("plain/ipmsg16.reg");
                },
                false, IoFailure::NotFound, "plain/ipmsg16.reg"},
#ifndef _WIN32  // Windows: named pipes live outside the file system
    FailureCase{"a_named_pipe",
                [] {
                    // Nobody opens the pipe for reading. A blocking open for writing would wait
                    // forever, so the run must come back with an error instead.
                    mkfifo("ipmsg16.reg", 0644);
                    return std::string("ipmsg16.reg");
                },
                false, IoFailure::NoReader, "ipmsg16.reg"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Table, GenerationFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(Generation, SeveralFailuresAreAllNamedInOrder) {
    EnableAll();
    Enable(ClientFile::Win32, true, "");
    Enable(ClientFile::Etc, true, "missing/ip.lst");
    Run(vorntest::Lines(vorntest::ExampleLines()));
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string& shown = messages.shown[0];
    // The positions are kept so that the order of the entries can be compared: Win32 must come
    // before Etc, as in the run, although the Etc name was spoiled last.
    auto win32 = shown.find("Win32: ");
    auto etc = shown.find("Etc: missing/ip.lst");
    EXPECT_NE(win32, std::string::npos) << shown;
    EXPECT_NE(etc, std::string::npos) << shown;
    EXPECT_LT(win32, etc);
    EXPECT_EQ(ReadBytes("ipmsg16.reg"), Golden("example.win16.reg"));
}

TEST_F(Generation, MoreLinesThanTheMacCountHoldsFailsTheMacTargetAlone) {
    EnableAll();
    WriteBytes("ip.bcast", "old mac list");
    // One line more than the Mac format takes. The other three formats have no such limit here and
    // must still hold every line.
    std::vector<std::string> lines(vorn::kMacMaxLines + 1, "10.0.0.255");
    vorn::RunResult run = Run(vorntest::Lines(lines));
    ASSERT_EQ(run.targets.size(), 4u);
    EXPECT_EQ(run.targets[2].state, TargetResult::State::Failed);
    EXPECT_EQ(run.targets[2].error.kind, IoFailure::TooManyLines);
    EXPECT_EQ(ReadBytes("ip.bcast"), "old mac list");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("Mac: ip.bcast"), std::string::npos);
    EXPECT_NE(messages.shown[0].find("65534"), std::string::npos) << messages.shown[0];

    std::size_t n = lines.size(), digits = 0;
    // The registry files number their lines from 0, so their size depends on the digits of all
    // indexes. With n = 12 this would be 10 * 1 + 2 * 2 = 14.
    for (std::size_t i = 0; i < n; ++i) digits += std::to_string(i).size();
    EXPECT_EQ(std::filesystem::file_size("ipmsg32.reg"), 10 + 62 * n + digits + 10 * n);
    EXPECT_EQ(std::filesystem::file_size("ipmsg16.reg"), 9 + 47 * n + digits + 10 * n);
    EXPECT_EQ(std::filesystem::file_size("ip.lst"), 15 + n + 10 * n + 2);
}

TEST_F(Generation, TheMostLinesTheMacCountHoldsAreWritten) {
    // Win32 is on by default; turning it off leaves Mac as the only target of the run.
    Enable(ClientFile::Win32, false, "");
    Enable(ClientFile::Mac, true, "ip.bcast");
    std::vector<std::string> lines(vorn::kMacMaxLines, "10.0.0.255");
    EXPECT_TRUE(Run(vorntest::Lines(lines)).Succeeded());
    auto bytes = ReadBytes("ip.bcast");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 7 + 4 * lines.size());
    EXPECT_EQ(vorntest::Hex(bytes->substr(0, 10)), "ff ff ff ff ff ff 0a 00 00 ff");
}

// ---------------------------------------------------------------------------------------
// Settings that cannot be read.

TEST_F(Generation, ReadErrorMidRunKeepsWhatWasWrittenAndShowsNoMessage) {
    EnableAll();
    WriteBytes("ip.bcast", "old mac");
    WriteBytes("ip.lst", "old etc");
    // Mac is the third target, so the run throws after Win32 and Win16 are complete and before it
    // reaches Mac or Etc. Finished files are not rolled back.
    hive.DeleteValue(kKeyPath, "WriteFile_Mac");
    EXPECT_EQ(ThrownBy(vorntest::Lines(vorntest::ExampleLines())),
              "'WriteFile_Mac' の取得に失敗しました");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), Golden("example.win32.reg"));
    EXPECT_EQ(ReadBytes("ipmsg16.reg"), Golden("example.win16.reg"));
    EXPECT_EQ(ReadBytes("ip.bcast"), "old mac");
    EXPECT_EQ(ReadBytes("ip.lst"), "old etc");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].target, ClientFile::Win16);
}

TEST_F(Generation, MistypedValuesAreReadErrors) {
    EnableAll();
    hive.SetValue(kKeyPath, "FileName_Win16", RegValue::Dword(5));
    EXPECT_EQ(ThrownBy(vorntest::Lines(vorntest::ExampleLines())),
              "'FileName_Win16' のﾃﾞｰﾀ型が不正です");
    // The settings are read target by target, not all in advance: Win32 was already written when
    // the Win16 name proved to have the wrong type.
    EXPECT_EQ(Files(), Names({"ipmsg32.reg"}));

    // Repairs the first fault so that the second run gets further. It now fails at the flag of the
    // last target, after the other three files are written.
    hive.SetValue(kKeyPath, "FileName_Win16", RegValue::String("ipmsg16.reg"));
    hive.SetValue(kKeyPath, "WriteFile_Etc", RegValue::String("1"));
    EXPECT_EQ(ThrownBy(vorntest::Lines(vorntest::ExampleLines())),
              "'WriteFile_Etc' のﾃﾞｰﾀ型が不正です");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Files(), Names({"ip.bcast", "ipmsg16.reg", "ipmsg32.reg"}));
}

TEST_F(Generation, KeyMissingTouchesNothing) {
    EnableAll();
    WriteBytes("ipmsg32.reg", "old");
    hive.DeleteKey(kKeyPath);
    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_FALSE(run.keyOpened);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"レジストリを読み込むことができませんでした"});
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(Files(), Names({"ipmsg32.reg"}));
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), "old");

    hive.CreateKey(kKeyPath);  // back, but the store refuses full access
    hive.RefuseOpen(true);
    messages.shown.clear();
    Run(vorntest::Lines(vorntest::ExampleLines()));
    EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgRegistryUnreadable});
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), "old");
}

// ---------------------------------------------------------------------------------------
// Writing that fails part way: the old file keeps its content.

// Passes the first `allowed` bytes on to the real output file, then fails as a full disk
// would; a failed file is never committed.
class FailingAfter final : public vorn::OutputSink {
public:
    FailingAfter(std::unique_ptr<vorn::OutputSink> real, std::size_t allowed)
        : real_(std::move(real)), allowed_(allowed) {}

    // Passes on as much of the chunk as still fits and records the error only if something was cut
    // off. With 9 allowed and 7 passed, a chunk of 5 sends on 2 bytes and fails; a chunk of 2 fits
    // exactly and does not. passed_ never exceeds allowed_, so the subtraction cannot wrap.
    void Write(std::string_view bytes) override {
        if (error_) return;
        std::size_t take = std::min(bytes.size(), allowed_ - passed_);
        real_->Write(bytes.substr(0, take));
        passed_ += take;
        if (take < bytes.size()) error_ = {IoFailure::DiskFull, "No space left on device"};
    }
    // After a simulated failure the real file is destroyed without a commit, which must leave the
    // old file in place. Otherwise the real commit decides, and its error is copied so that
    // error() reports it. A repeated call after a simulated failure returns false before it
    // touches the empty real_.
    bool Commit() override {
        if (error_) {
            real_.reset();  // dropped uncommitted
            return false;
        }
        if (!real_->Commit()) {
            error_ = real_->error();
            return false;
        }
        return true;
    }
    const vorn::IoError& error() const override { return error_; }
    std::uint64_t bytesWritten() const override { return passed_; }

private:
    std::unique_ptr<vorn::OutputSink> real_;
    std::size_t allowed_;
    std::size_t passed_ = 0;
    vorn::IoError error_;
};

class GenerationWriteFailure : public Generation,
                               public ::testing::WithParamInterface<std::size_t> {};

// Lets Win16 fail after a given number of bytes. The old file must survive every cut, even one
// that falls late in the output, and the new one appears only when all its bytes fit.
TEST_P(GenerationWriteFailure, KeepsTheOldFileAndReportsIt) {
    const std::size_t allowed = GetParam();
    EnableAll();
    WriteBytes("ipmsg16.reg", "the old Win16 file");
    vorn::OutputOpener opener = [&](const std::string& name,
                                    vorn::IoError& error) -> std::unique_ptr<vorn::OutputSink> {
        auto real = vorn::os::OpenOutputFile(name, error);
        // Only the Win16 file is wrapped. A failed open is handed back as null, with the error the
        // real opener set.
        if (!real || name != "ipmsg16.reg") return real;
        return std::make_unique<FailingAfter>(std::move(real), allowed);
    };
    vorn::RunResult run = Run(vorntest::Lines(vorntest::EdgeLines()), opener);

    const std::string golden = Golden("edge.win16.reg");
    // A limit equal to the file's size is enough, since the sink fails only when a byte is left
    // over.
    if (allowed >= golden.size()) {
        EXPECT_TRUE(run.Succeeded());
        EXPECT_EQ(ReadBytes("ipmsg16.reg"), golden);
        EXPECT_EQ(messages.shown, std::vector<std::string>{vorn::kMsgFilesWritten});
    } else {
        EXPECT_FALSE(run.Succeeded());
        EXPECT_EQ(ReadBytes("ipmsg16.reg"), "the old Win16 file");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].find("Win16: ipmsg16.reg"), std::string::npos);
        EXPECT_NE(messages.shown[0].find("ディスクの空き容量が足りません"), std::string::npos)
            << messages.shown[0];
    }
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), Golden("edge.win32.reg"));
    EXPECT_EQ(ReadBytes("ip.bcast"), Golden("edge.mac.bcast"));
    EXPECT_EQ(ReadBytes("ip.lst"), Golden("edge.etc.lst"));
    EXPECT_EQ(Files(), Names({"ip.bcast", "ip.lst", "ipmsg16.reg", "ipmsg32.reg"}));
}

// With 0 not a single byte gets through; 9 lets exactly the "REGEDIT\r\n" header pass and cuts
// before the first entry.
INSTANTIATE_TEST_SUITE_P(Table, GenerationWriteFailure,
                         ::testing::Values(0, 1, 9, 100, 776, 777, 100000));

// A real write failure from the system: the file size limit makes write() fail with EFBIG
// as a full disk would with ENOSPC.
TEST_F(Generation, RealWriteFailureKeepsTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit; tests/windows makes a replace fail instead";
#else
    EnableAll();
    WriteBytes("ipmsg32.reg", "old Win32");
    WriteBytes("ip.bcast", "old Mac");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // write() return EFBIG, the error this test needs.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so an unprivileged process can raise
    // it again. The example has two addresses, so the Mac file takes 7 + 4 * 2 = 15 bytes and,
    // like the Etc file, fits.
    small.rlim_cur = 100;  // the Win32 and Win16 files (159, 128 bytes) do not fit
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    vorn::RunResult run = Run(vorntest::Lines(vorntest::ExampleLines()));
    // The limit applies to the whole process, so it is lifted before the checks: a failing ASSERT
    // returns at once and would leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(run.targets.size(), 4u);
    EXPECT_EQ(run.targets[0].state, TargetResult::State::Failed);
    EXPECT_EQ(run.targets[0].error.kind, IoFailure::FileTooLarge);
    EXPECT_EQ(run.targets[1].state, TargetResult::State::Failed);
    EXPECT_EQ(run.targets[2].state, TargetResult::State::Written);
    EXPECT_EQ(run.targets[3].state, TargetResult::State::Written);
    EXPECT_EQ(ReadBytes("ipmsg32.reg"), "old Win32");
    // Win16 had no old file, so its failure must leave none, not even a partial one.
    EXPECT_FALSE(vorntest::PathExists("ipmsg16.reg"));
    EXPECT_EQ(ReadBytes("ip.bcast"), Golden("example.mac.bcast"));
    EXPECT_EQ(ReadBytes("ip.lst"), Golden("example.etc.lst"));
    EXPECT_EQ(Files(), Names({"ip.bcast", "ip.lst", "ipmsg32.reg"}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("Win32: ipmsg32.reg"), std::string::npos);
    EXPECT_NE(messages.shown[0].find("Win16: ipmsg16.reg"), std::string::npos);
#endif
}

}  // namespace
