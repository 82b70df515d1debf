#include "generate/writers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "generate/linechars.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(VORN_NO_SIMD)
// SSSE3's byte shuffle and multiply-add, where the processor has them: chosen when the
// program runs.
#include <tmmintrin.h>
#define VORN_HAVE_SSSE3_DISPATCH 1
#endif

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

inline std::uint64_t Load64(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline std::uint32_t Load32(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101u;

// Bit k set where byte k of the word (in memory order) is not a decimal digit.
inline unsigned NonDigitBits(std::uint64_t word) {
    // Digits become 0 to 9 and nothing else does; a byte's top bit then says "10 or more".
    const std::uint64_t t = word ^ (kEachByte * '0');
    const std::uint64_t high =
        (((t & (kEachByte * 0x7f)) + kEachByte * 0x76) | t) & (kEachByte * 0x80);
    // Gathers the eight top bits into one byte.
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080u) >> 56);
}

// A line's first sixteen bytes as two words in memory order, zero past the line's end:
// two overlapping reads where the line is shorter. False for a line under eight bytes.
inline bool FirstSixteen(std::string_view line, std::uint64_t& lo, std::uint64_t& hi) {
    const std::size_t size = line.size();
    if (size < 8) return false;
    const char* const p = line.data();
    lo = Load64(p);
    hi = 0;
    if (size >= 16) {
        hi = Load64(p + 8);
    } else if (size > 8) {
        hi = Load64(p + size - 8) >> (8 * (16 - size));
    }
    return true;
}

// Where the four numbers of the plainest dotted quad end (each at the byte after its last
// digit) and how long they are, from the bits of the first sixteen bytes that are no digit
// (a zero byte past the line's end is none). False unless each is one to three digits long
// and the fourth is over before the sixteenth byte, past which nothing was looked at.
struct QuadShape {
    unsigned ends[4];
    unsigned lengths[4];
};

inline bool ShapeOfQuad(unsigned nonDigits, QuadShape& shape) {
    unsigned rest = nonDigits | 1u << 16;
    for (unsigned k = 0; k < 4; ++k) {
        shape.ends[k] = static_cast<unsigned>(std::countr_zero(rest));
        rest &= rest - 1;
    }
    shape.lengths[0] = shape.ends[0];
    for (unsigned k = 1; k < 4; ++k) shape.lengths[k] = shape.ends[k] - shape.ends[k - 1] - 1;
    return (shape.lengths[0] - 1 < 3) & (shape.lengths[1] - 1 < 3) & (shape.lengths[2] - 1 < 3) &
           (shape.lengths[3] - 1 < 3) & (shape.ends[3] < 16);
}

// The four numbers of a line that starts with the plainest form of a dotted quad: one to
// three digits, one separator that is neither a digit nor a blank, and so on four times,
// all within the line's first sixteen bytes. The line's bytes are looked at a word at a
// time: where the digits are, then the numbers two at a time. False for any other line,
// which the byte-by-byte reading takes.
inline bool ReadShortQuad(std::string_view line, std::array<std::int32_t, 4>& numbers) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        std::uint64_t lo, hi;
        if (!FirstSixteen(line, lo, hi)) return false;
        QuadShape shape;
        if (!ShapeOfQuad(NonDigitBits(lo) | NonDigitBits(hi) << 8, shape)) return false;
        const char* const p = line.data();
        const std::size_t size = line.size();
        const auto [e0, e1, e2, e3] = shape.ends;
        const auto [l0, l1, l2, l3] = shape.lengths;
        if (IsBlank(p[e0]) || IsBlank(p[e1]) || IsBlank(p[e2])) return false;
        // A number's digits as values 0 to 9, right-aligned in four bytes (the first digit
        // in the lowest byte that holds one). The four bytes read start at the number's
        // first digit where the line has room for them, else they end at its last.
        auto digits = [&](unsigned end, unsigned length) -> std::uint64_t {
            const unsigned start = end - length;
            const bool fromStart = start + 4 <= size;
            const std::uint32_t word = Load32(p + (fromStart ? start : end - 4));
            const unsigned drop = 8 * (4 - length);
            const std::uint32_t kept = (word >> (fromStart ? 0 : drop)) << drop;
            return kept - ((0x30303030u >> drop) << drop);
        };
        // Two numbers at once: pairs of digits, then the pairs.
        auto values = [](std::uint64_t both) {
            both = (both * 10 + (both >> 8)) & 0x00ff00ff00ff00ffu;
            return (both * 100 + (both >> 16)) & 0x0000ffff0000ffffu;
        };
        const std::uint64_t first = values(digits(e0, l0) | digits(e1, l1) << 32);
        const std::uint64_t second = values(digits(e2, l2) | digits(e3, l3) << 32);
        numbers = {
            static_cast<std::int32_t>(first & 0xffff), static_cast<std::int32_t>(first >> 32),
            static_cast<std::int32_t>(second & 0xffff), static_cast<std::int32_t>(second >> 32)};
        return true;
    }
}

#ifdef VORN_HAVE_SSSE3_DISPATCH
// For each set of lengths (l0, l1, l2, l3) of the four numbers, 1 to 3 each, as index
// 27 (l0 - 1) + 9 (l1 - 1) + 3 (l2 - 1) + (l3 - 1): where each number's hundreds, tens
// and units digits stand among the line's first sixteen bytes, placed in four bytes a
// number (0x80 gives a zero for a digit the number lacks, and the fourth byte).
struct QuadTable {
    alignas(16) std::uint8_t shuffle[81][16];
};

