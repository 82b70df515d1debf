#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn {

// An error that ends a command and reaches the user as its message (UTF-8).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Puts `argument` in place of the first "%s" of `format`.
inline std::string FormatText(std::string_view format, std::string_view argument) {
    std::string text(format);
    auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

}  // namespace vorn
