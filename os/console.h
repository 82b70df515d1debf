#pragma once

// Standard output and standard error as the user reads them. A console of Windows holds
// characters, not bytes: bytes written to it are read in the console's code page (437, 850,
// or whatever "chcp" chose) or by the C library's locale, and the program's UTF-8 messages
// come out garbled. There the text goes in as the characters it holds. Anything else (a file,
// a pipe, any terminal of a POSIX system) takes the bytes as they are, through the C
// library's streams.

#include <cstdio>
#include <streambuf>
#include <string>
#include <string_view>

namespace vorn::os {

enum class StandardStream { Output, Error };

// Writes `bytes` to standard output or standard error. When the stream is a console
// (GetConsoleMode succeeds on its handle), it is given the characters they hold
// (WriteConsoleW): the program's text is UTF-8, and the user's bytes in it (a file name in a
// report) are in the ANSI code page, so each run of non-ASCII characters is read as UTF-8
// when it is UTF-8 throughout, else as the ANSI code page reads it. A run that `bytes` end
// with waits for the next write, which may go on with it. Anywhere else the bytes go to
// stdout or stderr unchanged (a stream in text mode puts CR before LF, as every write to it
// does). False, with errno set, when the write fails. Not for several threads at once.
#ifdef _WIN32
bool WriteStandardStream(StandardStream stream, std::string_view bytes);
#else
inline bool WriteStandardStream(StandardStream stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(),
                       stream == StandardStream::Output ? stdout : stderr) == bytes.size();
}
#endif

// A std::streambuf without a buffer of its own that writes through WriteStandardStream, for
// std::cerr (std::cerr.rdbuf(&buffer)).
class StandardStreamBuffer final : public std::streambuf {
public:
    explicit StandardStreamBuffer(StandardStream stream) : stream_(stream) {}

protected:
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return WriteStandardStream(stream_, std::string_view(&byte, 1)) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        return WriteStandardStream(stream_, std::string_view(data, static_cast<std::size_t>(size)))
                   ? size
                   : 0;
    }
    int sync() override {
        return std::fflush(stream_ == StandardStream::Output ? stdout : stderr) == 0 ? 0 : -1;
    }

private:
    StandardStream stream_;
};

#ifdef _WIN32
// The characters that WriteStandardStream writes to a console for `bytes`. `pending` holds
// the run of non-ASCII characters that the bytes before ended with, which these may go on
// with, and receives the one that these end with.
std::wstring ConsoleCharacters(std::string_view bytes, std::string& pending);
#endif

}  // namespace vorn::os
