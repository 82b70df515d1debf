#include "generate/addresslist.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "generate/generation.h"

#if (defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)) && !defined(VORN_NO_SIMD)
#include <emmintrin.h>
#define VORN_HAVE_SSE2 1
#if defined(__GNUC__)
// AVX2, with its byte shuffle, where the processor has it: chosen when the program runs.
#include <immintrin.h>
#define VORN_HAVE_AVX2_DISPATCH 1
#endif
#endif

#include "os/os.h"
#include "text/error.h"

namespace vorn {
namespace {

// Line breaks are found 64 bytes at a time, as bit masks: a list holds a break every
// dozen bytes or so, and looking at it byte by byte, or a search call per line, costs more
// than all the rest of the work.
constexpr std::size_t kBlock = 64;

// Bit k set where byte k of the block is CR, LF or NUL.
struct BlockBits {
    std::uint64_t cr = 0, lf = 0, nul = 0;
};

#ifndef VORN_HAVE_SSE2
constexpr std::uint64_t kEachByte = 0x0101010101010101u;

// Bit k set where byte k of the word (in memory order) equals `c`.
inline std::uint64_t EqualBits(std::uint64_t word, unsigned char c) {
    const std::uint64_t t = word ^ (kEachByte * c);
    // The top bit of each byte: set where the byte is not zero (no carry leaves a byte).
    const std::uint64_t nonZero = (((t & (kEachByte * 0x7f)) + kEachByte * 0x7f) | t);
    const std::uint64_t zero = ~nonZero & (kEachByte * 0x80);
    return ((zero >> 7) * 0x0102040810204080u) >> 56;
}
#endif

// The bits of the 64 bytes at `p`, all of which are readable.
inline BlockBits ReadBlock(const char* p) {
    BlockBits bits;
#ifdef VORN_HAVE_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i bytes[kBlock / 16];
    auto mask = [&](unsigned i, __m128i of) {
        return static_cast<std::uint64_t>(
                   static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[i], of))))
               << (16 * i);
    };
    // A NUL is rare: whether the block holds one is found with one mask, where it is only
    // when it does.
    __m128i anyNul = zero;
    for (unsigned i = 0; i < kBlock / 16; ++i) {
        bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        bits.cr |= mask(i, cr);
        bits.lf |= mask(i, lf);
        anyNul = _mm_or_si128(anyNul, _mm_cmpeq_epi8(bytes[i], zero));
    }
    if (_mm_movemask_epi8(anyNul) != 0) {
        for (unsigned i = 0; i < kBlock / 16; ++i) bits.nul |= mask(i, zero);
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        for (unsigned i = 0; i < kBlock / 8; ++i) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * i, sizeof word);
            bits.cr |= EqualBits(word, '\r') << (8 * i);
            bits.lf |= EqualBits(word, '\n') << (8 * i);
            bits.nul |= EqualBits(word, '\0') << (8 * i);
        }
    } else {
        for (unsigned i = 0; i < kBlock; ++i) {
            bits.cr |= static_cast<std::uint64_t>(p[i] == '\r') << i;
            bits.lf |= static_cast<std::uint64_t>(p[i] == '\n') << i;
            bits.nul |= static_cast<std::uint64_t>(p[i] == '\0') << i;
        }
    }
#endif
    return bits;
}

// The bits of the block at `base`; bytes past `size` count as none of the three.
inline BlockBits BlockAt(const char* data, std::size_t size, std::size_t base) {
    if (size - base >= kBlock) return ReadBlock(data + base);
    char tail[kBlock];
    std::memset(tail, 'x', kBlock);
    std::memcpy(tail, data + base, size - base);
    return ReadBlock(tail);
}

// One block's breaks. A break is a CR LF, a lone CR or a lone LF; `first` has the bit of
// each break's first byte, `last` of its last (the same byte but for a CR LF).
struct BlockBreaks {
    std::uint64_t first = 0, last = 0;
};

// Walks the blocks of a text in order. Holds what a break across two blocks needs: whether
// the previous block ended in CR, and whether the next one starts with LF.
class BreakScanner {
public:
    BreakScanner(const char* data, std::size_t size) : data_(data), size_(size) {}

