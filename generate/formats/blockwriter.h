#pragma once

// What the writers of the client files share: the block that gathers a file's bytes for
// the sink, and the composing of one piece for each line of the list in place in it.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn::formats {

inline constexpr std::string_view kCrLf = "\r\n";

// Gathers a writer's small pieces and hands them to the sink in large blocks. This is the
// only buffer between a writer and the disk: the output file passes each block straight
// to the system. The block is not zeroed: its bytes are written before they are handed on.
class BlockWriter {
public:
    explicit BlockWriter(ByteSink& sink)
        : sink_(sink), block_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}
    ~BlockWriter() { Flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    BlockWriter& operator<<(std::string_view bytes) {
        if (capacity_ - size_ < bytes.size()) {
            Flush();
            if (bytes.size() >= capacity_) {
                sink_.Write(bytes);
                return *this;
            }
        }
        std::memcpy(block_.get() + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
        return *this;
    }
    BlockWriter& operator<<(char byte) {
        if (size_ == capacity_) Flush();
        block_[size_++] = byte;
        return *this;
    }
    // At least `n` bytes of room at the block's end, to be written in place; `end` learns
    // where the room ends. Commit(to) then keeps what was written up to `to`.
    char* Room(std::size_t n, char*& end) {
        if (capacity_ - size_ < n) {
            Flush();
            if (capacity_ < n) {  // a line longer than a block
                block_ = std::make_unique_for_overwrite<char[]>(n);
                capacity_ = n;
            }
        }
        end = block_.get() + capacity_;
        return block_.get() + size_;
    }
    void Commit(const char* to) { size_ = static_cast<std::size_t>(to - block_.get()); }
    void Flush() {
        if (size_ != 0) sink_.Write(std::string_view(block_.get(), size_));
        size_ = 0;
    }

private:
    // Each write() costs the system more than the copy of its bytes: measured on a 5 MB
    // Win32 file, the processor time of the whole durable write falls by a fifth from
    // blocks of 256 KiB to blocks of 1 MiB, and by a fifth again from 64 KiB to 256 KiB.
    // Larger ones save little more, and add to the peak memory of a run over a large list.
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    ByteSink& sink_;
    std::unique_ptr<char[]> block_;
    std::size_t capacity_ = kBlockSize;
    std::size_t size_ = 0;
};

// Copies `n` bytes. A piece of 4 to 16 bytes, as an address line is, goes as two fixed-size
// moves that may overlap, without a call.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
    if (n - 8 <= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n - 4 <= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        std::memcpy(to, from, n);
    }
}

// Composes each line in place in the block: `compose(to, line)` writes at most
// `mostAround` bytes besides the line's own at `to` and returns where it stopped. The room
// left in the block is checked once a line; when a line does not fit, the block goes to the
// sink, and a line longer than a block gets room of its own.
template <typename Compose>
void ComposeLines(BlockWriter& out, const AddressList& lines, std::size_t mostAround,
                  Compose compose) {
    char* end = nullptr;
    char* to = out.Room(0, end);
    lines.ForEach([&](std::string_view line) {
        const std::size_t most = mostAround + line.size();
        if (static_cast<std::size_t>(end - to) < most) {
            out.Commit(to);
            to = out.Room(most, end);
        }
        to = compose(to, line);
    });
    out.Commit(to);
}

// Each line i as `before`, i in decimal, `between`, the line's bytes and `after`, composed
// in place in the block. The part before the line's bytes is kept whole in `head_`, with
// the number as a decimal counter, and is copied with one fixed-size move; so is `after`.
// The counter's last digit is kept apart and written over the copy: the head is changed
// only once in ten lines, since a wide read of bytes just stored one at a time waits for
// the stores.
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
        to[lastDigit_] = last_;
        to += headSize_;
        CopyBytes(to, line.data(), line.size());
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
        lastDigit_ = before_ + digits_ - 1;
        last_ = head_[lastDigit_];
        number_ = number;
    }
    // Adds one: trailing nines become zeros and the digit before them goes up; a number
    // that gains a digit is written anew.
    void Step() {
        ++number_;
        if (last_ != '9') {
            ++last_;
            return;
        }
        last_ = '0';
        for (std::size_t at = lastDigit_; at > before_;) {
            char& d = head_[--at];
            if (d != '9') {
                ++d;
                return;
            }
            d = '0';
        }
        SetNumber(number_);
    }

    const std::size_t before_;
    const std::string_view between_;
    const std::size_t after_;
    std::size_t number_ = 0;
    std::size_t digits_ = 0;
    std::size_t headSize_ = 0;
    std::size_t lastDigit_ = 0;  // where the last digit stands in the head
    char last_ = '0';            // and what it is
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
