// vorngen over 1,100 generated address lists, each run's four client files, its exit status
// and its report compared with the digests recorded in tests/golden/differential.digests.
//
// The lists come from a generator of this file with a fixed seed and a PRNG of its own
// (splitmix64), so every build on every machine makes the same bytes: hand-made small
// cases (empty lists, lone breaks, a NUL first, a last line without a break), lists of
// exactly 65,534, 65,535 and 65,536 lines (the most the Mac list counts, and past it),
// long lists and long lines (past the reads' 64 KiB and 1 MiB pieces, a NUL at their
// edges), and random lists of one to a few hundred lines: every break (CR LF, lone CR,
// lone LF, LF CR, mixed), NUL bytes, bytes above 0x7F, quotes and backslashes, dotted
// quads with numbers missing, extra or odd separators, blanks, signs, leading zeros,
// letters, numbers beyond 32 bits and trailing words, empty lines, lines of every length
// around the block sizes that fast scanners take.
//
// Each list is written to a file (some go through standard input instead) and vorngen
// runs once on it, in a scratch folder, with all four files enabled under names of their
// own in a settings store of its own. Each file's digest is the first 64 bits of its
// SHA-256, in hex, or "-" when the run left no file; the report's is that of its standard
// output and standard error.
//
// To make the golden file again from a given vorngen (say a build of the version whose
// outputs are the reference):
//
//   export VORN_DIFFERENTIAL_VORNGEN=/path/to/vorngen
//   export VORN_DIFFERENTIAL_MAKE_GOLDEN=$PWD/tests/golden/differential.digests
//   build/test/tests/core/vorn_differential_test
//
// VORN_DIFFERENTIAL_VORNGEN alone compares that program with the golden file;
// VORN_DIFFERENTIAL_LISTS=FOLDER also writes each list there as NNNN.list, to run by hand
// the one that differs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/support.h"

