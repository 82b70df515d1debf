// vorngen as a whole process: a 1,000,000-line list with only the Win32 file enabled,
// beside a process that does nothing but stream the same file's bytes durably. vorngen runs
// under /usr/bin/time, which reports its peak resident memory: the kernel's account of a
// child started straight from this large process would carry this process's own peak.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "cases.h"
#include "generate/addresslist.h"
#include "generate/clientfiles.h"
#include "os/bytesink.h"
#include "settings/settingsstore.h"
#include "tests/support/process.h"

namespace vorn::bench {
namespace {

constexpr std::size_t kLines = 1000000;

struct ProcessResult {
    bool ok = false;
    long long nanoseconds = 0;  // from the spawn until the child was reaped
    double peakBytes = 0;       // its largest resident set
};

constexpr const char* kTimeProgram = "/usr/bin/time";

// Runs vorngen with `args` and XDG_CONFIG_HOME=`config`, its output to /dev/null. With
// `peakFile`, under /usr/bin/time, which writes the peak there (in KiB).
ProcessResult RunVorngen(const std::string& vorngen, const std::vector<std::string>& args,
                         const std::string& config, const std::string& peakFile = {}) {
    ProcessResult result;
    vorntest::ProcessRun run;
    if (!peakFile.empty()) run.argv = {kTimeProgram, "-f", "%M", "-o", peakFile};
    run.argv.push_back(vorngen);
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = {"XDG_CONFIG_HOME=" + config};
    run.outPath = "/dev/null";
    const vorntest::ProcessOutcome ran = vorntest::RunProcess(run);
    if (!ran.started) return result;
    result.nanoseconds = ran.endedAt - ran.startedAt;
    result.ok = ran.exitCode == 0;
    if (!peakFile.empty()) {
        long long kib = 0;
        FILE* f = std::fopen(peakFile.c_str(), "r");
        const bool read = f && std::fscanf(f, "%lld", &kib) == 1;
        if (f) std::fclose(f);
        result.ok = result.ok && read;
        result.peakBytes = static_cast<double>(kib) * 1024;
    }
    return result;
}

// As a writer of the program streams a file: pieces of this size, each written as it is
// made.
constexpr std::size_t kPiece = 64 * 1024;

// Writes `bytes` to a new temporary file beside `path` piece by piece through a buffer of
// kPiece bytes, makes it durable, puts it in place of `path` and makes the folder durable.
// Any failure ends the process with status 1.
void StreamedAtomicReplace(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".floor-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) _exit(1);
    static char piece[kPiece];
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, bytes.size() - at);
        std::memcpy(piece, bytes.data() + at, size);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = write(fd, piece + done, size - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) _exit(1);
    const std::string folder = path.substr(0, path.find_last_of('/'));
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || fsync(dfd) != 0) _exit(1);
    close(dfd);
}

// vorngen's --set arguments that turn on only `file`, named `name`.
std::vector<std::string> OnlyFile(ClientFile file, const std::string& name) {
    std::vector<std::string> settings;
    for (const ClientFileFormat& format : kClientFiles) {
        const SettingPair pair = format.settings;
        const bool on = format.file == file;
        settings.insert(settings.end(),
                        {"--set", std::string(SettingName(pair.enabled)) + (on ? "=1" : "=0")});
        if (on)
            settings.insert(settings.end(),
                            {"--set", std::string(SettingName(pair.fileName)) + "=" + name});
    }
    return settings;
}

