#include "gui/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "os/codepage.h"
#include "text/text.h"

namespace vorn::gui {

#ifdef Q_OS_WIN
// On Windows the program's byte strings are in the system's ANSI code page, the one the
// registry's and the file system's ANSI entry points use.
QString DecodeBytes(std::string_view bytes) {
    const std::string utf8 = os::AnsiToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string EncodeText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return os::Utf8ToAnsi(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string EncodeBlocks(const QString& text) {
    QString lines = text;
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return EncodeText(lines);
}
#else
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Length of the well-formed UTF-8 sequence at `p`, 0 when it is not one (overlong forms,
// encoded surrogates and code points beyond U+10FFFF are not).
std::size_t SequenceLength(const unsigned char* p, std::size_t left, char32_t& cp) {
    unsigned char b = p[0];
    std::size_t len;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Characters that the text area takes for a break or a frame mark of its own rather than
// for text: they would split the line that holds them, so they are shown as their bytes.
bool BreaksTextArea(char32_t cp) {
    return cp == 0x2028 || cp == 0x2029 || cp == 0xFDD0 || cp == 0xFDD1;
}

}  // namespace

QString DecodeBytes(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII go in one piece.
        std::size_t run = i;
        while (run < n && p[run] < 0x80) ++run;
        if (run > i) {
            text.append(QLatin1StringView(bytes.data() + i, static_cast<qsizetype>(run - i)));
            i = run;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = SequenceLength(p + i, n - i, cp);
        if (len == 0) {
            text.append(QChar(static_cast<char16_t>(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        if (BreaksTextArea(cp)) {
            for (std::size_t k = 0; k < len; ++k) {
                text.append(QChar(static_cast<char16_t>(kEscapeBase + p[i + k])));
            }
            i += len;
            continue;
        }
        if (cp >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(cp)));
            text.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            text.append(QChar(static_cast<char16_t>(cp)));
        }
        i += len;
    }
    return text;
}

namespace {

// Writes the UTF-8 form of `cp` at `to`; returns the bytes written.
std::size_t PutUtf8(char* to, char32_t cp) {
    if (cp < 0x800) {
        to[0] = static_cast<char>(0xC0 | (cp >> 6));
        to[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        to[0] = static_cast<char>(0xE0 | (cp >> 12));
        to[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        to[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    to[0] = static_cast<char>(0xF0 | (cp >> 18));
    to[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    to[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    to[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The bytes of the kBlock units at `p`, written at `to`, where each takes one byte: ASCII,
// and U+2029 where it is made a line feed; false, with `to` left undefined, where any other
// unit is among them. Without a branch a unit, so that the compiler takes the block at once.
constexpr std::size_t kBlock = 32;

bool NarrowBlock(const char16_t* p, bool blocksAsLines, char* to) {
    char narrow[kBlock];
    char16_t wide = 0;
    for (std::size_t j = 0; j < kBlock; ++j) {
        const char16_t c = p[j];
        const bool line = (c == QChar::ParagraphSeparator) & blocksAsLines;
        wide |= line ? char16_t{0} : c;
        narrow[j] = line ? '\n' : static_cast<char>(c);
    }
    std::memcpy(to, narrow, kBlock);
    return wide < 0x80;
}

// EncodeText, with U+2029 made a line feed where `blocksAsLines` says so.
std::string Encode(const QString& text, bool blocksAsLines) {
    const auto* const p = reinterpret_cast<const char16_t*>(text.utf16());
    const std::size_t n = static_cast<std::size_t>(text.size());
    // A byte for each unit, the most that ASCII takes; the room grows before a wider one so
    // that a byte is left for each unit after it. Written through a pointer of its own: a
    // store through the string's would have it read its own fields again.
    std::string out(n, '\0');
    char* to = out.data();
    char* end = to + out.size();
    std::size_t i = 0;
    while (i < n) {
        // Blocks of units that each take a byte go whole; there is room for them, a byte
        // being left for each unit.
        if (n - i >= kBlock && NarrowBlock(p + i, blocksAsLines, to)) {
            to += kBlock;
            i += kBlock;
            continue;
        }
        // Any other block unit by unit (a pair of surrogates may end past it).
        const std::size_t stop = std::min(n, i + kBlock);
        for (; i < stop; ++i) {
            const char16_t c = p[i];
            if (c < 0x80) {
                *to++ = static_cast<char>(c);
                continue;
            }
            if (static_cast<std::size_t>(end - to) < n - i + 3) {
                const std::size_t used = static_cast<std::size_t>(to - out.data());
                out.resize(std::max(2 * out.size(), used + n - i + 3));
                to = out.data() + used;
                end = out.data() + out.size();
            }
            if (c == QChar::ParagraphSeparator && blocksAsLines) {
                *to++ = '\n';
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                to += PutUtf8(to, QChar::surrogateToUcs4(c, p[i + 1]));
                ++i;
            } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
                *to++ = static_cast<char>(c - kEscapeBase);
            } else if (QChar::isSurrogate(c)) {
                to += PutUtf8(to, 0xFFFD);  // a half of a pair that cannot stand alone
            } else {
                to += PutUtf8(to, c);
            }
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

}  // namespace

std::string EncodeText(const QString& text) {
    return Encode(text, false);
}

std::string EncodeBlocks(const QString& text) {
    return Encode(text, true);
}
#endif

}  // namespace vorn::gui
