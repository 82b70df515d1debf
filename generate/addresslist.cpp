#include "generate/addresslist.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VORN_HAVE_SSE2 1
#endif

#include "platform/error.h"
#include "platform/platform.h"

namespace vorn {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kProbeChunk = 4 * 1024;
constexpr std::size_t kLargeChunk = 1024 * 1024;
constexpr std::size_t kMaxReserve = 64 * 1024 * 1024;

// Line breaks are found sixteen bytes at a time: a list holds a break every dozen bytes or
// so, and looking at it byte by byte, or a search call per line, costs more than all the
// rest of the work.
constexpr std::size_t kBlock = 16;

// Bit k set where byte `block + k` is CR (cr) or LF (lf); bits past the end are clear.
inline void BreakMasks(const char* data, std::size_t size, std::size_t block, std::uint32_t& cr,
                       std::uint32_t& lf) {
#ifdef VORN_HAVE_SSE2
    if (block + kBlock <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block));
        cr = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
        lf = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        return;
    }
#endif
    cr = lf = 0;
    const std::size_t end = std::min(block + kBlock, size);
    for (std::size_t i = block; i < end; ++i) {
        cr |= static_cast<std::uint32_t>(data[i] == '\r') << (i - block);
        lf |= static_cast<std::uint32_t>(data[i] == '\n') << (i - block);
    }
}

// The number of CR and LF bytes, and of CR LF pairs among them, which size the results
// before they are filled.
struct BreakCounts {
    std::size_t bytes = 0;  // CR or LF
    std::size_t pairs = 0;  // CR directly followed by LF
    std::size_t breaks() const { return bytes - pairs; }
};

BreakCounts CountBreaks(const char* data, std::size_t size) {
    BreakCounts counts;
    std::size_t i = 0;
#ifdef VORN_HAVE_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    auto sum = [&](__m128i bytes) {
        const __m128i s = _mm_sad_epu8(bytes, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si64(s)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
    };
    // The pair test reads one byte past the block. Per-byte counters take at most 255
    // blocks before they are summed.
    while (size - i > kBlock) {
        std::size_t blocks = std::min<std::size_t>((size - i - 1) / kBlock, 255);
        __m128i bytesSeen = zero, pairsSeen = zero;
        for (; blocks > 0; --blocks, i += kBlock) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(v, cr);
            bytesSeen = _mm_sub_epi8(bytesSeen, _mm_or_si128(isCr, _mm_cmpeq_epi8(v, lf)));
            pairsSeen = _mm_sub_epi8(pairsSeen, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
        }
        counts.bytes += sum(bytesSeen);
        counts.pairs += sum(pairsSeen);
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\r') {
            ++counts.bytes;
            if (i + 1 < size && data[i + 1] == '\n') ++counts.pairs;
        } else if (data[i] == '\n') {
            ++counts.bytes;
        }
    }
    return counts;
}

// Calls onBreak(pos, paired) for every CR and LF in order; `paired` is set for the LF of
// a CR LF, which ends no line of its own.
template <typename OnBreak>
inline void ForEachBreak(const char* data, std::size_t size, OnBreak onBreak) {
    std::uint32_t carry = 0;  // the last block ended in CR
    for (std::size_t block = 0; block < size; block += kBlock) {
        std::uint32_t cr, lf;
        BreakMasks(data, size, block, cr, lf);
        const std::uint32_t paired = lf & ((cr << 1) | carry);
        carry = (cr >> (kBlock - 1)) & 1;
        for (std::uint32_t all = cr | lf; all != 0; all &= all - 1) {
            const int k = std::countr_zero(all);
            onBreak(block + static_cast<std::size_t>(k), ((paired >> k) & 1) != 0);
        }
    }
}

// Copies a short run with one 16-byte move where both sides have room for it.
// Without SSE2 (32-bit x86 by default, other processors) the rooms go unused.
inline void CopyRun(char* to, [[maybe_unused]] std::size_t toRoom, const char* from,
                    [[maybe_unused]] std::size_t fromRoom, std::size_t length) {
#ifdef VORN_HAVE_SSE2
    if (length <= kBlock && fromRoom >= kBlock && toRoom >= kBlock) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        return;
    }
