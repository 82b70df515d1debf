// Reading a whole file, on top of the system's InputFile.

#include <algorithm>

#include "os/os.h"

namespace vorn::os {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kProbeChunk = 4 * 1024;
constexpr std::size_t kLargeChunk = 1024 * 1024;

}  // namespace

ReadEnd ReadToEnd(InputFile& file, std::size_t limit, std::string& out, IoError& error,
                  const std::function<std::size_t(const std::string&, std::size_t)>& stop) {
    out.clear();
    // After a short read, which most likely met the end, a small read looks before more
    // room is made. Nothing is read or made room for beyond the chunk where `stop` stops:
    // a huge sparse file costs one piece. A file of known size is given room of its size
    // once its first piece is read, so that its text is never moved again.
    const long long size = file.Size();
    std::size_t expected = 0;  // the size, and one byte more to see the end
    if (size >= 0) {
        expected = std::min(static_cast<std::size_t>(size), limit) + 1;
        out.reserve(std::min(expected, kLargeChunk) + kProbeChunk);
    }
    bool shortRead = false;
    for (;;) {
        const std::size_t have = out.size();
        if (have > limit) return ReadEnd::TooLarge;
        const std::size_t chunk = shortRead         ? kProbeChunk
                                  : have < expected ? std::min(expected - have, kLargeChunk)
                                                    : kReadChunk;
        const std::size_t want = std::min(chunk, limit + 1 - have);
        if (have > 0 && out.capacity() < expected + kProbeChunk)
            out.reserve(expected + kProbeChunk);
        out.resize(have + want);
        long long n = file.Read(out.data() + have, want, error);
        if (n < 0) {
            out.resize(have);
            return ReadEnd::Failed;
        }
        out.resize(have + static_cast<std::size_t>(n));
        if (n == 0) return ReadEnd::End;
        if (stop) {
            const std::size_t at = stop(out, have);
            if (at != std::string::npos) {
                out.resize(at);
                return ReadEnd::Stopped;
            }
        }
        shortRead = static_cast<std::size_t>(n) < want;
    }
}

bool ReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& out,
                   bool& tooLarge, IoError& error) {
    tooLarge = false;
    out.clear();
    InputFile file;
    if (!file.Open(path, true, error)) return false;
    long long size = file.Size();
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) {
        tooLarge = size >= 0;
        if (!tooLarge) error = IoError{IoFailure::NotRegular, {}};
        return false;
    }
    // The file may have grown since it was measured; it is read on up to the limit.
    const auto limit =
        static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, out.max_size() - 1));
    switch (ReadToEnd(file, limit, out, error)) {
        case ReadEnd::End:
        case ReadEnd::Stopped:
            return true;
        case ReadEnd::TooLarge:
            tooLarge = true;
            return false;
        case ReadEnd::Failed:
            break;
    }
    return false;
}

}  // namespace vorn::os