// A child of this process does `job` and ends; timed from the fork until it is reaped.
template <typename Job>
ProcessResult RunChild(Job job) {
    ProcessResult result;
    const pid_t parent = getpid();
    const long long start = Now();
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        vorntest::TieToParent(parent);
        job();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return result;
    result.nanoseconds = Now() - start;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

template <typename Run>
void TimeProcess(benchmark::State& state, Run run, bool showPeak) {
    double peak = 0;
    for (auto _ : state) {
        const ProcessResult r = run();
        if (!r.ok) {
            state.SkipWithError("the process failed");
            break;
        }
        if (r.peakBytes > peak) peak = r.peakBytes;
        state.SetIterationTime(static_cast<double>(r.nanoseconds) / 1e9);
    }
    if (showPeak) state.counters["peak_bytes"] = peak;
}

// vorngen's peak memory over a list of 10,000,000 lines, with only the comma list on, whose
// file is about the list's size. The aim: the list's bytes, four bytes a line
// for where each line starts, and 16 MB for the rest.
void RegisterPeakCase(const std::string& vorngen) {
    constexpr std::size_t kPeakLines = 10000000;
    static ScratchDir dir;
    const std::string config = dir.File("config");
    const std::string list = dir.File("list.txt");
    const std::string peakFile = dir.File("peak");
    // Addresses that differ from each other, so that the list check finds nothing to report.
    std::string text;
    text.reserve(kPeakLines * 17);
    for (std::size_t i = 0; i < kPeakLines; ++i) {
        char buffer[32];
        const int n = std::snprintf(buffer, sizeof buffer, "%zu.%zu.%zu.255\r\n", 1 + i / 65536,
                                    (i / 256) % 256, i % 256);
        text.append(buffer, static_cast<std::size_t>(n));
    }
    WriteFileOrDie(list, text);
    const std::vector<std::string> settings = OnlyFile(ClientFile::Etc, dir.File("out-etc"));
    if (!RunVorngen(vorngen, settings, config).ok) {
        std::fprintf(stderr, "%s --set failed; its peak memory is not measured\n", vorngen.c_str());
        return;
    }
    CaseOptions options;
    options.manualTime = true;
    options.repetitions = 1;
    options.memoryAim = static_cast<double>(text.size() + 4 * kPeakLines + 16 * 1000 * 1000);
    AddCase(
        "vorngen peak memory, 10000000 lines, Etc",
        "a process reading the same list file whole (open, fstat, one read() into room of "
        "its size)",
        [=](benchmark::State& state) {
            TimeProcess(
                state, [&] { return RunVorngen(vorngen, {list}, config, peakFile); }, true);
        },
        [=](benchmark::State& state) {
            TimeProcess(
                state,
                [&] { return RunChild([&] { benchmark::DoNotOptimize(RawReadFile(list)); }); },
                false);
        },
        options);
}

}  // namespace

void RegisterProcessCases(const std::string& vorngen) {
    static ScratchDir dir;
    const std::string config = dir.File("config");
    const std::string list = dir.File("list.txt");
    const std::string output = dir.File("out-win32.reg");
    const std::string peakFile = dir.File("peak");
    std::string text;
    for (const std::string& line : AddressLines(kLines)) text += line + "\r\n";
    WriteFileOrDie(list, text);
    const std::vector<std::string> settings = OnlyFile(ClientFile::Win32, output);
    const ProcessResult set = RunVorngen(vorngen, settings, config);
    if (!set.ok || access(kTimeProgram, X_OK) != 0) {
        std::fprintf(stderr, "%s --set failed, or no %s; the vorngen run is not measured\n",
                     vorngen.c_str(), kTimeProgram);
        return;
    }
    StringSink sink;
    WriteWin32RegFile(sink, AddressList::FromText(text));
    auto bytes = std::make_shared<std::string>(sink.data());
    const double listBytes = static_cast<double>(text.size());

    CaseOptions options;
    options.aim = 1.15;
    options.manualTime = true;
    options.repetitions = 7;
    // As over 10,000,000 lines: the list's bytes, four bytes a line for where each line
    // starts, and 16 MB for the rest (the list check's search for repeats among them).
    options.memoryAim = listBytes + 4.0 * kLines + 16 * 1000 * 1000;
    AddCase(
        "vorngen, 1000000 lines, Win32 only (process)",
        "a process streaming the Win32 file's bytes (" + std::to_string(bytes->size() / 1000000) +
            " MB) to a temporary file in 64 KiB pieces, fsync, rename, fsync of the folder",
        [=](benchmark::State& state) {
            TimeProcess(
                state, [&] { return RunVorngen(vorngen, {list}, config, peakFile); }, true);
        },
        [=](benchmark::State& state) {
            TimeProcess(
                state, [&] { return RunChild([&] { StreamedAtomicReplace(output, *bytes); }); },
                false);
        },
        options);
    RegisterPeakCase(vorngen);
}

}  // namespace vorn::bench