#endif
    if (length > 0) std::memcpy(to, from, length);
}

// Reads the file's bytes up to its first NUL, or until more than `limit` bytes have
// been taken. Returns false when it stopped at the limit.
bool ReadUntilNul(platform::InputFile& file, const std::string& name, std::size_t limit,
                  std::string& out) {
    out.clear();
    IoError error;
    // A file of known size is read in large pieces into room reserved for it, so that the
    // text is never moved, and a small read then finds its end. A pipe, or a file that
    // grows meanwhile, is read in chunks; after a short read, which most likely met the
    // end, a small read looks before more room is made. Nothing is read or made room for
    // beyond the first NUL's chunk: a huge sparse file costs one piece.
    const long long size = file.Size();
    std::size_t expected = 0;  // the size, and one byte more to see the end
    if (size >= 0) {
        expected = std::min(static_cast<std::size_t>(size), limit) + 1;
        out.reserve(std::min(expected, kMaxReserve) + kProbeChunk);
    }
    bool shortRead = false;
    for (;;) {
        const std::size_t have = out.size();
        if (have > limit) return false;
        const std::size_t chunk = shortRead         ? kProbeChunk
                                  : have < expected ? std::min(expected - have, kLargeChunk)
                                                    : kReadChunk;
        const std::size_t want = std::min(chunk, limit + 1 - have);
        out.resize(have + want);
        long long n = file.Read(out.data() + have, want, error);
        if (n < 0) throw Error(FormatMessage(kMsgCannotOpenFile, UserText(name)));
        out.resize(have + static_cast<std::size_t>(n));
        if (n == 0) return true;
        if (const void* nul = std::memchr(out.data() + have, '\0', static_cast<std::size_t>(n))) {
            out.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - out.data()));
            return true;
        }
        shortRead = static_cast<std::size_t>(n) < want;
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
    // Every break writes its slot; the LF of a CR LF is written over by the next one.
    list.lines_.resize(CountBreaks(data, n).breaks() + 2);
    auto* slot = list.lines_.data();
    std::size_t start = 0;
    ForEachBreak(data, n, [&](std::size_t pos, bool paired) {
        *slot = {start, pos - start};
        slot += paired ? 0 : 1;
        start = pos + 1;
    });
    std::size_t count = static_cast<std::size_t>(slot - list.lines_.data());
    if (start < n) list.lines_[count++] = {start, n - start};
    list.lines_.resize(count);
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
    const char* data = text.data();
    const std::size_t n = text.size();
    const BreakCounts counts = CountBreaks(data, n);
    // Every lone CR or LF grows by one byte; a CR LF stays as it is. The slack lets short
    // runs be copied in whole blocks.
    const std::size_t size = n + counts.bytes - 2 * counts.pairs;
    std::string out(size + kBlock, '\0');
    char* const first = out.data();
    char* to = first;
    std::size_t start = 0;
    ForEachBreak(data, n, [&](std::size_t pos, bool paired) {
        // The LF of a CR LF follows its CR at once: its run is empty and its break is
        // the CR's, so nothing it writes is kept.
        const std::size_t length = pos - start;
        CopyRun(to, out.size() - static_cast<std::size_t>(to - first), data + start, n - start,
                length);
        to += length;
        to[0] = '\r';
        to[1] = '\n';
        to += paired ? 0 : 2;
        start = pos + 1;
    });
    if (start < n) std::memcpy(to, data + start, n - start);
    out.resize(size);
    return out;
}

std::string LoadListText(const std::string& name, std::size_t limit) {
    platform::InputFile file;
    IoError error;
    if (!file.Open(name, true, error))
        throw Error(FormatMessage(kMsgCannotOpenFile, UserText(name)));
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
        throw Error(FormatMessage(kMsgCannotOpenFile, UserText(name)));
    }
    std::string raw;
    ReadUntilNul(file, name, std::string().max_size() - 1, raw);
    return AddressList::FromText(std::move(raw));
}

}  // namespace vorn
