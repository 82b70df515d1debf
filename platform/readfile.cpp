// Reading a whole file, on top of the system's InputFile.

#include <algorithm>

#include "platform/platform.h"

namespace vorn::platform {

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
    out.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            // The file may have grown since it was measured; read on up to the limit.
            if (out.size() >= maxBytes) {
                char probe;
                long long n = file.Read(&probe, 1, error);
                if (n < 0) return false;
                if (n > 0) {
                    tooLarge = true;
                    return false;
                }
                break;
            }
            out.resize(std::min<std::uint64_t>(maxBytes, out.size() + 4096));
        }
        long long n = file.Read(out.data() + have, out.size() - have, error);
        if (n < 0) return false;
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return true;
}

}  // namespace vorn::platform