namespace {

using vorntest::ScratchDir;

// ----- SHA-256 (FIPS 180-4) ---------------------------------------------------------------

class Sha256 {
public:
    void Add(std::string_view bytes) {
        length_ += bytes.size();
        for (char c : bytes) {
            block_[filled_++] = static_cast<std::uint8_t>(c);
            if (filled_ == 64) {
                Compress();
                filled_ = 0;
            }
        }
    }
    // The digest in hex; the object is used up.
    std::string HexDigest() {
        const std::uint64_t bits = length_ * 8;
        block_[filled_++] = 0x80;
        if (filled_ > 56) {
            while (filled_ < 64) block_[filled_++] = 0;
            Compress();
            filled_ = 0;
        }
        while (filled_ < 56) block_[filled_++] = 0;
        for (int i = 7; i >= 0; --i) block_[filled_++] = static_cast<std::uint8_t>(bits >> (8 * i));
        Compress();
        std::string hex;
        char buffer[9];
        for (std::uint32_t word : state_) {
            std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(word));
            hex += buffer;
        }
        return hex;
    }

private:
    static std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Compress() {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
            0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
            0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
            0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
            0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
            0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
            0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
            0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
            0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = static_cast<std::uint32_t>(block_[4 * i]) << 24 |
                   static_cast<std::uint32_t>(block_[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + k[i] + w[i];
            const std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
    }

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    sha.Add(bytes);
    return sha.HexDigest();
}

// What the golden file holds of a file or a report: the first 64 bits of its SHA-256.
std::string ShortDigest(std::string_view bytes) {
    return Sha256Hex(bytes).substr(0, 16);
}

// ----- The lists -----------------------------------------------------------------------

// splitmix64: the same numbers from every compiler and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    // A number from low to high, both included.
    std::size_t Between(std::size_t low, std::size_t high) { return low + Below(high - low + 1); }
    bool Percent(unsigned percent) { return Below(100) < percent; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

private:
    std::uint64_t state_;
};

constexpr std::uint64_t kSeed = 0x766f726e64696666ULL;
constexpr std::size_t kListCount = 1100;

struct GeneratedList {
    std::string kind;  // one word, for the golden file and the report of a difference
    std::string text;
    bool viaStandardInput = false;
};

// One number of a dotted quad as a person might have typed it, right or wrong.
std::string NumberText(Rng& rng) {
    static const char* const kEdges[] = {"2147483647",
                                         "2147483648",
                                         "4294967295",
                                         "4294967296",
                                         "4294967552",
                                         "-2147483648",
                                         "-2147483649",
                                         "9223372036854775807",
                                         "9223372036854775808",
                                         "18446744073709551616",
                                         "99999999999999999999999999"};
    static const char* const kSigns[] = {"+", "-", "--", "+-", "- ", "+ "};
    static const char* const kLetters[] = {"l",   "O",  "x", "1a", "a1",  "0x1F",
                                           "1e3", "ff", "I", "o0", "1,5", "\xef\xbc\x91"};
    static const char* const kBlanks[] = {" ", "  ", "\t", " \t", "\v", "\f"};
    switch (rng.Below(20)) {
        case 10:
            return "255";
        case 11:
            return "0";
        case 12:
            return std::string(rng.Between(1, 4), '0') + std::to_string(rng.Below(256));
        case 13:
            return std::to_string(rng.Between(256, 99999));
        case 14:
            return rng.Pick(kEdges);
        case 15: {
            std::string digits;
            const std::size_t n = rng.Percent(80) ? rng.Between(11, 40) : rng.Between(78, 120);
            for (std::size_t i = 0; i < n; ++i) digits += static_cast<char>('0' + rng.Below(10));
            return digits;
        }
        case 16:
            return rng.Pick(kSigns) + std::to_string(rng.Below(300));
        case 17:
            return "";
        case 18:
            return rng.Pick(kLetters);
        case 19:
            return rng.Pick(kBlanks) + std::to_string(rng.Below(256));
        default:
            return std::to_string(rng.Below(256));
    }
}

std::string Separator(Rng& rng) {
    static const char* const kOdd[] = {",",  " ", ":", "..",   "",   "/",  "\xe3\x80\x82",
                                       "\t", "-", "a", "\xff", "\"", "\\", ". ",
                                       " ."};
    return rng.Percent(88) ? "." : rng.Pick(kOdd);
}

std::string QuadLine(Rng& rng) {
    static const std::size_t kOtherParts[] = {1, 2, 3, 5, 6, 8};
    static const char* const kBefore[] = {" ", "\t", "  ", "\xef\xbb\xbf", ".", "x"};
    static const char* const kAfter[] = {
        " ",  "\t", ".",   " main office", "#comment", "..",   "\x93\x8c", "\"",
        "\\", "x",  "/24", ":80",          ".255.255", " \t ", "\x80",     "  \xe6\x9d\xb1"};
    const std::size_t parts = rng.Percent(85) ? 4 : rng.Pick(kOtherParts);
    std::string line;
    if (rng.Percent(5)) line += rng.Pick(kBefore);
    for (std::size_t i = 0; i < parts; ++i) {
        if (i > 0) line += Separator(rng);
        line += rng.Percent(70) ? std::to_string(rng.Below(256)) : NumberText(rng);
    }
    if (rng.Percent(12)) line += rng.Pick(kAfter);
    return line;
}

std::string CleanQuad(Rng& rng) {
    std::string line;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) line += '.';
        line += std::to_string(rng.Percent(20) ? 255 : rng.Below(256));
    }
    return line;
}

// A byte that may stand inside a line: anything but NUL, CR and LF.
char LineByte(Rng& rng) {
    const std::size_t kind = rng.Below(100);
    if (kind < 70) return static_cast<char>(rng.Between(0x20, 0x7e));
    if (kind < 85) return static_cast<char>(rng.Between(0x80, 0xff));
    if (kind < 95) {
        static const char kControls[] = {'\x01', '\x02', '\t',   '\x0b', '\x0c', '\x1a',
                                         '\x1b', '\x1f', '\x7f', '\x0e', '\x08'};
        return rng.Pick(kControls);
    }
    return rng.Percent(50) ? '"' : '\\';
}

std::string RandomBytes(Rng& rng, std::size_t n) {
    std::string bytes;
    bytes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) bytes += LineByte(rng);
    return bytes;
}

