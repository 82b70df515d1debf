#include "text/utf8.h"

namespace vorn {

std::size_t DecodeUtf8Sequence(std::string_view text, char32_t& cp) {
    if (text.empty()) return 0;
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

}  // namespace vorn
