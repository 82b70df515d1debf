#pragma once

// Texts for the user. A Message is always UTF-8. The program's own texts are UTF-8 in the
// source and become messages as they are; the user's bytes (file names, list lines, value
// names) are in the system's ANSI code page on Windows and enter a message only through
// UserText, which converts them. A message that mixes both therefore reads the same on
// every system.

#include <string>
#include <string_view>
#include <utility>

#include "os/codepage.h"

namespace vorn {

// Bytes that came from the user or the file system, in the system's ANSI code page on
// Windows; elsewhere the bytes a file name or a list line holds.
struct UserText {
    explicit UserText(std::string_view text) : bytes(text) {}
    std::string_view bytes;
};

class Message {
public:
    Message() = default;
    // The program's own text, UTF-8 as written in the source.
    Message(const char* ownText) : utf8_(ownText) {}
    // A std::string may hold the user's bytes: say which it is (UserText or FromUtf8).
    Message(const std::string&) = delete;

    // Text that is UTF-8 already (the system's own descriptions of errors).
    static Message FromUtf8(std::string utf8) {
        Message m;
        m.utf8_ = std::move(utf8);
        return m;
    }

    Message& operator+=(const char* ownText) {
        utf8_ += ownText;
        return *this;
    }
    Message& operator+=(UserText text) {
        utf8_ += os::AnsiToUtf8(text.bytes);
        return *this;
    }
    Message& operator+=(const Message& other) {
        utf8_ += other.utf8_;
        return *this;
    }

    const std::string& utf8() const { return utf8_; }
    bool empty() const { return utf8_.empty(); }
    bool operator==(const Message&) const = default;

private:
    std::string utf8_;
};

// The program's own `format` with the user's bytes in place of its first "%s".
inline Message FormatText(const char* format, UserText argument) {
    const std::string_view text(format);
    const auto at = text.find("%s");
    if (at == std::string_view::npos) return Message(format);
    Message m = Message::FromUtf8(std::string(text.substr(0, at)));
    m += argument;
    m += Message::FromUtf8(std::string(text.substr(at + 2)));
    return m;
}

}  // namespace vorn