// A line of the random lists, without its break.
std::string RandomLine(Rng& rng) {
    static const std::size_t kOddLengths[] = {7,   8,   9,   15,  16,  17,  23,   24,   31,  32,
                                              33,  47,  48,  63,  64,  65,  95,   96,   127, 128,
                                              129, 255, 256, 257, 511, 512, 1023, 1024, 4095};
    static const char* const kHigh[] = {
        "\x93\x8c\x8b\x9e",          // Shift-JIS
        "\xe6\x9d\xb1\xe4\xba\xac",  // UTF-8
        "\xef\xbb\xbf"
        "192.168.1.255",
        "192.168.1.255\xa0",
        "\xb1\xb2\xb3.\xb4",  // half-width katakana in Shift-JIS
        "\xc0\xa8\x01\xff",
        "\xff\xfe"
        "1"
        "\x02",
    };
    static const char* const kQuotes[] = {
        "a\"b\\c", "\"10.0.0.255\"", "10.0.0.255\\", "\\\\server\\share", "\"", "\\"};
    static const char* const kBlanksOnly[] = {" ", "\t", "   ", " \t \t", "\v", "\f "};
    const std::size_t kind = rng.Below(100);
    if (kind < 55) return QuadLine(rng);
    if (kind < 72) return CleanQuad(rng);
    if (kind < 78) return "";
    if (kind < 80) return rng.Pick(kBlanksOnly);
    if (kind < 88) return RandomBytes(rng, rng.Between(1, 120));
    if (kind < 94) {
        // A quad padded with blanks or junk to a length around a block's size.
        const std::size_t length = rng.Pick(kOddLengths);
        std::string line = rng.Percent(50) ? CleanQuad(rng) : QuadLine(rng);
        if (line.size() > length) return line.substr(0, length);
        return rng.Percent(50) ? line + RandomBytes(rng, length - line.size())
                               : std::string(length - line.size(), ' ') + line;
    }
    if (kind < 97) {
        return rng.Pick(kHigh);
    }
    if (kind < 99) return rng.Pick(kQuotes);
    return RandomBytes(rng, rng.Between(200, 3000));
}

enum class Breaks { CrLf, Lf, Cr, LfCr, Mixed };

// Builds a list line by line, keeping count of the lines that the list holds.
class ListBuilder {
public:
    ListBuilder(Rng& rng, Breaks breaks) : rng_(rng), breaks_(breaks) {}

    // Appends a line and its break; LF CR is two breaks, and so two lines.
    void Line(const std::string& content) {
        std::string_view brk = Break();
        // A lone CR followed by an empty line ended by LF would be one CR LF break.
        if (lastEndsInCr_ && content.empty() && brk.front() == '\n') brk = "\r\n";
        text_ += content;
        text_ += brk;
        lines_ += brk == "\n\r" ? 2 : 1;
        lastEndsInCr_ = brk.back() == '\r';
    }
    // The last line, with no break after it (an empty one adds nothing).
    void LastLine(const std::string& content) {
        text_ += content;
        if (!content.empty()) ++lines_;
    }
    // Lines until the list holds `count` lines; the last one without a break when asked.
    void LinesUpTo(std::size_t count, bool lastWithoutBreak,
                   std::string (*make)(Rng&) = RandomLine) {
        while (lines_ + (lastWithoutBreak ? 1 : 0) < count) {
            const std::size_t before = lines_;
            Line(make(rng_));
            // LF CR past the count: take its empty line back.
            if (lines_ + (lastWithoutBreak ? 1 : 0) > count) {
                text_.pop_back();
                lines_ = before + 1;
                lastEndsInCr_ = false;
            }
        }
        if (lastWithoutBreak) {
            std::string last = make(rng_);
            if (last.empty()) last = CleanQuad(rng_);
            LastLine(last);
        }
    }
    std::size_t lines() const { return lines_; }
    std::string& text() { return text_; }

private:
    std::string_view Break() {
        static constexpr std::string_view kAll[] = {"\r\n", "\n", "\r", "\n\r"};
        switch (breaks_) {
            case Breaks::CrLf:
                return kAll[0];
            case Breaks::Lf:
                return kAll[1];
            case Breaks::Cr:
                return kAll[2];
            case Breaks::LfCr:
                return kAll[3];
            case Breaks::Mixed:
                break;
        }
        const std::size_t kind = rng_.Below(10);
        return kAll[kind < 4 ? 0 : kind < 6 ? 1 : kind < 8 ? 2 : 3];
    }

