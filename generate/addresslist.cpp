#include "generate/addresslist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "generate/generation.h"
#include "os/os.h"
#include "text/error.h"

namespace vorn {
namespace {

// The line breaks of a list, in one place: a CR LF, a lone CR and a lone LF are each one
// break (so LF CR is two). A break starts at each CR or LF that is not the LF of a CR LF;
// BreakAt gives the length of the break that starts at byte `i` of the `n` at `p`, 0
// where none does. The text itself ends before its first NUL (TextEnd).
inline bool StartsBreak(char c) {
    return c == '\n' || c == '\r';
}

inline std::size_t BreakAt(const char* p, std::size_t i, std::size_t n) {
    if (!StartsBreak(p[i])) return 0;
    return p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' ? 2 : 1;
}

// Where the first `c` at or after `from` stands among the `n` bytes at `p`; n where none does.
std::size_t Find(const char* p, std::size_t n, char c, std::size_t from) {
    const void* at = std::memchr(p + from, c, n - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - p) : n;
}

std::size_t TextEnd(const char* p, std::size_t n) {
    return Find(p, n, '\0', 0);
}

// Calls line(start, end, next) for each line of the `n` bytes at `p`, in order: the line
// is [start, end), and the next one starts at `next`, one past the text's end for a last
// line without a break. A last line that is empty is no line.
template <typename Line>
void ForEachLine(const char* p, std::size_t n, Line line) {
    // The lines before the next CR end in an LF: each is found by one memchr for its LF,
    // looked for only up to that CR, so that a text without CR costs one search a line as
    // the plainest splitter does. The next CR is looked for once the lines have reached it.
    std::size_t cr = Find(p, n, '\r', 0);
    std::size_t start = 0;
    while (start < n) {
        while (const void* at = std::memchr(p + start, '\n', cr - start)) {
            const auto lf = static_cast<std::size_t>(static_cast<const char*>(at) - p);
            line(start, lf, lf + 1);
            start = lf + 1;
        }
        if (cr == n) {
            if (start < n) line(start, n, n + 1);
            return;
        }
        const std::size_t next = cr + BreakAt(p, cr, n);
        line(start, cr, next);
        start = next;
        cr = Find(p, n, '\r', start);
    }
}

// What ReadUntilNul read.
struct Read {
    std::size_t size = 0;  // the bytes up to the first NUL, or all of them
    bool tooLarge = false;
};

// Reads the file's bytes up to its first NUL, or until more than `limit` bytes have
// been taken (tooLarge), into room that `grow(capacity, used)` makes: it returns where room
// for `capacity` bytes starts, its first `used` bytes kept. A regular file is read into room
// of its own size (of at most 64 MiB at first, the rest once a piece without a NUL is read),
// and its first piece is small, so that a huge file whose text ends early costs one piece;
// a pipe, or a file that grows meanwhile, into room that doubles. `cut`, when given, learns
// whether the text ended at a NUL and how many bytes follow it: all of them for a file of
// known size, else those of the last piece read.
template <typename Grow>
Read ReadUntilNul(os::InputFile& file, const std::string& name, std::size_t limit, Grow grow,
                  ListCut* cut = nullptr) {
    constexpr std::size_t kFirstPiece = 1024 * 1024;
    constexpr std::size_t kRoomAhead = 64 * 1024 * 1024;
    constexpr std::size_t kPipePiece = 64 * 1024;
    const long long size = file.Size();
    // The size, and one byte more to see the end.
    const std::size_t expected =
        size >= 0 ? std::min(static_cast<std::size_t>(size), limit) + 1 : kPipePiece;
    std::size_t capacity = std::min(expected, kRoomAhead);
    char* room = grow(capacity, 0);
    Read read;
    for (;;) {
        if (read.size > limit) {
            read.tooLarge = true;
            return read;
        }
        if (read.size == capacity) {
            capacity = read.size < expected ? expected : 2 * capacity;
            capacity = std::min(capacity, limit + 1);
            room = grow(capacity, read.size);
        }
        IoError error;
        const std::size_t want = capacity - read.size;
        const long long n =
            file.Read(room + read.size, read.size ? want : std::min(want, kFirstPiece), error);
        if (n < 0) throw CannotOpenError(name, error);
        if (n == 0) return read;
        const std::size_t piece = read.size;
        read.size += static_cast<std::size_t>(n);
        const std::size_t at = piece + TextEnd(room + piece, read.size - piece);
        if (at < read.size) {
            if (cut) {
                // A file that grew since its size was taken has at least what was read.
                const std::uint64_t readAfter = read.size - at - 1;
                const auto total = static_cast<std::uint64_t>(size);
                cut->atNul = true;
                cut->ignoredExact = size >= 0;
                cut->ignored = readAfter;
                if (size >= 0 && total > at + 1) cut->ignored = std::max(readAfter, total - at - 1);
            }
            read.size = at;
            return read;
        }
    }
}

// Room for the text that is not filled before it is read into; a byte is kept for the NUL
// after the text.
struct Room {
    std::unique_ptr<char[]> bytes;
    char* operator()(std::size_t capacity, std::size_t used) {
        auto room = std::make_unique_for_overwrite<char[]>(capacity + 1);
        if (used) std::memcpy(room.get(), bytes.get(), used);
        bytes = std::move(room);
        return bytes.get();
    }
};

}  // namespace

template <typename Offset>
AddressList AddressList::Split(std::shared_ptr<const void> owner, const char* text,
                               std::size_t size, Table<Offset> AddressList::*starts) {
    AddressList list;
    list.wide_ = std::is_same_v<Offset, std::uint64_t>;
    // Room for a line every eight bytes (an address takes more), which grows when a text
    // holds more; room never written takes no memory.
    Table<Offset>& table = list.*starts;
    table.reserve(size / 8 + 2);
    table.push_back(0);
    ForEachLine(text, size, [&](std::size_t, std::size_t, std::size_t next) {
        table.push_back(static_cast<Offset>(next));
    });
    list.count_ = table.size() - 1;
    list.owner_ = std::move(owner);
    list.text_ = text;
    return list;
}

AddressList AddressList::Split(std::shared_ptr<const void> owner, const char* text,
                               std::size_t size) {
    // The last entry may be one past the text's end.
    if (size < std::size_t{0xffffffff}) {
        return Split(std::move(owner), text, size, &AddressList::starts_);
    }
    return Split(std::move(owner), text, size, &AddressList::wideStarts_);
}

AddressList AddressList::FromText(std::string text) {
    text.resize(TextEnd(text.data(), text.size()));
    auto owner = std::make_shared<const std::string>(std::move(text));
    return Split(owner, owner->data(), owner->size());
}

AddressList AddressList::FromTextWithWideOffsets(std::string text) {
    text.resize(TextEnd(text.data(), text.size()));
    auto owner = std::make_shared<const std::string>(std::move(text));
    return Split(owner, owner->data(), owner->size(), &AddressList::wideStarts_);
}

AddressList AddressList::FromLines(const std::vector<std::string>& lines) {
    AddressList list;
    list.joined_ = true;
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size();
    auto text = std::make_shared<std::string>();
    text->reserve(total);
    for (const auto& line : lines) *text += line;
    list.text_ = text->data();
    list.owner_ = std::move(text);
    list.wide_ = total >= std::size_t{0xffffffff};
    auto fill = [&](auto& table) {
        using Offset = typename std::remove_reference_t<decltype(table)>::value_type;
        table.reserve(lines.size() + 1);
        std::size_t at = 0;
        table.push_back(0);
        for (const auto& line : lines) table.push_back(static_cast<Offset>(at += line.size()));
    };
    if (list.wide_) {
        fill(list.wideStarts_);
    } else {
        fill(list.starts_);
    }
    list.count_ = lines.size();
    return list;
}

std::vector<std::string> AddressList::ToVector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
}

