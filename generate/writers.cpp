#include "generate/writers.h"

#include <charconv>
#include <string>

namespace vorn {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Gathers a writer's small pieces and hands them to the sink in large blocks. This is the
// only buffer between a writer and the disk: the output file passes each block straight
// to the system.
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
    // Measured on an 81 MB Win32 file: blocks of 1 MiB cost fewer system calls than
    // 64 KiB ones and take no longer to fill.
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    ByteSink& sink_;
    std::string block_;
};

// Space, and the five control characters from horizontal tab to carriage return.
inline bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

}  // namespace

void WriteWin32RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "REGEDIT4" << kCrLf;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out << "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg"
            << "\\BroadCast\\";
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
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            // Any one character after the blanks is the separator, a digit included.
            while (p < end && IsBlank(*p)) ++p;
            if (p == end) return false;
            ++p;
        }
        while (p < end && IsBlank(*p)) ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
        }
        if (p == end || !IsDigit(*p)) return false;
        std::uint32_t value = 0;
        bool inRange = true;
        // Most numbers of an address have one to three digits: read those without a
        // branch per digit when four bytes can be looked at.
        if (end - p >= 4) {
            const std::uint32_t d0 = static_cast<unsigned char>(p[0] - '0');
            const std::uint32_t d1 = static_cast<unsigned char>(p[1] - '0');
            const std::uint32_t d2 = static_cast<unsigned char>(p[2] - '0');
            const std::uint32_t d3 = static_cast<unsigned char>(p[3] - '0');
            const bool two = d1 <= 9, three = two && d2 <= 9;
            if (!(three && d3 <= 9)) {
                value = three ? d0 * 100 + d1 * 10 + d2 : two ? d0 * 10 + d1 : d0;
                p += three ? 3 : two ? 2 : 1;
                numbers[k] = static_cast<std::int32_t>(negative ? 0u - value : value);
                continue;
            }
        }
        // Past 2^31 the value is out of range whatever follows; it stops growing there.
        for (; p < end && IsDigit(*p); ++p) {
            if (value > 214748364u) inRange = false;
            value = inRange ? value * 10 + static_cast<std::uint32_t>(*p - '0') : value;
        }
        const std::uint32_t limit = negative ? 2147483648u : 2147483647u;
        if (!inRange || value > limit) return false;
        numbers[k] = static_cast<std::int32_t>(negative ? 0u - value : value);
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