    Rng& rng_;
    Breaks breaks_;
    std::string text_;
    std::size_t lines_ = 0;
    bool lastEndsInCr_ = false;
};

// Hand-made small lists: the edges a random list meets only by chance.
const std::vector<std::string>& EdgeTexts() {
    using namespace std::string_literals;
    static const std::vector<std::string> texts = {
        ""s,
        "\0"s,
        "\0\r\n192.168.1.255\r\n"s,
        "\r\n"s,
        "\n"s,
        "\r"s,
        "\n\r"s,
        "\r\n\r\n"s,
        "\r\r"s,
        "\n\n"s,
        "\r\r\n"s,
        "\r\n\n"s,
        " "s,
        "\t\r\n \r\n"s,
        "192.168.1.255"s,
        "192.168.1.255\r\n"s,
        "192.168.1.255\n"s,
        "192.168.1.255\r"s,
        "192.168.1.255\n\r"s,
        "192.168.1.255\r\n\r\n"s,
        "192.168.1.255\r\0\n10.0.0.255\r\n"s,
        "192.168.1.255\0"s,
        "192.168.1.255\r\n\0"s,
        "192.168.1.255\r\n\0\0\0"s,
        "192.168.1.255\r\n10.0.0.255"s,
        "192.168.1.255\r\n\r\n10.0.0.255\r\n"s,
        "192.168.1.255\n10.0.0.255\r172.16.255.255\r\n10.1.255.255\n\r1.2.3.4"s,
        "\xef\xbb\xbf"
        "192.168.1.255\r\n"s,
        "255.255.255.255\r\n0.0.0.0\r\n255.255.255.255\r\n"s,
        "192.168.1.255\r\n192.168.1.255\r\n"s,
        "a\"b\\c\r\n\"\r\n\\\r\n"s,
        "\x80\r\n\xff\r\n\x93\x8c\x8b\x9e\r\n"s,
        "...\r\n....\r\n.\r\n"s,
        "1.2.3\r\n1.2\r\n1\r\n1.2.3.4.5\r\n"s,
        "4294967296.1.1.1\r\n1.4294967296.1.1\r\n1.1.1.4294967297\r\n"s,
        "2147483647.2147483648.-2147483648.-2147483649\r\n"s,
        "+1.-2.+3.-4\r\n-0.-0.-0.-0\r\n"s,
        "001.002.003.004\r\n0000000000000000000000192.168.1.255\r\n"s,
        "1 2 3 4\r\n1..2.3.4\r\n1,2,3,4\r\n1.2.3.4 main office\r\n"s,
        " 1.2.3.4\r\n1.2.3.4 \r\n 1. 2. 3. 4\r\n\t1.\t2.\t3.\t4\r\n"s,
        "192.168.l.255\r\n192.168.1.2S5\r\n0x0a.0.0.1\r\n"s,
        "256.256.256.256\r\n999.999.999.999\r\n-1.-1.-1.-1\r\n"s,
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
        "12345.1.1.1\r\n"s,
        "1.2.3.4\x00"
        "5.6.7.8\r\n"s,
        "\r\n\r\n\r\n192.168.1.255"s,
    };
    return texts;
}

constexpr std::size_t kBigLists = 9;
constexpr std::size_t kLongLists = 12;

