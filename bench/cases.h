#pragma once

// Each benchmark case is measured beside its floor in the same run; the table at the end
// pairs them up.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace vorn::bench {

using Body = std::function<void(benchmark::State&)>;

struct CaseOptions {
    double aim = 0;           // the ratio the case should stay within; 0 for none
    double perUnit = 1;       // show the time divided by this (e.g. per line)
    const char* unit = "";    // what one unit is, e.g. "line"
    double bytes = 0;         // bytes one iteration handles, for a throughput figure
    int repetitions = 0;      // 0: the command line's
    bool manualTime = false;  // the body sets each iteration's time itself
    double memoryAim = 0;     // the most the "peak_bytes" counter of ours may be; 0 for none
};

// Registers `ours` as "<label>" and `floor` as "<label> | floor: <floorLabel>".
void AddCase(const std::string& label, const std::string& floorLabel, Body ours, Body floor,
             const CaseOptions& options = {});

void RegisterCoreCases();
// vorngen over a large list, timed as a process beside a process that only writes.
void RegisterProcessCases(const std::string& vorngen);
void RegisterGuiCases();
// Destroys the windows of the GUI cases while the QApplication still exists.
void ReleaseGuiCases();
void RegisterStartupCases(const std::string& probe, const std::string& visible,
                          const std::string& bare);

}  // namespace vorn::bench
