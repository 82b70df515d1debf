// The list loader: splitting a text into lines, normalising its line breaks, and loading
// both from a file. No line holds CR, LF or NUL; the lines and the normalised text agree
// with each other, with a plain byte-by-byte reading, and with what the file gives; the
// text area's text is the file's up to its first NUL.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzzcheck.h"
#include "generate/addresslist.h"
#include "text/error.h"

namespace {

// The loading rules, one byte at a time.
std::vector<std::string> PlainLines(std::string text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

// A file holding `bytes`, named by a path that open() takes.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) {
        fd_ = memfd_create("list", MFD_CLOEXEC);
        FUZZ_CHECK(fd_ >= 0);
        FUZZ_CHECK(write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string upToNul = text.substr(0, text.find('\0'));

    const vorn::AddressList list = vorn::AddressList::FromText(text);
    const std::vector<std::string> lines = list.ToVector();
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    }
    FUZZ_CHECK(lines == PlainLines(text));
    FUZZ_CHECK(vorn::AddressList::FromTextWithWideOffsets(text).ToVector() == lines);

    const std::string normalised = vorn::NormaliseLineBreaks(upToNul);
    const bool endsInBreak = !upToNul.empty() && (upToNul.back() == '\r' || upToNul.back() == '\n');
    FUZZ_CHECK(normalised == Joined(lines) + (endsInBreak ? "\r\n" : ""));
    FUZZ_CHECK(vorn::NormaliseLineBreaks(normalised) == normalised);
    FUZZ_CHECK(vorn::NormalisedSize(upToNul) == normalised.size());
    FUZZ_CHECK(vorn::AddressList::FromText(normalised).ToVector() == lines);

    // From a file: the whole list, and the text area's text with a small limit.
    MemoryFile file(text);
    FUZZ_CHECK(vorn::LoadAddressList(file.path()).ToVector() == lines);
    const std::size_t limit = size % 97;
    // The text area's text ends at the first NUL, however large the file is.
    const bool fits = upToNul.size() <= limit && normalised.size() <= limit;
    try {
        const std::string loaded(vorn::LoadListText(file.path(), limit));
        FUZZ_CHECK(fits);
        FUZZ_CHECK(loaded == upToNul);
    } catch (const vorn::Error& e) {
        FUZZ_CHECK(!fits);
        FUZZ_CHECK(std::string(e.what()) == vorn::kMsgTextTooLarge);
    }
    return 0;
}
