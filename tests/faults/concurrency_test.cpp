// Two copies of the program at once: both saving (in one process each, and as two copies
// of vorngen), and one starting up while the other saves. The store is never torn, no copy's write
// is lost, and a start-up never reads a half-written store.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "registry/filehive.h"
#include "registry/regfile.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"
#include "tests/support/storedsettings.h"
#include "tests/support/support.h"

namespace {

using namespace vorntest;
using vorn::SettingsValues;

constexpr int kSaves = 100;

class TwoCopies : public ::testing::Test {
protected:
    void StoreSet(const SettingsValues& values) {
        vorn::ScopedHiveOverride use(hive);
        RecordingMessages none;
        vorn::EnsureSettingsKey(none);
        ASSERT_EQ(vorn::SaveAllSettings(values, none), vorn::SaveResult::Saved);
    }

    // A copy of the program: its own hive on the same file, in a process of its own.
    pid_t Copy(const std::function<int()>& body) {
        return Spawn([this, body] {
            vorn::FileHive own(store);
            vorn::ScopedHiveOverride use(own);
            return body();
        });
    }

    ScratchDir scratch;
    std::string folder = scratch / "config/Mirtland";
    std::string store = folder + "/Vorn.reg";
    vorn::FileHive hive{store};
};

TEST_F(TwoCopies, SavingAtOnceTearsNothingAndLosesNoUpdate) {
    StoreSet(vorn::DefaultSettings());
    auto saver = [](vorn::Setting setting, const std::string& prefix) {
        return [setting, prefix] {
            RecordingMessages messages;
            SettingsValues values;
            for (int n = 0; n < kSaves; ++n) {
                values[setting].text = prefix + std::to_string(n);
                if (vorn::SaveSettings({setting}, values, messages) != vorn::SaveResult::Saved)
                    return 1;
            }
            return messages.shown.empty() ? 0 : 2;
        };
    };
    const pid_t a = Copy(saver(vorn::Setting::FileName_Win32, "a-"));
    const pid_t b = Copy(saver(vorn::Setting::FileName_Mac, "b-"));

    // Meanwhile the file parses whenever it is looked at.
    while (Running(a) || Running(b)) {
        SettingsValues now;
        int present = 0;
        ASSERT_TRUE(StoredSettings(store, now, present)) << "torn store seen";
        ASSERT_EQ(present, 10);
    }
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);

    SettingsValues now;
    int present = 0;
    ASSERT_TRUE(StoredSettings(store, now, present));
    SettingsValues expected = vorn::DefaultSettings();
    expected[vorn::Setting::FileName_Win32].text = "a-" + std::to_string(kSaves - 1);
    expected[vorn::Setting::FileName_Mac].text = "b-" + std::to_string(kSaves - 1);
    EXPECT_EQ(now, expected);
    EXPECT_TRUE(Temporaries(folder).empty());
}

TEST_F(TwoCopies, StartUpRacingASaveReadsWholeValues) {
    StoreSet(SetA());
    const pid_t saver = Copy([] {
        RecordingMessages messages;
        for (int n = 0; n < kSaves / 2; ++n) {
            if (vorn::SaveAllSettings(n % 2 ? SetA() : SetB(), messages) != vorn::SaveResult::Saved)
                return 1;
        }
        return 0;
    });
    // What the windows do at start-up: the main window's start-up step, then the settings
    // dialog reading the ten values.
    const pid_t starter = Copy([] {
        for (int n = 0; n < 4 * kSaves; ++n) {
            RecordingMessages messages;
            try {
                vorn::PerformStartupStep(messages);
                bool whole = true;
                vorn::LoadSettings([&](vorn::Setting setting, const vorn::SettingValue& v) {
                    whole = whole && (v == SetA()[setting] || v == SetB()[setting]);
                });
                if (!whole) return 3;
            } catch (const std::exception&) {
                return 4;  // a read error: the store was seen half-written
            }
            if (!messages.shown.empty()) return 5;
        }
        return 0;
    });
    EXPECT_EQ(Wait(starter), 0);
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_TRUE(Temporaries(folder).empty());
}