std::string NormaliseLineBreaks(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::string out;
    out.reserve(NormalisedSize(text));
    ForEachLine(p, n, [&](std::size_t start, std::size_t end, std::size_t next) {
        out.append(p + start, end - start);
        if (next <= n) out += "\r\n";
    });
    return out;
}

std::size_t NormalisedSize(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    // A byte more for each break of one byte: each CR and LF, less the two of each CR LF.
    // Counted without a branch, in runs of a fixed length that the compiler can take many
    // bytes at a time (a run's counts fit a byte); the bytes after the last run one by one.
    constexpr std::size_t kRun = 128;
    std::size_t extra = 0;  // taken modulo 2^N: a run may end between the CR and LF of a pair
    std::size_t i = 0;
    for (; i + kRun < n; i += kRun) {
        const char* const q = p + i;
        unsigned char breaks = 0, pairs = 0;
        for (std::size_t j = 0; j < kRun; ++j) {
            breaks += static_cast<unsigned char>((q[j] == '\n') | (q[j] == '\r'));
            pairs += static_cast<unsigned char>((q[j] == '\r') & (q[j + 1] == '\n'));
        }
        extra += breaks;
        extra -= 2 * std::size_t{pairs};
    }
    for (; i < n; ++i) {
        if (BreakAt(p, i, n) == 2) {
            extra -= 1;  // the CR of a pair, whose LF is counted next
        } else {
            extra += StartsBreak(p[i]);
        }
    }
    return n + extra;
}

