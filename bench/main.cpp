// Runs every case beside its floor and prints the table: case, our time, floor, ratio.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cases.h"

#ifdef VORN_BENCH_GUI
#include <QApplication>
#include <QByteArray>
#endif

namespace vorn::bench {
namespace {

// Ties one table row to its two registered benchmarks. The two names are the keys under which the
// reporter files its results, so they must match the registered names exactly and differ from
// those of every other case.
struct Case {
    std::string label;
    std::string floorLabel;
    std::string oursName;
    std::string floorName;
    CaseOptions options;
};

// Built on first use and filled by AddCase. The table's rows follow the order of registration,
// even though the runs themselves are interleaved.
std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

// The library gives the time per iteration in the run's own unit, and the multiplier is that
// unit's count per second: 2.5 us becomes 2.5 * 1e9 / 1e6 = 2500 ns.
double ToNanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Keeps the median of each benchmark (or its only run) while the console shows progress.
class TableReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run leaves no time behind, only its message, so it cannot pass for a fast
            // one.
            if (run.error_occurred) {
                errors_[run.run_name.function_name] = run.error_message;
                continue;
            }
            // The function name is the bare registered name, without the suffixes the library adds
            // for repetitions, iterations or aggregates, so it can be matched with the names in
            // Case.
            const std::string name = run.run_name.function_name;
            if (auto peak = run.counters.find("peak_bytes"); peak != run.counters.end()) {
                // Other aggregates, such as the mean or the standard deviation, carry the same
                // counter and would overwrite the median.
                if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median") {
                    peaks_[name] = peak->second.value;
                }
            }
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians_[name] = ToNanoseconds(run);
            } else if (!medians_.count(name)) {
                singles_[name] = ToNanoseconds(run);
            }
        }
    }

    // Prefers the median to a single run. When neither is known it returns false and leaves ns as
    // it was.
    bool Find(const std::string& name, double& ns) const {
        if (auto it = medians_.find(name); it != medians_.end()) return ns = it->second, true;
        if (auto it = singles_.find(name); it != singles_.end()) return ns = it->second, true;
        return false;
    }
    bool Peak(const std::string& name, double& bytes) const {
        auto it = peaks_.find(name);
        return it != peaks_.end() && (bytes = it->second, true);
    }
    std::string Error(const std::string& name) const {
        auto it = errors_.find(name);
        return it == errors_.end() ? std::string() : it->second;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
    std::map<std::string, double> peaks_;  // the median of each case's peak memory
    std::map<std::string, std::string> errors_;
};

std::string FormatTime(double ns) {
    char buffer[32];
    if (ns < 1e3) {
        std::snprintf(buffer, sizeof buffer, "%.1f ns", ns);
    } else if (ns < 1e6) {
        std::snprintf(buffer, sizeof buffer, "%.2f us", ns / 1e3);
    } else if (ns < 1e9) {
        std::snprintf(buffer, sizeof buffer, "%.2f ms", ns / 1e6);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f s", ns / 1e9);
    }
    return buffer;
}

// Only the time is divided by perUnit, while the throughput is taken from the whole iteration. For
// 6,553,400 ns over 65,534 lines and 1,000,000 bytes this gives "100.0 ns/line (153 MB/s)".
std::string FormatFigure(double ns, const CaseOptions& o) {
    std::string text = FormatTime(ns / o.perUnit);
    if (*o.unit) text += std::string("/") + o.unit;
    if (o.bytes > 0 && ns > 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, " (%.0f MB/s)", o.bytes / (ns / 1e9) / 1e6);
        text += buffer;
    }
    return text;
}