// A list of a given number of lines, around the most that the Mac list counts.
GeneratedList BigList(std::size_t which, Rng& rng) {
    auto* const cleanQuad = CleanQuad;
    GeneratedList list;
    switch (which) {
        case 0: {
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(65534, false, cleanQuad);
            list = {"lines65534", std::move(b.text())};
            break;
        }
        case 1: {
            ListBuilder b(rng, Breaks::Mixed);
            b.LinesUpTo(65534, true);
            list = {"lines65534-mixed", std::move(b.text())};
            break;
        }
        case 2: {
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(65535, false, cleanQuad);
            list = {"lines65535", std::move(b.text())};
            break;
        }
        case 3: {
            ListBuilder b(rng, Breaks::Mixed);
            b.LinesUpTo(65535, true);
            list = {"lines65535-mixed", std::move(b.text())};
            break;
        }
        case 4: {
            ListBuilder b(rng, Breaks::Lf);
            b.LinesUpTo(65536, false, cleanQuad);
            list = {"lines65536", std::move(b.text())};
            break;
        }
        case 5: {
            // 65,534 addresses and an empty line: 65,535 lines.
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(65534, false, cleanQuad);
            b.Line("");
            list = {"lines65534-empty", std::move(b.text())};
            break;
        }
        case 6: {
            // 65,534 lines, then a NUL and more lines that are not read.
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(65534, false);
            b.text() += '\0';
            b.LinesUpTo(b.lines() + 20, false);
            list = {"lines65534-nul", std::move(b.text())};
            break;
        }
        case 7: {
            // 65,535 lines whose last one the NUL cuts in the middle.
            ListBuilder b(rng, Breaks::Mixed);
            b.LinesUpTo(65534, false);
            b.text() += "10.0.";
            b.text() += '\0';
            b.text() += "0.255\r\n";
            list = {"lines65535-nul", std::move(b.text())};
            break;
        }
        default: {
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(65535, false, cleanQuad);
            list = {"lines65535-stdin", std::move(b.text()), true};
            break;
        }
    }
    return list;
}

// Long lists and long lines, across the pieces in which a list is read.
GeneratedList LongList(std::size_t which, Rng& rng) {
    auto* const cleanQuad = CleanQuad;
    auto longLine = [](Rng& r) { return RandomBytes(r, r.Between(300, 3000)); };
    auto line63 = [](Rng& r) {
        std::string line = QuadLine(r);
        line.resize(63, ' ');
        return line;
    };
    GeneratedList list;
    switch (which) {
        case 0: {
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(5000, false);
            list = {"long5000", std::move(b.text())};
            break;
        }
        case 1: {
            ListBuilder b(rng, Breaks::Mixed);
            b.LinesUpTo(20000, true);
            list = {"long20000-mixed", std::move(b.text())};
            break;
        }
        case 2: {
            // One line of 70,000 bytes, past a 64 KiB piece, among addresses.
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(3, false, cleanQuad);
            b.Line(RandomBytes(rng, 70000));
            b.LinesUpTo(6, true, cleanQuad);
            list = {"longline70000", std::move(b.text())};
            break;
        }
        case 3: {
            ListBuilder b(rng, Breaks::Mixed);
            b.LinesUpTo(300, false, longLine);
            list = {"longlines300", std::move(b.text())};
            break;
        }
        case 4: {
            ListBuilder b(rng, Breaks::Lf);
            b.LinesUpTo(100000, false, cleanQuad);
            list = {"long100000", std::move(b.text())};
            break;
        }
        case 5: {
            // Some 1.2 MB with a NUL past the first MiB.
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(80000, false);
            std::string& text = b.text();
            if (text.size() > (1u << 20) + 1000) text[(1u << 20) + 1000] = '\0';
            list = {"long-nul-past-1mib", std::move(text)};
            break;
        }
        case 6:
        case 7: {
            // A NUL as the last byte of the first 64 KiB, or the first byte after them.
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(6000, false, cleanQuad);
            std::string& text = b.text();
            const std::size_t at = which == 6 ? 65535 : 65536;
            if (text.size() > at) text[at] = '\0';
            list = {which == 6 ? "long-nul-at-65535" : "long-nul-at-65536", std::move(text)};
            break;
        }
        case 8: {
            ListBuilder b(rng, Breaks::Mixed);
            b.LinesUpTo(10000, true);
            list = {"long10000-stdin", std::move(b.text()), true};
            break;
        }
        case 9: {
            ListBuilder b(rng, Breaks::Cr);
            b.LinesUpTo(30000, false);
            list = {"long30000-cr", std::move(b.text())};
            break;
        }
        case 10: {
            // Lines of 63 bytes and CR LF: the breaks walk across every offset of a block.
            ListBuilder b(rng, Breaks::CrLf);
            b.LinesUpTo(4096, false, line63);
            list = {"long-lines63", std::move(b.text())};
            break;
        }
        default: {
            ListBuilder b(rng, Breaks::LfCr);
            b.LinesUpTo(8000, true);
            list = {"long8000-lfcr", std::move(b.text())};
            break;
        }
    }
    return list;
}

