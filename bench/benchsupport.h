#pragma once

// Shared pieces of the benchmarks: scratch folders, address lists, and the floors that
// each case is measured against.

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/scratchdir.h"
#include "text/messagesink.h"

namespace vorn::bench {

// A scratch folder under $VORN_BENCH_DIR (else the tests' default), so that the files of a
// benchmark can be put on the disk that is to be measured.
class ScratchDir : public vorntest::ScratchDir {
public:
    ScratchDir();
};

// n broadcast addresses of a plausible office network, each a line without a break.
std::vector<std::string> AddressLines(std::size_t n);

// Address lines joined by CR LF, lone LF and lone CR in turn, until the text holds
// `bytes` bytes (the last line may be cut short).
std::string MixedBreakText(std::size_t bytes);

// The floor of an output file: the same bytes given whole to one write() on a temporary
// file in the same folder, then fsync, rename over `path` and fsync of the folder, as any
// durable atomic replace must do. Aborts on failure.
void RawAtomicReplace(const std::string& path, const std::string& bytes);

// The monotonic clock in nanoseconds, for timing processes.
long long Now();

// Reads a whole file with one open, fstat and read; aborts on failure.
std::string RawReadFile(const std::string& path);

void WriteFileOrDie(const std::string& path, const std::string& bytes);

class NullMessages final : public MessageSink {
public:
    void ShowMessage(const Message&) override {}
};

}  // namespace vorn::bench