    BlockBreaks Breaks(std::size_t base) {
        const BlockBits bits = BlockAt(data_, size_, base);
        const bool nextIsLf = base + kBlock < size_ && data_[base + kBlock] == '\n';
        const std::uint64_t pairedLf = bits.lf & ((bits.cr << 1) | crBefore_);
        const std::uint64_t pairedCr =
            bits.cr & ((bits.lf >> 1) | (static_cast<std::uint64_t>(nextIsLf) << 63));
        crBefore_ = bits.cr >> 63;
        return {bits.cr | (bits.lf & ~pairedLf), bits.lf | (bits.cr & ~pairedCr)};
    }

private:
    const char* data_;
    std::size_t size_;
    std::uint64_t crBefore_ = 0;
};

// Reads the file's bytes up to its first NUL, or until more than `limit` bytes have
// been taken. Returns false when it stopped at the limit. `cut`, when given, learns whether
// the text ended at a NUL and how many bytes follow it: all of them for a file of known
// size, else those of the last piece read.
bool ReadUntilNul(os::InputFile& file, const std::string& name, std::size_t limit, std::string& out,
                  ListCut* cut = nullptr) {
    const long long size = file.Size();
    auto atNul = [&](const std::string& text, std::size_t piece) {
        const void* nul = std::memchr(text.data() + piece, '\0', text.size() - piece);
        if (!nul) return std::string::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
        if (cut) {
            // A file that grew since its size was taken has at least what was read.
            const std::uint64_t readAfter = text.size() - at - 1;
            const auto total = static_cast<std::uint64_t>(size);
            cut->atNul = true;
            cut->ignoredExact = size >= 0;
            cut->ignored = readAfter;
            if (size >= 0 && total > at + 1) cut->ignored = std::max(readAfter, total - at - 1);
        }
        return at;
    };
    IoError error;
    switch (os::ReadToEnd(file, limit, out, error, atNul)) {
        case os::ReadEnd::Failed:
            throw CannotOpenError(name, error);
        case os::ReadEnd::TooLarge:
            return false;
        case os::ReadEnd::End:
        case os::ReadEnd::Stopped:
            break;
    }
    return true;
}

}  // namespace

template <typename Offset>
AddressList AddressList::Split(std::string text, Table<Offset> AddressList::*starts) {
    AddressList list;
    list.wide_ = std::is_same_v<Offset, std::uint64_t>;
    list.text_ = std::move(text);
    const char* const data = list.text_.data();
    std::size_t n = list.text_.size();
    // One pass finds the first NUL and the breaks. The table is sized ahead for a line
    // every eight bytes (an address takes more) and grows when a text holds more; its
    // room is not zeroed, and room never written takes no memory.
    Table<Offset>& table = list.*starts;
    table.resize(n / 8 + kBlock + 2);
    Offset* slot = table.data();
    Offset* roomEnd = slot + table.size();
    *slot = 0;
    for (std::size_t base = 0; base < n; base += kBlock) {
        BlockBits bits = BlockAt(data, n, base);
        bool nextIsLf = base + kBlock < n && data[base + kBlock] == '\n';
        if (bits.nul != 0) {
            const int at = std::countr_zero(bits.nul);
            const std::uint64_t before = (std::uint64_t{1} << at) - 1;
            bits.cr &= before;
            bits.lf &= before;
            nextIsLf = false;
            n = base + static_cast<std::size_t>(at);
        }
        // Room for the block's breaks and the end's entry.
        if (roomEnd - slot <= static_cast<std::ptrdiff_t>(kBlock + 1)) {
            const std::size_t used = static_cast<std::size_t>(slot - table.data());
            table.resize(2 * table.size());
            slot = table.data() + used;
            roomEnd = table.data() + table.size();
        }
        // The last byte of each break: every LF, and every CR that no LF follows. The next
        // line starts after it. Taken from the bits with one branch per block, not per line.
        const std::uint64_t pairedCr =
            bits.cr & ((bits.lf >> 1) | (static_cast<std::uint64_t>(nextIsLf) << 63));
        for (std::uint64_t last = bits.lf | (bits.cr & ~pairedCr); last != 0; last &= last - 1) {
            *++slot =
                static_cast<Offset>(base + static_cast<std::size_t>(std::countr_zero(last)) + 1);
        }
    }
    list.text_.resize(n);
    std::size_t count = static_cast<std::size_t>(slot - table.data());
    // A last line that is empty does not count; one that is not ends with the text.
    if (table[count] < n) table[++count] = static_cast<Offset>(n + 1);
    table.resize(count + 1);
    list.count_ = count;
    return list;
}

