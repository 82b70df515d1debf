// Start-up, timed as processes: from the moment the process is spawned to the moment its
// main window has been painted and the event loop is about to wait, on the offscreen
// platform. The program starts as a first run each time (an empty config folder).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "cases.h"
#include "tests/support/process.h"

namespace vorn::bench {
namespace {

struct ProbeResult {
    bool ok = false;
    long long nanoseconds = 0;
    int width = 0, height = 0;
};

// `fresh`: start from an empty config folder (a first run); else keep the store as the
// last run left it.
ProbeResult RunProbe(const std::vector<std::string>& argv, const std::string& config,
                     bool fresh = true) {
    ProbeResult result;
    std::error_code ec;
    if (fresh) std::filesystem::remove_all(config, ec);
    std::filesystem::create_directories(config + "/run", ec);
    std::filesystem::permissions(config + "/run", std::filesystem::perms::owner_all, ec);

    vorntest::ProcessRun run;
    run.argv = argv;
    run.env = {"XDG_CONFIG_HOME=" + config, "QT_QPA_PLATFORM=offscreen"};
    if (!std::getenv("XDG_RUNTIME_DIR")) run.env.push_back("XDG_RUNTIME_DIR=" + config + "/run");
    // The offscreen platform's warnings are of no interest here.
    run.errPath = "/dev/null";
    const vorntest::ProcessOutcome ran = vorntest::RunProcess(run);
    long long idle = 0;
    if (ran.exitCode == 0 &&
        std::sscanf(ran.out.c_str(), "%lld %d %d", &idle, &result.width, &result.height) == 3) {
        result.ok = true;
        result.nanoseconds = idle - ran.startedAt;
    }
    return result;
}

void TimeProbe(benchmark::State& state, const std::vector<std::string>& argv,
               const std::string& config, bool fresh = true) {
    for (auto _ : state) {
        ProbeResult r = RunProbe(argv, config, fresh);
        if (!r.ok) {
            state.SkipWithError("the probe did not report");
            break;
        }
        state.SetIterationTime(static_cast<double>(r.nanoseconds) / 1e9);
    }
}

}  // namespace

void RegisterStartupCases(const std::string& probe, const std::string& visible,
                          const std::string& bare) {
    static ScratchDir dir;
    const std::string config = dir.File("config");
    // The bare window takes the size the program's main window has.
    ProbeResult first = RunProbe({probe}, config);
    if (!first.ok) {
        std::fprintf(stderr, "start-up probe %s did not report; start-up not measured\n",
                     probe.c_str());
        return;
    }
    const std::vector<std::string> bareArgs = {bare, std::to_string(first.width),
                                               std::to_string(first.height)};
    const std::string bareFloor =
        "a bare Qt program showing an empty QMainWindow of the same size (" +
        std::to_string(first.width) + " x " + std::to_string(first.height) + ")";
    const std::string visibleFloor =
        "a Qt program showing the main window's visible content in its fonts (menu caption, "
        "two pictured buttons, text area, status line), no dialogs, no store";
    CaseOptions options;
    options.aim = 1.10;
    options.manualTime = true;
    options.repetitions = 21;
    CaseOptions informative = options;
    informative.aim = 0;

    // A first run each time: the probe's configuration folder is removed before each start.
    AddCase(
        "start-up to idle, first run (process)", visibleFloor,
        [=](benchmark::State& state) { TimeProbe(state, {probe}, config); },
        [=](benchmark::State& state) { TimeProbe(state, {visible}, config); }, options);
    AddCase(
        "start-up to idle, first run, against the bare window", bareFloor,
        [=](benchmark::State& state) { TimeProbe(state, {probe}, config); },
        [=](benchmark::State& state) { TimeProbe(state, bareArgs, config); }, informative);

    // With the store set up, as on every later start.
    const std::string kept = dir.File("config-kept");
    RunProbe({probe}, kept);
    AddCase(
        "start-up to idle, store set up (process)", visibleFloor,
        [=](benchmark::State& state) { TimeProbe(state, {probe}, kept, false); },
        [=](benchmark::State& state) { TimeProbe(state, {visible}, kept, false); }, options);
    AddCase(
        "start-up to idle, store set up, against the bare window", bareFloor,
        [=](benchmark::State& state) { TimeProbe(state, {probe}, kept, false); },
        [=](benchmark::State& state) { TimeProbe(state, bareArgs, kept, false); }, informative);
}

}  // namespace vorn::bench
