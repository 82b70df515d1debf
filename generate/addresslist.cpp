#include "generate/addresslist.h"

#include <cstring>

#include "platform/error.h"
#include "platform/platform.h"

namespace vorn {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Reads the file's bytes up to its first NUL, or until more than `limit` bytes have
// been taken. Returns false when it stopped at the limit.
bool ReadUntilNul(platform::InputFile& file, const std::string& name, std::size_t limit,
                  std::string& out) {
    out.clear();
    IoError error;
    long long size = file.Size();
    if (size > 0) out.reserve(std::min(static_cast<std::size_t>(size), limit) + 1);
    for (;;) {
        std::size_t have = out.size();
        if (have > limit) return false;
        std::size_t want = std::min(kReadChunk, limit + 1 - have);
        out.resize(have + want);
        long long n = file.Read(out.data() + have, want, error);
        if (n < 0) throw Error(FormatMessage(kMsgCannotOpenFile, name));
        out.resize(have + static_cast<std::size_t>(n));
        if (n == 0) return true;
        if (const void* nul = std::memchr(out.data() + have, '\0', static_cast<std::size_t>(n))) {
            out.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - out.data()));
            return true;
        }
    }
}

}  // namespace

AddressList AddressList::FromText(std::string text) {
    AddressList list;
    auto nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    list.text_ = std::move(text);
    const char* data = list.text_.data();
    const std::size_t n = list.text_.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        // memchr-speed scan for the next line break of either kind.
        const char* p = data + i;
        const char* end = data + n;
        while (p < end && *p != '\n' && *p != '\r') ++p;
        i = static_cast<std::size_t>(p - data);
        if (i >= n) break;
        list.lines_.emplace_back(start, i - start);
        i += (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < n) list.lines_.emplace_back(start, n - start);
    return list;
}

AddressList AddressList::FromLines(const std::vector<std::string>& lines) {
    AddressList list;
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size();
    list.text_.reserve(total);
    for (const auto& line : lines) {
        list.lines_.emplace_back(list.text_.size(), line.size());
        list.text_ += line;
    }
    return list;
}

std::vector<std::string> AddressList::ToVector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
}

std::string NormaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = text.find_first_of("\r\n", i);
        if (next == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, next - i));
        out += "\r\n";
        i = next + ((text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1);
    }
    return out;
}

std::string LoadListText(const std::string& name, std::size_t limit) {
    platform::InputFile file;
    IoError error;
    if (!file.Open(name, true, error)) throw Error(FormatMessage(kMsgCannotOpenFile, name));
    // Line breaks only grow under normalisation, so a file larger than the limit is
    // refused before anything is read (a huge file must not freeze the program), and so is
    // a raw text over the limit from a file that grew meanwhile.
    if (file.Size() > static_cast<long long>(limit)) throw Error(kMsgTextTooLarge);
    std::string raw;
    if (!ReadUntilNul(file, name, limit, raw)) throw Error(kMsgTextTooLarge);
    std::string text = NormaliseLineBreaks(raw);
    if (text.size() > limit) throw Error(kMsgTextTooLarge);
    return text;
}

AddressList LoadAddressList(const std::string& name) {
    platform::InputFile file;
    IoError error;
    if (name == "-") {
        file.OpenStandardInput();
    } else if (!file.Open(name, false, error)) {
        throw Error(FormatMessage(kMsgCannotOpenFile, name));
    }
    std::string raw;
    ReadUntilNul(file, name, std::string().max_size() - 1, raw);
    return AddressList::FromText(std::move(raw));
}

}  // namespace vorn