AddressList AddressList::FromText(std::string text) {
    // The last entry may be one past the text's end.
    if (text.size() < std::size_t{0xffffffff}) return Split(std::move(text), &AddressList::starts_);
    return Split(std::move(text), &AddressList::wideStarts_);
}

AddressList AddressList::FromTextWithWideOffsets(std::string text) {
    return Split(std::move(text), &AddressList::wideStarts_);
}

AddressList AddressList::FromLines(const std::vector<std::string>& lines) {
    AddressList list;
    list.joined_ = true;
    std::size_t total = 0;
    for (const auto& line : lines) total += line.size();
    list.text_.reserve(total);
    for (const auto& line : lines) list.text_ += line;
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

std::string detail::NormaliseLineBreaksPortable(std::string_view text) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    // One pass. The result is sized ahead for a lone CR or LF, which takes a byte more,
    // every eight bytes, and grows when a text holds more; the slack lets runs of up to 32
    // bytes (a line or two) be copied with two whole 16-byte moves, not a call.
    constexpr std::size_t kSlack = 32;
    std::string out;
    out.resize(n + n / 8 + kBlock + kSlack);
    char* to = out.data();
    std::size_t start = 0;  // the first byte not yet copied
    BreakScanner scanner(data, n);
    for (std::size_t base = 0; base < n; base += kBlock) {
        // Room for what is left of the text up to the block's end, a byte more for each
        // of its breaks, and the slack.
        const std::size_t most = base + 2 * kBlock - start + kSlack;
        const std::size_t used = static_cast<std::size_t>(to - out.data());
        if (out.size() - used < most) {
            out.resize(std::max(2 * out.size(), used + most));
            to = out.data() + used;
        }
        // A CR LF stays as it is: only a lone CR or LF, a break whose first byte is also
        // its last, becomes two bytes. The bytes up to each are copied with it, so a text
        // whose breaks are all CR LF is copied in one move.
        const BlockBreaks b = scanner.Breaks(base);
        for (std::uint64_t lone = b.first & b.last; lone != 0; lone &= lone - 1) {
            const std::size_t pos = base + static_cast<std::size_t>(std::countr_zero(lone));
            const std::size_t length = pos - start;
            if (length <= kSlack && n - start >= kSlack) {
                std::memcpy(to, data + start, kSlack);
            } else {
                std::memcpy(to, data + start, length);
            }
            to += length;
            std::memcpy(to, "\r\n", 2);
            to += 2;
            start = pos + 1;
        }
    }
    if (start < n) {
        std::memcpy(to, data + start, n - start);
        to += n - start;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

namespace {

#ifdef VORN_HAVE_AVX2_DISPATCH
// For each set of lone breaks among eight bytes (bit k for byte k): where each of the up to
// 16 bytes that come out is taken from, and how many come out. The eight bytes are shuffled
// with CR at index 8 and LF at index 9 beside them; 0x80 gives a zero byte.
struct ExpandTable {
    alignas(16) std::uint8_t shuffle[256][16];
    std::uint8_t length[256];
};

constexpr ExpandTable MakeExpandTable() {
    ExpandTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned j = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((m >> i) & 1) {
                t.shuffle[m][j++] = 8;
                t.shuffle[m][j++] = 9;
            } else {
                t.shuffle[m][j++] = static_cast<std::uint8_t>(i);
            }
        }
        t.length[m] = static_cast<std::uint8_t>(j);
        for (; j < 16; ++j) t.shuffle[m][j] = 0x80;
    }
    return t;
}

constexpr ExpandTable kExpand = MakeExpandTable();

// Bit k set where byte k of the 32 + 32 bytes compared is set in `low` or `high`.
__attribute__((target("avx2"))) inline std::uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// Bit k set where byte k of the 64 bytes at `p` is CR (`cr`) or LF (`lf`).
__attribute__((target("avx2"))) inline void BreakBitsAvx2(const char* p, std::uint64_t& cr,
                                                          std::uint64_t& lf) {
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i lfs = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    cr = Bits(_mm256_cmpeq_epi8(low, crs), _mm256_cmpeq_epi8(high, crs));
    lf = Bits(_mm256_cmpeq_epi8(low, lfs), _mm256_cmpeq_epi8(high, lfs));
}

// Each 64-byte block is looked at with two 32-byte compares a kind and written out eight
// bytes at a time, each lone CR or LF made CR LF by one byte shuffle: no branch or copy per
// line. A block without lone breaks (no break, or only CR LF) is copied whole.
__attribute__((target("avx2"))) std::string NormaliseWithAvx2(std::string_view text) {
    const char* const data = text.data();
    const std::size_t n = text.size();
    // Room for a block that doubles, and for a 16-byte store past the last byte written.
    constexpr std::size_t kMost = 2 * kBlock + 16;
    std::string out;
    out.resize(n + n / 8 + kMost);
    char* to = out.data();
    char* roomEnd = to + out.size();  // kept here: a store through `to` may alias `out`
    // The last block, short or not, and the one after it are read from a copy, padded with
    // bytes that are no break; the padding comes out one byte each and is taken off again.
    const std::size_t whole = n / kBlock * kBlock;
    char tail[2 * kBlock];
    std::memset(tail, 'x', sizeof tail);
    std::memcpy(tail, data + whole, n - whole);
    auto blockAt = [&](std::size_t base) {
        return base < whole ? data + base : tail + (base - whole);
    };
    const __m128i crLf = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '\r', '\n', 0, 0, 0, 0, 0, 0);
    std::uint64_t cr = 0, lf = 0, crBefore = 0;
    BreakBitsAvx2(blockAt(0), cr, lf);
    for (std::size_t base = 0; base < n; base += kBlock) {
        if (roomEnd - to < static_cast<std::ptrdiff_t>(kMost)) {
            const std::size_t used = static_cast<std::size_t>(to - out.data());
            out.resize(std::max(2 * out.size(), used + kMost));
            to = out.data() + used;
            roomEnd = out.data() + out.size();
        }
        const char* const in = blockAt(base);
        std::uint64_t nextCr, nextLf;
        BreakBitsAvx2(blockAt(base + kBlock), nextCr, nextLf);
        // A CR is lone unless LF follows it; an LF unless CR precedes it.
        const std::uint64_t lone =
            (cr & ~((lf >> 1) | (nextLf << 63))) | (lf & ~((cr << 1) | crBefore));
        crBefore = cr >> 63;
        cr = nextCr;
        lf = nextLf;
        const std::size_t have = std::min(kBlock, n - base);
        if (lone == 0) {
            std::memcpy(to, in, kBlock);
            to += have;
            continue;
        }
        for (unsigned g = 0; g < kBlock / 8; ++g) {
            const unsigned m = static_cast<unsigned>(lone >> (8 * g)) & 0xff;
            const __m128i bytes =
                _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 8 * g)), crLf);
            const __m128i order =
                _mm_load_si128(reinterpret_cast<const __m128i*>(kExpand.shuffle[m]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, order));
            to += kExpand.length[m];
        }
        to -= kBlock - have;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}
