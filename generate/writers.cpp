#include "generate/writers.h"

#include <charconv>
#include <string>

namespace vorn {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Gathers a writer's small pieces and hands them to the sink in large blocks.
class BlockWriter {
public:
    explicit BlockWriter(ByteSink& sink) : sink_(sink) { block_.reserve(kBlockSize + 512); }
    ~BlockWriter() { Flush(); }

    BlockWriter& operator<<(std::string_view bytes) {
        block_.append(bytes);
        if (block_.size() >= kBlockSize) Flush();
        return *this;
    }
    BlockWriter& operator<<(char byte) {
        block_.push_back(byte);
        return *this;
    }
    void Index(std::size_t i) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, i);
        block_.append(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    void Flush() {
        if (!block_.empty()) sink_.Write(block_);
        block_.clear();
    }

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    ByteSink& sink_;
    std::string block_;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void WriteWin32RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "REGEDIT4" << kCrLf;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out << "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg" << "\\BroadCast\\";
        out.Index(i);
        out << "]" << kCrLf;
        out << "\"\"=\"" << lines[i] << '"' << kCrLf;
    }
}

void WriteWin16RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "REGEDIT" << kCrLf;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out << "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\";
        out.Index(i);
        out << " = " << lines[i] << kCrLf;
    }
}

bool ParseAddressLine(std::string_view line, std::array<std::int32_t, 4>& numbers) {
    numbers = {0, 0, 0, 0};
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
    };
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            // Any one character after the blanks is the separator, a digit included.
            skipBlanks();
            if (pos >= line.size()) return false;
            ++pos;
        }
        skipBlanks();
        bool negative = false;
        if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) {
            negative = line[pos] == '-';
            ++pos;
        }
        if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
        std::int64_t value = 0;
        bool inRange = true;
        for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos) {
            if (inRange) {
                value = value * 10 + (line[pos] - '0');
                if (value > 2147483648LL) inRange = false;
            }
        }
        if (negative) value = -value;
        if (!inRange || value > 2147483647LL || value < -2147483648LL) return false;
        numbers[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(value);
    }
    return true;
}

void WriteMacList(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    const std::size_t count = lines.size() + 1;
    out << static_cast<char>((count >> 8) & 0xff) << static_cast<char>(count & 0xff);
    out << std::string_view("\xff\xff\xff\xff", 4);
    std::array<std::int32_t, 4> numbers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ParseAddressLine(lines[i], numbers);
        char bytes[4];
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[k] = static_cast<char>(static_cast<std::uint32_t>(numbers[k]) & 0xff);
        }
        out << std::string_view(bytes, 4);
    }
    out << '\0';
}

void WriteEtcList(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "255.255.255.255";
    for (std::size_t i = 0; i < lines.size(); ++i) out << ',' << lines[i];
    out << kCrLf;
}

}  // namespace vorn
