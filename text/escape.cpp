#include "text/escape.h"

#include <cstddef>

namespace vorn {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of `text`, its code point in
// `cp`; 0 where none starts there.
std::size_t Utf8Sequence(std::string_view text, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::size_t length;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
        cp = b0 & 0x1Fu;
        length = 2;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        cp = b0 & 0x0Fu;
        length = 3;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
        cp = b0 & 0x07u;
        length = 4;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp < 0xE000)) {
        return 0;
    }
    return length;
}

bool IsC0OrDel(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// The characters beyond ASCII that a terminal acts on instead of showing them.
bool IsUnicodeControl(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string EscapeLine(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsC0OrDel(byte)) {
            AppendHex(out, byte);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = utf8 ? Utf8Sequence(text.substr(i), cp) : 0;
        if (length == 0) {  // not UTF-8: the byte as it is
            out += text[i];
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) {
            if (IsUnicodeControl(cp)) {
                AppendHex(out, static_cast<unsigned char>(text[i + k]));
            } else {
                out += text[i + k];
            }
        }
        i += length;
    }
    return out;
}

std::string EscapeQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            AppendHex(out, byte);
        }
    }
    return out;
}

}  // namespace

std::string EscapeText(std::string_view text, EscapeFor how) {
    switch (how) {
        case EscapeFor::Line:
            return EscapeLine(text, true);
        case EscapeFor::UserLine:
#ifdef _WIN32
            return EscapeLine(text, false);
#else
            return EscapeLine(text, true);
#endif
        case EscapeFor::Quote:
            break;
    }
    return EscapeQuote(text);
}

}  // namespace vorn