GeneratedList RandomList(std::size_t index, Rng& rng) {
    static const Breaks kStyles[] = {Breaks::CrLf,  Breaks::CrLf,  Breaks::CrLf,  Breaks::Lf,
                                     Breaks::Lf,    Breaks::Cr,    Breaks::LfCr,  Breaks::Mixed,
                                     Breaks::Mixed, Breaks::Mixed, Breaks::Mixed, Breaks::Mixed};
    static const char* const kStyleNames[] = {"crlf", "lf", "cr", "lfcr", "mixed"};
    const Breaks style = rng.Pick(kStyles);
    const std::size_t size = rng.Below(100);
    const std::size_t count = size < 3    ? 0
                              : size < 33 ? rng.Between(1, 5)
                              : size < 83 ? rng.Between(6, 40)
                                          : rng.Between(41, 400);
    ListBuilder b(rng, style);
    b.LinesUpTo(count, count > 0 && rng.Percent(25));
    std::string& text = b.text();
    std::string kind = kStyleNames[static_cast<int>(style)];
    if (rng.Percent(12)) {
        kind += "-nul";
        std::size_t at = rng.Below(text.size() + 1);
        if (rng.Percent(25)) {
            // Between the CR and the LF of a break, where there is one.
            const std::size_t crlf = text.find("\r\n", at);
            if (crlf != std::string::npos) at = crlf + 1;
        }
        text.insert(at, rng.Percent(70) ? std::string(1, '\0') : std::string(3, '\0'));
    }
    // Every sixth through standard input, as `vorngen -` reads it.
    return {kind, std::move(text), index % 6 == 5};
}

GeneratedList MakeList(std::size_t index) {
    Rng rng(kSeed ^ (0x9e3779b97f4a7c15ULL * (index + 1)));
    const std::vector<std::string>& edges = EdgeTexts();
    if (index < edges.size()) return {"edge", edges[index], index % 5 == 4};
    index -= edges.size();
    if (index < kBigLists) return BigList(index, rng);
    index -= kBigLists;
    if (index < kLongLists) return LongList(index, rng);
    return RandomList(index, rng);
}

// ----- The runs ------------------------------------------------------------------------

constexpr std::array<const char*, 4> kOutputs = {"win32.reg", "win16.reg", "mac.bcast", "etc.lst"};

std::string Vorngen() {
    const char* given = std::getenv("VORN_DIFFERENTIAL_VORNGEN");
    return given && *given ? given : VORNGEN_PATH;
}

class Runner {
public:
    // Stores the settings every run takes: all four files on, under names of their own.
    explicit Runner(const std::string& program) : program_(program) {
        std::filesystem::create_directories(work());
        const vorntest::ProcessOutcome set = Run(
            {"--set", "WriteFile_Win32=1", "--set", "WriteFile_Win16=1", "--set", "WriteFile_Mac=1",
             "--set", "WriteFile_Etc=1", "--set", std::string("FileName_Win32=") + kOutputs[0],
             "--set", std::string("FileName_Win16=") + kOutputs[1], "--set",
             std::string("FileName_Mac=") + kOutputs[2], "--set",
             std::string("FileName_Etc=") + kOutputs[3]},
            "");
        ready_ = set.started && set.exitCode == 0;
        if (!ready_) ADD_FAILURE() << program_ << " --set: " << set.exitCode << '\n' << set.err;
    }
    bool ready() const { return ready_; }