// The first start of one copy while another copy, started in the same instant, sets a
// value: both run the first-run set-up when they find no key. The store ends whole, with
// its ten values, and one copy's defaults never undo the value the other stored. (A
// start-up that finds the key between its creation and its first value reports the
// missing value in words, as it does for any such key.)
TEST_F(TwoCopies, FirstStartRacingAFirstSaveLeavesAWholeStore) {
    const std::string vorngen = VORNGEN_PATH;
    int readErrors = 0;
    for (int round = 0; round < 20; ++round) {
        std::remove(store.c_str());
        const pid_t setter = Spawn([&] {
            std::string output;
            return RunProgram({vorngen, "--set", "FileName_Etc=mine.lst"},
                              {"XDG_CONFIG_HOME=" + scratch / "config"}, output);
        });
        const pid_t starter = Copy([] {
            RecordingMessages messages;
            try {
                vorn::PerformStartupStep(messages);
            } catch (const std::exception& e) {
                return std::string(e.what()) == "'ReadFile' の取得に失敗しました" ? 10 : 4;
            }
            return messages.shown.empty() ? 0 : 5;
        });
        const int started = Wait(starter);
        ASSERT_EQ(Wait(setter), 0);
        ASSERT_TRUE(started == 0 || started == 10) << started;
        if (started == 10) ++readErrors;

        SettingsValues now;
        int present = 0;
        ASSERT_TRUE(StoredSettings(store, now, present)) << "round " << round;
        ASSERT_EQ(present, 10);
        for (std::size_t i = 0; i < 9; ++i) {
            const vorn::Setting setting = vorn::kAllSettings[i];
            EXPECT_EQ(now[setting], vorn::DefaultSettings()[setting]) << i;
        }
        EXPECT_EQ(now[vorn::Setting::FileName_Etc].text, "mine.lst")
            << "the other copy's defaults undid the set, round " << round;
        EXPECT_TRUE(Temporaries(folder).empty());
    }
    RecordProperty("StartUpReadErrors", readErrors);
}

int Counter(const vorn::RegFile& file, const char* name, char prefix) {
    const vorn::RegFileKey* key = file.FindKey("Software\\Mirtland\\Vorn");
    const vorn::RegValue* value = key ? key->Find(name) : nullptr;
    if (!value || value->data.size() < 3 || value->data[0] != prefix) return -1;
    return std::atoi(value->data.c_str() + 1);
}

