// Standard output and standard error on Windows: a console takes the text as UTF-16
// characters (WriteConsoleW), anything else the bytes through the C library.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "os/console.h"

namespace vorn::os {
namespace {

// Characters a single WriteConsoleW is given at most: older consoles refuse one write of
// tens of thousands.
constexpr std::size_t kConsoleChunk = 8192;

// Bytes a run of non-ASCII characters cut at the end of a write may hold while it waits for
// the rest; a longer one is shown as it stands.
constexpr std::size_t kPendingLimit = 4096;

// Whether `text` is UTF-8 throughout: no overlong form, surrogate, stray continuation byte,
// cut sequence or code past U+10FFFF.
bool IsUtf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = byte(at);
        std::size_t length = 1;
        unsigned char low = 0x80;  // the bounds of the second byte
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (at + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char c = byte(at + k);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        at += length;
    }
    return true;
}

// The end of the run of non-ASCII characters that starts at text[at], read as the ANSI code
// page reads them: a lead byte of a double-byte code page with the byte after it, which may
// be an ASCII one (the backslash ends many a Shift-JIS character), counts as one. npos when
// the text ends within the run, which may go on in the next write.
std::size_t EndOfAnsiRun(std::string_view text, std::size_t at) {
    while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) {
        if (!IsDBCSLeadByte(static_cast<BYTE>(text[at]))) {
            ++at;
            continue;
        }
        if (at + 1 == text.size()) return std::string_view::npos;
        // No trail byte is a control character: a lead byte before one (a cut name) goes
        // alone, and the line stays.
        const unsigned char trail = static_cast<unsigned char>(text[at + 1]);
        at += trail >= 0x40 && trail != 0x7F ? 2 : 1;
    }
    return at < text.size() ? at : std::string_view::npos;
}

// `bytes` in `codePage` appended to `out`; bytes that the code page makes no character of
// (a lead byte alone) as U+FFFD each.
void AppendDecoded(std::wstring& out, UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return;
    const int inSize = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), inSize, nullptr, 0);
    if (size <= 0) {
        out.append(bytes.size(), L'\uFFFD');
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    MultiByteToWideChar(codePage, 0, bytes.data(), inSize, out.data() + at, size);
}

// A standard stream as the last write found it.
struct Stream {
    HANDLE handle = nullptr;
    bool console = false;
    std::string pending;  // a run of non-ASCII characters that the last write ended with

    // Whether the stream's handle is a console's now; looked at again when the handle
    // changed.
    bool IsConsole(DWORD which) {
        HANDLE now = GetStdHandle(which);
        if (now != handle) {
            DWORD mode = 0;
            handle = now;
            console = now != nullptr && now != INVALID_HANDLE_VALUE && GetConsoleMode(now, &mode);
        }
        return console;
    }

    ~Stream() {
        // The run that the last write ended with, as it stands.
        if (!console || pending.empty()) return;
        std::wstring rest;
        AppendDecoded(rest, IsUtf8(pending) ? CP_UTF8 : CP_ACP, pending);
        DWORD written = 0;
        WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
    }
};

Stream g_output;
Stream g_error;

bool WriteConsoleCharacters(HANDLE console, const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t count = std::min(text.size() - at, kConsoleChunk);
        // A surrogate pair stays in one piece.
        if (at + count < text.size() && IS_HIGH_SURROGATE(text[at + count - 1]) && count > 1)
            --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + at, static_cast<DWORD>(count), &written,
                           nullptr) ||
            written == 0) {
            errno = GetLastError() == ERROR_BROKEN_PIPE ? EPIPE : EIO;
            return false;
        }
        at += written;
    }
    return true;
}

}  // namespace

std::wstring ConsoleCharacters(std::string_view bytes, std::string& pending) {
    std::string text;
    if (!pending.empty()) {
        text = pending;
        text.append(bytes);
        bytes = text;
        pending.clear();
    }
    // Each run of non-ASCII characters is either the program's own text, UTF-8, or the
    // user's bytes in the ANSI code page (a name): it is taken as UTF-8 when it is that
    // throughout, else as the ANSI code page reads it. A run of the code page that happens
    // to be UTF-8 too ("ﾌｧ" in Shift-JIS, "Ã©" in 1252) is taken as UTF-8.
    std::wstring out;
    std::size_t utf8 = 0;  // where the UTF-8 not yet decoded starts
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t end = EndOfAnsiRun(bytes, at);
        if (end == std::string_view::npos && bytes.size() - at <= kPendingLimit) {
            AppendDecoded(out, CP_UTF8, bytes.substr(utf8, at - utf8));
            pending.assign(bytes.substr(at));
            return out;
        }
        const std::string_view run =
            bytes.substr(at, end == std::string_view::npos ? end : end - at);
        if (!IsUtf8(run)) {
            AppendDecoded(out, CP_UTF8, bytes.substr(utf8, at - utf8));
            AppendDecoded(out, CP_ACP, run);
            utf8 = at + run.size();
        }
        at += run.size();
    }
    AppendDecoded(out, CP_UTF8, bytes.substr(utf8));
    return out;
}

bool WriteStandardStream(StandardStream stream, std::string_view bytes) {
    const bool output = stream == StandardStream::Output;
    Stream& state = output ? g_output : g_error;
    FILE* const file = output ? stdout : stderr;
    if (!state.IsConsole(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE)) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    if (bytes.empty()) return true;
    // Whatever the C library holds of earlier writes goes first.
    if (std::fflush(file) != 0) return false;
    return WriteConsoleCharacters(state.handle, ConsoleCharacters(bytes, state.pending));
}

}  // namespace vorn::os