Error CannotOpenError(const std::string& name, const IoError& error) {
    const Message text = FormatText(kMsgCannotOpenFile, UserText(name));
    const bool refused =
        error.kind == IoFailure::UnsafeLink || error.kind == IoFailure::ForeignFile;
    if (!error) return Error(text);
    Message reason;
    if (error.kind == IoFailure::Other) {
        // The words of a failed write would not fit a read.
        reason = "読み込みに失敗しました";
        if (!error.detail.empty()) (reason += " (") += Message::FromUtf8(error.detail) += ")";
    } else {
        reason = DescribeFailure(error);
    }
    return Error(text, reason, refused);
}

ListText LoadListText(const std::string& name, std::size_t limit) {
    os::InputFile file;
    IoError error;
    if (!file.Open(name, true, error)) throw CannotOpenError(name, error);
    // The text ends at its first NUL, so a large file may hold a short text: it is read up
    // to the NUL or to one byte past the limit, never further (a huge file must not freeze
    // the program). Line breaks only grow when made CR LF, so a raw text over the limit is
    // refused as it stands.
    Room room;
    const Read read = ReadUntilNul(file, name, limit, std::ref(room));
    if (read.tooLarge) throw Error(kMsgTextTooLarge);
    ListText text(std::move(room.bytes), read.size);
    // Each break at most doubles, so a text of at most half the limit fits as it is.
    if (text.size() > limit / 2 && NormalisedSize(text) > limit) throw Error(kMsgTextTooLarge);
    return text;
}

AddressList LoadAddressList(const std::string& name, ListCut* cut) {
    os::InputFile file;
    IoError error;
    if (name == "-") {
        file.OpenStandardInput();
    } else if (!file.Open(name, false, error)) {
        throw CannotOpenError(name, error);
    }
    Room room;
    ListCut found;
    const Read read = ReadUntilNul(file, name, kMaxListSize, std::ref(room), &found);
    if (read.tooLarge) throw Error(kMsgListTooLarge);
    std::unique_ptr<char[]> text = std::move(room.bytes);
    // The NUL stands on a line of its own when the text before it ends with a break.
    const char last = read.size ? text[read.size - 1] : '\n';
    const bool newLine = last == '\n' || last == '\r';
    text[read.size] = '\0';
    const char* const bytes = text.get();
    AddressList list =
        AddressList::Split(std::shared_ptr<const char[]>(std::move(text)), bytes, read.size);
    if (found.atNul) found.line = list.size() + (newLine ? 1 : 0);
    if (cut) *cut = found;
    return list;
}

}  // namespace vorn
