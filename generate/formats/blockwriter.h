#pragma once

// What the writers of the client files share: the block that gathers a file's bytes for
// the sink, and the composing of one piece for each line of the list in place in it.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn::formats {

inline constexpr std::string_view kCrLf = "\r\n";

// Gathers a writer's small pieces and hands them to the sink in large blocks. This is the
// only buffer between a writer and the disk: the output file passes each block straight
// to the system.
class BlockWriter {
public:
    explicit BlockWriter(ByteSink& sink) : sink_(sink) { block_.reserve(kBlockSize + 512); }
    ~BlockWriter() { Flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    BlockWriter& operator<<(std::string_view bytes) {
        block_.append(bytes);
        if (block_.size() >= kBlockSize) Flush();
        return *this;
    }
    BlockWriter& operator<<(char byte) {
        block_.push_back(byte);
        return *this;
    }
    // `n` bytes of room at the block's end, to be written in place; Commit(end) then keeps
    // what was written up to `end`.
    char* Room(std::size_t n) {
        const std::size_t at = block_.size();
        block_.resize(at + n);
        return block_.data() + at;
    }
    void Commit(const char* end) {
        block_.resize(static_cast<std::size_t>(end - block_.data()));
        if (block_.size() >= kBlockSize) Flush();
    }
    void Flush() {
        if (!block_.empty()) sink_.Write(block_);
        block_.clear();
    }

private:
    // Measured on an 81 MB Win32 file: blocks of 256 KiB cost a quarter of the system
    // calls of 64 KiB ones and take no longer to fill; larger ones save nothing more that
    // is measurable, but add to the peak memory of a run over a large list.
    static constexpr std::size_t kBlockSize = 256 * 1024;
    ByteSink& sink_;
    std::string block_;
};

// Composes each line in place in the block: `compose(to, line)` writes at most
// `mostAround` bytes besides the line's own at `to` and returns where it stopped. Room is
// taken a run at a time; a line too long for the room left gets room of its own. Room is
// zeroed as it is made; runs of 1 KiB keep that to a few vector stores a line.
template <typename Compose>
void ComposeLines(BlockWriter& out, const AddressList& lines, std::size_t mostAround,
                  Compose compose) {
    constexpr std::size_t kRun = 1024;
    char* to = out.Room(kRun);
    char* end = to + kRun;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t most = mostAround + line.size();
        if (static_cast<std::size_t>(end - to) < most) {
            out.Commit(to);
            const std::size_t room = std::max(kRun, most);
            to = out.Room(room);
            end = to + room;
        }
        to = compose(to, line);
    }
    out.Commit(to);
}

// Each line i as `before`, i in decimal, `between`, the line's bytes and `after`, composed
// in place in the block. The part before the line's bytes is kept whole in `head_`, with
// the number as a decimal counter that is stepped a digit at a time, and is copied with one
// fixed-size move; so is `after`.
class NumberedLines {
    static constexpr std::size_t kHeadRoom = 96;  // the part before a line's bytes, at most
    static constexpr std::size_t kTailRoom = 8;   // and the part after
    static constexpr std::size_t kMostDigits = 20;

public:
    // `before`, the longest number and `between` fit in kHeadRoom bytes, `after` in
    // kTailRoom (the two registry files need 79 and 3).
    NumberedLines(std::string_view before, std::string_view between, std::string_view after)
        : before_(before.size()), between_(between), after_(after.size()) {
        std::memcpy(head_, before.data(), before.size());
        std::memcpy(tail_, after.data(), after.size());
        SetNumber(0);
    }

    // The most a line adds to its own bytes, with the room the fixed-size moves need.
    static constexpr std::size_t kMostAround = kHeadRoom + kTailRoom;

    char* Compose(char* to, std::string_view line) {
        std::memcpy(to, head_, kHeadRoom);
        to += headSize_;
        std::memcpy(to, line.data(), line.size());
        to += line.size();
        std::memcpy(to, tail_, kTailRoom);
        to += after_;
        Step();
        return to;
    }

private:
    void SetNumber(std::size_t number) {
        char* digits = head_ + before_;
        const auto result = std::to_chars(digits, digits + kMostDigits, number);
        digits_ = static_cast<std::size_t>(result.ptr - digits);
        std::memcpy(result.ptr, between_.data(), between_.size());
        headSize_ = before_ + digits_ + between_.size();
        number_ = number;
    }
    // Adds one: trailing nines become zeros and the digit before them goes up; a number
    // that gains a digit is written anew.
    void Step() {
        ++number_;
        char* const first = head_ + before_;
        char* d = first + digits_ - 1;
        while (*d == '9') {
            if (d == first) {
                SetNumber(number_);
                return;
            }
            *d-- = '0';
        }
        ++*d;
    }

    const std::size_t before_;
    const std::string_view between_;
    const std::size_t after_;
    std::size_t number_ = 0;
    std::size_t digits_ = 0;
    std::size_t headSize_ = 0;
    char head_[kHeadRoom] = {};
    char tail_[kTailRoom] = {};
};

// The registry files' lines: each line i as `before`, i, `between`, the line and `after`.
inline void WriteNumberedLines(BlockWriter& out, const AddressList& lines, std::string_view before,
                               std::string_view between, std::string_view after) {
    NumberedLines numbered(before, between, after);
    ComposeLines(out, lines, NumberedLines::kMostAround,
                 [&](char* to, std::string_view line) { return numbered.Compose(to, line); });
}

}  // namespace vorn::formats
