#include "text/escape.h"

#include <cstddef>

#include "text/utf8.h"

namespace vorn {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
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
        const std::size_t length = utf8 ? DecodeUtf8Sequence(text.substr(i), cp) : 0;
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
