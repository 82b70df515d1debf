#pragma once

#include <stdexcept>
#include <string>

#include "text/message.h"

namespace vorn {

// An error that ends a command and reaches the user as its message; what() is UTF-8. One
// with a reason says why on a line of its own below the message.
class Error : public std::runtime_error {
public:
    explicit Error(const Message& message)
        : std::runtime_error(message.utf8()), sentence_(message.utf8()) {}
    // `shown` false: what() is the message alone, as the windows show it; the reason is
    // for a command line's report.
    Error(const Message& message, const Message& reason, bool shown = true)
        : std::runtime_error(shown ? message.utf8() + "\n" + reason.utf8() : message.utf8()),
          sentence_(message.utf8()),
          reason_(reason.utf8()) {}

    const std::string& sentence() const { return sentence_; }
    const std::string& reason() const { return reason_; }  // empty when there is none

private:
    std::string sentence_;
    std::string reason_;
};

}  // namespace vorn