void PrintTable(const TableReporter& reporter) {
    std::printf("\n%-44s %-26s %-26s %8s  %s\n", "case", "ours", "floor", "ratio", "aim");
    std::printf("%s\n", std::string(118, '-').c_str());
    int missed = 0;
    std::vector<std::string> shownFloors;
    for (const Case& c : Cases()) {
        double ours = 0, floor = 0;
        const bool haveOurs = reporter.Find(c.oursName, ours);
        const bool haveFloor = reporter.Find(c.floorName, floor);
        // A case with a time on just one side still gets its row, with a dash for the other side
        // and for the ratio.
        if (!haveOurs && !haveFloor) {
            std::string why = reporter.Error(c.oursName);
            if (why.empty()) why = reporter.Error(c.floorName);
            if (!why.empty()) std::printf("%-44s error: %s\n", c.label.c_str(), why.c_str());
            continue;  // filtered out
        }
        std::string ratio = "-";
        std::string aim;
        if (c.options.aim > 0) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "<= %gx", c.options.aim);
            aim = buffer;
        }
        // Without both times the aim is shown with no verdict and is not counted as missed. The
        // unrounded ratio decides: 1.251 against an aim of 1.25 prints as 1.25x and still misses.
        if (haveOurs && haveFloor && floor > 0) {
            char buffer[32];
            const double r = ours / floor;
            std::snprintf(buffer, sizeof buffer, "%.2fx", r);
            ratio = buffer;
            if (c.options.aim > 0) {
                aim += r <= c.options.aim ? "  met" : "  MISSED";
                if (r > c.options.aim) ++missed;
            }
        }
        shownFloors.push_back(c.floorLabel);
        std::printf("%-44s %-26s %-26s %8s  %s\n", c.label.c_str(),
                    haveOurs ? FormatFigure(ours, c.options).c_str() : "-",
                    haveFloor ? FormatFigure(floor, c.options).c_str() : "-", ratio.c_str(),
                    aim.c_str());
        double peak = 0;
        if (c.options.memoryAim > 0 && reporter.Peak(c.oursName, peak)) {
            const bool met = peak <= c.options.memoryAim;
            if (!met) ++missed;
            // The peak is cut, not rounded, to tenths of a megabyte: 12,345,678 bytes give 123
            // tenths, printed as "12.3 MB". The verdict above compares the full byte counts.
            std::printf("%-44s %-26s %-26s %8s  <= %.1f MB  %s\n", "  peak memory (ours)",
                        (std::to_string(static_cast<long long>(peak / 1e5) / 10) + "." +
                         std::to_string(static_cast<long long>(peak / 1e5) % 10) + " MB")
                            .c_str(),
                        "", "", c.options.memoryAim / 1e6, met ? "met" : "MISSED");
        }
    }
    std::printf("\nFloors:\n");
    std::map<std::string, bool> seen;
    for (const std::string& floor : shownFloors) {
        // Looking up a new text inserts it as false, so a floor shared by several cases is printed
        // once, where it first appeared.
        if (seen[floor]) continue;
        seen[floor] = true;
        std::printf("  %s\n", floor.c_str());
    }
    if (missed) std::printf("\n%d figure(s) missed their aim.\n", missed);
}

}  // namespace

void AddCase(const std::string& label, const std::string& floorLabel, Body ours, Body floor,
             const CaseOptions& options) {
    Case c{label, floorLabel, label, label + " | floor", options};
    // The loop holds pointers into c, and comparing them picks the body that belongs to each name;
    // c may therefore be moved into the list only after the loop.
    for (auto* pair : {&c.oursName, &c.floorName}) {
        Body& body = pair == &c.oursName ? ours : floor;
        auto* b = benchmark::RegisterBenchmark(pair->c_str(), body);
        b->Unit(benchmark::kMicrosecond);
        // A count set on the benchmark itself takes precedence over the repetitions flag from the
        // command line.
        if (options.repetitions > 0) b->Repetitions(options.repetitions);
        // The body reports its own time here, and each repetition runs it exactly once, whatever
        // the minimum time asks for.
        if (options.manualTime) b->UseManualTime()->Iterations(1);
    }
    Cases().push_back(std::move(c));
}

}  // namespace vorn::bench

int main(int argc, char** argv) {
    // Sensible defaults that the command line may override: medians of interleaved
    // repetitions, since the machines are shared.
    std::vector<char*> args(argv, argv + argc);
    // The argument list points into these strings, so they must stay alive and unchanged while the
    // flags are parsed.
    std::vector<std::string> defaults = {
        "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
    std::vector<char*> all{argv[0]};
    for (auto& d : defaults) all.push_back(d.data());
    // The user's flags come after the defaults because the last value of a repeated flag wins.
    for (int i = 1; i < argc; ++i) all.push_back(argv[i]);
    // Taken before the closing null pointer is added, which argv conventionally has but argc does
    // not count.
    int count = static_cast<int>(all.size());
    all.push_back(nullptr);

    vorn::bench::RegisterCoreCases();
    vorn::bench::RegisterProcessCases(VORNGEN_PATH);
#ifdef VORN_BENCH_GUI
    // The windows run on the offscreen platform, against a store of their own.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_LOGGING_RULES", "default.warning=false", 0);  // the offscreen platform's chatter
    // Qt sees the program name alone, not the benchmark flags. QApplication keeps a reference to
    // this count, so it must outlive the application object.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    vorn::bench::RegisterGuiCases();
    // The probes are looked for beside this program: "build/bench" gives "build", and a name
    // without a slash gives the current folder.
    const std::string self = argv[0];
    const std::string folder = self.find('/') == std::string::npos
                                   ? std::string(".")
                                   : self.substr(0, self.find_last_of('/'));
    vorn::bench::RegisterStartupCases(folder + "/vorn-startup-probe",
                                      folder + "/visible-window-probe",
                                      folder + "/bare-window-probe");
#endif

    // Takes out the flags it knows and lowers count to match; whatever remains is reported as
    // unrecognised and ends the program.
    benchmark::Initialize(&count, all.data());
    if (benchmark::ReportUnrecognizedArguments(count, all.data())) return 1;
    // Progress goes to standard error; the table alone to standard output.
    vorn::bench::TableReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    vorn::bench::PrintTable(reporter);
    benchmark::Shutdown();
#ifdef VORN_BENCH_GUI
    // The fixture is a static that holds widgets, so it is destroyed here, while the QApplication
    // still exists, rather than after main returns.
    vorn::bench::ReleaseGuiCases();
#endif
    return 0;
}