#endif

}  // namespace

std::string NormaliseLineBreaks(std::string_view text) {
#ifdef VORN_HAVE_AVX2_DISPATCH
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return NormaliseWithAvx2(text);
#endif
    return detail::NormaliseLineBreaksPortable(text);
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

std::string LoadListText(const std::string& name, std::size_t limit) {
    os::InputFile file;
    IoError error;
    if (!file.Open(name, true, error)) throw CannotOpenError(name, error);
    // The text ends at its first NUL, so a large file may hold a short text: it is read up
    // to the NUL or to one byte past the limit, never further (a huge file must not freeze
    // the program). Line breaks only grow under normalisation, so a raw text over the limit
    // is refused as it stands.
    std::string raw;
    if (!ReadUntilNul(file, name, limit, raw)) throw Error(kMsgTextTooLarge);
    std::string text = NormaliseLineBreaks(raw);
    if (text.size() > limit) throw Error(kMsgTextTooLarge);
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
    std::string raw;
    ListCut found;
    if (!ReadUntilNul(file, name, kMaxListSize, raw, &found)) throw Error(kMsgListTooLarge);
    // The NUL stands on a line of its own when the text before it ends with a break.
    const bool newLine = raw.empty() || raw.back() == '\n' || raw.back() == '\r';
    AddressList list = AddressList::FromText(std::move(raw));
    if (found.atNul) found.line = list.size() + (newLine ? 1 : 0);
    if (cut) *cut = found;
    return list;
}

}  // namespace vorn