constexpr QuadTable MakeQuadTable() {
    QuadTable t{};
    for (unsigned i = 0; i < 81; ++i) {
        const unsigned lengths[4] = {i / 27 + 1, i / 9 % 3 + 1, i / 3 % 3 + 1, i % 3 + 1};
        unsigned end = 0;  // one past the number's last digit
        for (unsigned k = 0; k < 4; ++k) {
            end += lengths[k] + (k > 0 ? 1 : 0);
            std::uint8_t* place = t.shuffle[i] + 4 * k;
            place[0] = static_cast<std::uint8_t>(lengths[k] == 3 ? end - 3 : 0x80);
            place[1] = static_cast<std::uint8_t>(lengths[k] >= 2 ? end - 2 : 0x80);
            place[2] = static_cast<std::uint8_t>(end - 1);
            place[3] = 0x80;
        }
    }
    return t;
}

constexpr QuadTable kQuad = MakeQuadTable();

// ReadShortQuad with the sixteen bytes in one register: where the digits and blanks are
// is two compares, and the four numbers are one shuffle and two multiply-adds.
__attribute__((target("ssse3"))) bool ReadShortQuadSsse3(std::string_view line,
                                                         std::array<std::int32_t, 4>& numbers) {
    std::uint64_t lo, hi;
    if (!FirstSixteen(line, lo, hi)) return false;
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    // Digits become 0 to 9, and nothing else does (a zero byte past the end becomes 208).
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    QuadShape shape;
    if (!ShapeOfQuad(~static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & 0xffffu, shape)) {
        return false;
    }
    const auto [e0, e1, e2, e3] = shape.ends;
    const auto [l0, l1, l2, l3] = shape.lengths;
    // No separator may be a blank: space, or tab to carriage return.
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab));
    const unsigned separators = (1u << e0) | (1u << e1) | (1u << e2);
    if (static_cast<unsigned>(_mm_movemask_epi8(blank)) & separators) return false;
    const unsigned index = (l0 - 1) * 27 + (l1 - 1) * 9 + (l2 - 1) * 3 + (l3 - 1);
    const __m128i placed = _mm_shuffle_epi8(
        values, _mm_load_si128(reinterpret_cast<const __m128i*>(kQuad.shuffle[index])));
    // Hundreds x 100 + tens x 10, and units x 1; then the two added.
    const __m128i pairs = _mm_maddubs_epi16(placed, _mm_set1_epi32(0x00010a64));
    const __m128i sums = _mm_madd_epi16(pairs, _mm_set1_epi16(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(numbers.data()), sums);
    return true;
}
#endif

// The byte-by-byte reading of ParseAddressLine, for any line.
bool ParseAddressLineByBytes(std::string_view line, std::array<std::int32_t, 4>& numbers);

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

void WriteNumberedLines(BlockWriter& out, const AddressList& lines, std::string_view before,
                        std::string_view between, std::string_view after) {
    NumberedLines numbered(before, between, after);
    ComposeLines(out, lines, NumberedLines::kMostAround,
                 [&](char* to, std::string_view line) { return numbered.Compose(to, line); });
}

}  // namespace

void WriteWin32RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "REGEDIT4" << kCrLf;
    WriteNumberedLines(out, lines, "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\",
                       "]\r\n\"\"=\"", "\"\r\n");
}

void WriteWin16RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "REGEDIT" << kCrLf;
    WriteNumberedLines(out, lines, "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\", " = ", kCrLf);
}

bool ParseAddressLine(std::string_view line, std::array<std::int32_t, 4>& numbers) {
#ifdef VORN_HAVE_SSSE3_DISPATCH
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return ReadShortQuadSsse3(line, numbers) || ParseAddressLineByBytes(line, numbers);
#endif
    return detail::ParseAddressLinePortable(line, numbers);
}

bool detail::ParseAddressLinePortable(std::string_view line, std::array<std::int32_t, 4>& numbers) {
    return ReadShortQuad(line, numbers) || ParseAddressLineByBytes(line, numbers);
}

namespace {

bool ParseAddressLineByBytes(std::string_view line, std::array<std::int32_t, 4>& numbers) {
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

}  // namespace

std::string MacBytesOfLine(std::string_view line) {
    std::array<std::int32_t, 4> numbers;
    ParseAddressLine(line, numbers);
    unsigned bytes[4];
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint32_t>(numbers[k]) & 0xffu;
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u (%02X %02X %02X %02X)", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

void WriteMacList(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    const std::size_t count = lines.size() + 1;
    out << static_cast<char>((count >> 8) & 0xff) << static_cast<char>(count & 0xff);
    out << std::string_view("\xff\xff\xff\xff", 4);
    std::array<std::int32_t, 4> numbers;
    ComposeLines(out, lines, 4, [&](char* to, std::string_view line) {
        ParseAddressLine(line, numbers);
        for (std::size_t k = 0; k < 4; ++k) {
            to[k] = static_cast<char>(static_cast<std::uint32_t>(numbers[k]) & 0xff);
        }
        return to + 4;
    });
    out << '\0';
}

void WriteEtcList(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << "255.255.255.255";
    ComposeLines(out, lines, 1, [](char* to, std::string_view line) {
        *to = ',';
        std::memcpy(to + 1, line.data(), line.size());
        return to + 1 + line.size();
    });
    out << kCrLf;
}

}  // namespace vorn