    // The golden file's line for one list: its number, kind, size and digest, then the
    // run's exit status, the four files' digests and the report's.
    std::string RecordOf(std::size_t index, const GeneratedList& list) {
        for (const char* name : kOutputs) Remove(work() + "/" + name);
        const std::string listFile = work() + "/list.txt";
        Remove(listFile);
        if (!list.viaStandardInput) vorntest::WriteBytes(listFile, list.text);
        const vorntest::ProcessOutcome ran =
            Run({list.viaStandardInput ? "-" : "list.txt"}, list.viaStandardInput ? list.text : "");
        char number[16];
        std::snprintf(number, sizeof number, "%04zu", index);
        std::ostringstream line;
        line << number << ' ' << list.kind << ' ' << list.text.size() << ' '
             << ShortDigest(list.text) << ' ' << (ran.started ? ran.exitCode : -1);
        for (const char* name : kOutputs) {
            const std::string path = work() + "/" + name;
            if (!vorntest::PathExists(path)) {
                line << " -";
            } else if (const std::optional<std::string> bytes = vorntest::ReadBytes(path)) {
                line << ' ' << ShortDigest(*bytes);
            } else {
                line << " unreadable";
            }
        }
        Sha256 report;
        report.Add(std::to_string(ran.out.size()) + '\n');
        report.Add(ran.out);
        report.Add(ran.err);
        line << ' ' << report.HexDigest().substr(0, 16);
        return line.str();
    }

private:
    std::string work() const { return dir_ / "work"; }

    vorntest::ProcessOutcome Run(const std::vector<std::string>& args, const std::string& input) {
        vorntest::ProcessRun run;
        run.argv = {program_};
        run.argv.insert(run.argv.end(), args.begin(), args.end());
        run.env = {"XDG_CONFIG_HOME=" + dir_ / "config"};
        run.cwd = work();
        run.input = input;
        return vorntest::RunProcess(run);
    }

    static void Remove(const std::string& path) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            ADD_FAILURE() << "cannot remove " << path << ": " << std::strerror(errno);
        }
    }

    std::string program_;
    ScratchDir dir_;
    bool ready_ = false;
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// Which fields of two records differ, by name.
std::string Differences(const std::string& expected, const std::string& actual) {
    static const char* const kFields[] = {"number",      "kind",  "list size", "list digest",
                                          "exit status", "win32", "win16",     "mac",
                                          "etc",         "report"};
    std::istringstream a(expected), b(actual);
    std::string said;
    for (const char* field : kFields) {
        std::string x, y;
        a >> x;
        b >> y;
        if (x != y) said += std::string(said.empty() ? "" : ", ") + field;
    }
    return said;
}

TEST(Differential, EveryListGivesTheRecordedFilesStatusAndReport) {
    // The digest itself, against the standard's own examples.
    ASSERT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ASSERT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    ASSERT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    ASSERT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

    const std::string program = Vorngen();
    Runner runner(program);
    ASSERT_TRUE(runner.ready());
    const char* listsFolder = std::getenv("VORN_DIFFERENTIAL_LISTS");
    std::vector<std::string> records;
    records.reserve(kListCount);
    for (std::size_t i = 0; i < kListCount; ++i) {
        const GeneratedList list = MakeList(i);
        if (listsFolder && *listsFolder) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04zu.list", i);
            vorntest::WriteBytes(listsFolder + std::string(name), list.text);
        }
        records.push_back(runner.RecordOf(i, list));
    }

    const char* makeGolden = std::getenv("VORN_DIFFERENTIAL_MAKE_GOLDEN");
    if (makeGolden && *makeGolden) {
        std::string text =
            "# vorngen over the lists of tests/core/differential_test.cpp, which says how to\n"
            "# make this file again. Each line: list, kind, bytes, the list's digest, exit\n"
            "# status, the digests of the Win32, Win16, Mac and comma files ('-': none) and of\n"
            "# the report; each the first 64 bits of a SHA-256.\n";
        for (const std::string& record : records) text += record + '\n';
        vorntest::WriteBytes(makeGolden, text);
        std::cout << "wrote " << records.size() << " records to " << makeGolden << '\n';
        return;
    }

    const std::vector<std::string> golden = SplitLines(vorntest::Golden("differential.digests"));
    ASSERT_EQ(golden.size(), records.size()) << "the golden file is of another set of lists";
    std::size_t differing = 0;
    std::string report;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (golden[i] == records[i]) continue;
        if (++differing <= 12) {
            report += "list " + std::to_string(i) + ": " + Differences(golden[i], records[i]) +
                      "\n  expected " + golden[i] + "\n  actual   " + records[i] + '\n';
        }
    }
    EXPECT_EQ(differing, 0u) << program << " differs from the golden file on " << differing
                             << " of " << records.size()
                             << " lists (a differing list digest means the generator changed):\n"
                             << report;
}

}  // namespace
