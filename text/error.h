#pragma once

#include <stdexcept>

#include "text/message.h"

namespace vorn {

// An error that ends a command and reaches the user as its message; what() is UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const Message& message) : std::runtime_error(message.utf8()) {}
};

}  // namespace vorn