// Two copies of `vorngen --set` change one store at the same time, each its own value
// with a counter. The store must be a whole, parseable file at every moment, no copy may
// fail, and no write may be lost: a value's counter never goes back, each copy finds its
// value in the store once it has written it, and at the end each copy's last value is
// there.
TEST(TwoCopiesOfVorngen, SettingValuesAtOnceLoseNothing) {
    constexpr int kRounds = 200;
    ScratchDir dir;
    const std::string config = dir / "config";
    const std::string store = dir / "config/Mirtland/Vorn.reg";
    auto run = [&](const std::vector<std::string>& args, std::string& output) {
        std::vector<std::string> argv = {VORNGEN_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {"XDG_CONFIG_HOME=" + config}, output);
    };
    std::string output;
    ASSERT_EQ(run({"--set", "FileName_Win16=a0", "--set", "FileName_Mac=b0"}, output), 0) << output;

    std::mutex lock;
    std::vector<std::string> problems;  // the first few, for the report
    int problemCount = 0;
    auto problem = [&](const std::string& what) {
        std::lock_guard<std::mutex> hold(lock);
        if (problemCount++ < 5) problems.push_back(what);
    };
    auto readStore = [&](vorn::RegFile& parsed) {
        if (!PathExistsFollowingLinks(store)) return false;
        return vorn::ParseRegFile(ReadBytesOrThrow(store), parsed) &&
               parsed.FindKey("Software\\Mirtland\\Vorn") &&
               parsed.FindKey("Software\\Mirtland\\Vorn")->values.size() == 10;
    };

    auto writer = [&](const char* name, char prefix) {
        for (int i = 1; i <= kRounds; ++i) {
            std::string said;
            const int exitCode =
                run({"--set", name + ("=" + std::string(1, prefix)) + std::to_string(i)}, said);
            if (exitCode != 0) {
                problem(std::string(name) + " round " + std::to_string(i) + " exit " +
                        std::to_string(exitCode) + ": " + said);
                continue;
            }
            vorn::RegFile parsed;
            if (!readStore(parsed)) {
                problem("store unreadable after " + std::string(name) + " round " +
                        std::to_string(i));
            } else if (int seen = Counter(parsed, name, prefix); seen != i) {
                problem(std::string(name) + " round " + std::to_string(i) + " reads back as " +
                        std::to_string(seen));
            }
        }
    };

    std::atomic<bool> done{false};
    int checks = 0;
    std::thread watcher([&] {
        int lastA = 0, lastB = 0;
        while (!done) {
            vorn::RegFile parsed;
            if (!readStore(parsed)) {
                problem("store torn or unparseable at look " + std::to_string(checks));
            } else {
                int a = Counter(parsed, "FileName_Win16", 'a');
                int b = Counter(parsed, "FileName_Mac", 'b');
                if (a < lastA || b < lastB) {
                    problem("a write was lost: a" + std::to_string(lastA) + " b" +
                            std::to_string(lastB) + " then a" + std::to_string(a) + " b" +
                            std::to_string(b));
                }
                lastA = std::max(lastA, a);
                lastB = std::max(lastB, b);
            }
            ++checks;
            // Leave the two cores to the copies under test.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::thread a(writer, "FileName_Win16", 'a');
    std::thread b(writer, "FileName_Mac", 'b');
    a.join();
    b.join();
    done = true;
    watcher.join();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);

    EXPECT_EQ(problemCount, 0) << ::testing::PrintToString(problems);
    EXPECT_GT(checks, 0);
    std::string shown;
    run({"--show"}, shown);
    EXPECT_NE(shown.find("FileName_Win16=a" + std::to_string(kRounds) + "\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("FileName_Mac=b" + std::to_string(kRounds) + "\n"), std::string::npos)
        << shown;
    EXPECT_EQ(ListDir(dir / "config/Mirtland"), std::vector<std::string>{"Vorn.reg"});
    RecordProperty("seconds", std::to_string(seconds.count()));
}

// The file named after `label` in vorngen's report of a run ("Mac   written  aM (9 bytes)"
// gives "aM"); empty when the report has no such line.
std::string WrittenFile(const std::string& report, const std::string& label) {
    std::string prefix = label;
    prefix.resize(6, ' ');
    prefix += "written  ";
    const auto at = report.find(prefix);
    if (at == std::string::npos) return {};
    const auto begin = at + prefix.size();
    const auto end = report.find(" (", begin);
    return end == std::string::npos ? std::string() : report.substr(begin, end - begin);
}

// One copy of vorngen switches the names of the Mac list and of the comma list between
// the pair "aM", "aE" and the pair "bM", "bE", both names in one --set, again and again,
// while another copy runs over and over with both files enabled. A run reads its settings
// as they stood at one moment: it writes both files of one pair, never one of each.
TEST(TwoCopiesOfVorngen, ARunTakesAllItsSettingsFromOneVersion) {
    constexpr int kRuns = 300;
    ScratchDir dir;
    const std::string config = dir / "config";
    const std::string out = dir / "out";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    WriteBytes(dir / "list.txt", "10.0.0.255\r\n");
    auto set = [&](char pair) {
        std::string output;
        const std::string p(1, pair);
        return RunProgram(
            {VORNGEN_PATH, "--set", "FileName_Mac=" + p + "M", "--set", "FileName_Etc=" + p + "E"},
            {"XDG_CONFIG_HOME=" + config}, output);
    };
    std::string output;
    ASSERT_EQ(RunProgram({VORNGEN_PATH, "--set", "WriteFile_Win32=0", "--set", "WriteFile_Mac=1",
                          "--set", "WriteFile_Etc=1"},
                         {"XDG_CONFIG_HOME=" + config}, output),
              0)
        << output;
    ASSERT_EQ(set('a'), 0);

    std::atomic<bool> done{false};
    std::atomic<int> failedSets{0};
    int sets = 0;
    std::thread setter([&] {
        for (; !done; ++sets) {
            if (set(sets % 2 ? 'a' : 'b') != 0) ++failedSets;
        }
    });
    std::vector<std::string> mixed;  // the first few, for the report
    int mixedRuns = 0;
    for (int i = 0; i < kRuns; ++i) {
        ProcessRun run;
        run.argv = {VORNGEN_PATH, dir / "list.txt"};
        run.env = {"XDG_CONFIG_HOME=" + config};
        run.cwd = out;
        run.mergeErr = true;
        const ProcessOutcome ran = RunProcess(run);
        const std::string mac = WrittenFile(ran.out, "Mac");
        const std::string etc = WrittenFile(ran.out, "Etc");
        const bool whole = ran.exitCode == 0 && mac.size() == 2 && etc.size() == 2 &&
                           mac[0] == etc[0] && mac[1] == 'M' && etc[1] == 'E';
        if (!whole && mixedRuns++ < 5) mixed.push_back(ran.out);
    }
    done = true;
    setter.join();

    EXPECT_EQ(mixedRuns, 0) << "of " << kRuns << " runs: " << ::testing::PrintToString(mixed);
    EXPECT_EQ(failedSets, 0);
    RecordProperty("sets", sets);
}

// ---------------------------------------------------------------------------------------
// A lock on the store that another process holds and does not let go of.

// A program whose standard output and standard error are read while it runs. A program
// still running after kHangGuard is killed, so that a hung one fails the test instead of
// hanging it; no wait is measured.
class Started {
public:
    static constexpr std::chrono::seconds kHangGuard{120};

    Started(const std::vector<std::string>& argv, const std::vector<std::string>& env)
        : deadline_(std::chrono::steady_clock::now() + kHangGuard) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        ProgramStart start;
        start.argv = argv;
        start.env = env;
        start.out = fds[1];
        start.err = fds[1];
        pid_ = StartProgram(start);
        close(fds[1]);
        out_ = fds[0];
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait(pid_);
        }
        if (out_ >= 0) close(out_);
    }

    // Reads until the program has printed `text`: false when it ended first, or was killed
    // at the hang guard.
    bool ReadUntil(const std::string& text) {
        while (output_.find(text) == std::string::npos) {
            if (!ReadSome()) return false;
        }
        return true;
    }
    // Reads to the end and waits for the program: its exit status, or -1 when it was
    // killed at the hang guard.
    int Finish() {
        while (ReadSome()) {
        }
        if (pid_ <= 0) return -1;
        const int status = killed_ ? -1 : Wait(pid_);
        if (killed_) Wait(pid_);
        pid_ = -1;
        return status;
    }
    const std::string& output() const { return output_; }

private:
    bool ReadSome() {
        if (out_ < 0 || killed_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        pollfd ready{out_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            if (pid_ > 0) kill(pid_, SIGKILL);
            killed_ = true;
            ADD_FAILURE() << "still running after " << kHangGuard.count() << " s: killed";
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    std::chrono::steady_clock::time_point deadline_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool killed_ = false;
    std::string output_;
};

class HeldStoreLock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string output;
        ASSERT_EQ(RunProgram({VORNGEN_PATH, "--set", "FileName_Mac=before.bcast"}, env, output), 0)
            << output;
        before = ReadBytesOrThrow(store);
    }

    ScratchDir scratch;
    std::string folder = scratch / "config/Mirtland";
    std::string store = folder + "/Vorn.reg";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + scratch / "config"};
    std::string before;
};

// vorngen --set waits for the lock a bounded time: after a moment it says what it waits
// for, in the end that it gave up, and it exits with 2 having stored nothing. Reading the
// settings takes no lock and is not held up.
TEST_F(HeldStoreLock, SetWaitsABoundedTimeSaysSoAndFails) {
    LockHolder holder(folder);
    ASSERT_TRUE(holder.held());
    std::string output;
    EXPECT_EQ(RunProgram({VORNGEN_PATH, "--show"}, env, output), 0) << output;
    EXPECT_NE(output.find("\nFileName_Mac=before.bcast\n"), std::string::npos) << output;

    Started set({VORNGEN_PATH, "--set", "FileName_Mac=after.bcast"}, env);
    EXPECT_EQ(set.Finish(), 2) << set.output();
    const std::string& said = set.output();
    const auto waiting =
        said.find("vorngen: waiting for the lock on the settings folder " + folder);
    const auto gaveUp = said.find("vorngen: the settings folder " + folder + " is still locked");
    EXPECT_NE(waiting, std::string::npos) << said;
    EXPECT_NE(gaveUp, std::string::npos) << said;
    EXPECT_LT(waiting, gaveUp) << said;
    EXPECT_NE(said.find(vorn::kMsgCannotWriteRegistry), std::string::npos) << said;
    EXPECT_EQ(ReadBytesOrThrow(store), before);
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Vorn.reg"});
}

// A --set that has begun to wait stores its value once the holder lets go.
TEST_F(HeldStoreLock, SetThatWaitsGoesOnWhenTheLockIsReleased) {
    LockHolder holder(folder);
    ASSERT_TRUE(holder.held());
    Started set({VORNGEN_PATH, "--set", "FileName_Mac=after.bcast"}, env);
    ASSERT_TRUE(set.ReadUntil("\n")) << set.output();
    EXPECT_EQ(
        set.output().rfind("vorngen: waiting for the lock on the settings folder " + folder, 0), 0u)
        << set.output();
    holder.Release();
    EXPECT_EQ(set.Finish(), 0) << set.output();
    EXPECT_EQ(std::count(set.output().begin(), set.output().end(), '\n'), 1) << set.output();
    SettingsValues now;
    int present = 0;
    ASSERT_TRUE(StoredSettings(store, now, present));
    EXPECT_EQ(now[vorn::Setting::FileName_Mac].text, "after.bcast");
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"Vorn.reg"});
}

}  // namespace
