// Runs a program on a console and says what the console shows: the characters of its
// screen buffer, read back with ReadConsoleOutputCharacterW, as UTF-8.
//
//   vorn_console_capture CODEPAGE OUTFILE PROGRAM [ARGS...]
//
// The program's standard output and standard error are a fresh screen buffer of the console
// this process is attached to, its standard input NUL. CODEPAGE, unless 0, is the console's
// output code page meanwhile, as "chcp CODEPAGE" sets it. OUTFILE receives the buffer's
// lines up to the cursor's, each without its trailing blanks and ended by "\n". The exit
// status is the program's; 125 when this process has no console or the program cannot be
// started, with the reason on standard error.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFailed = 125;

int Fail(const char* what) {
    std::fprintf(stderr, "vorn_console_capture: %s (error %lu)\n", what, GetLastError());
    return kFailed;
}

// ARGUMENT as CommandLineToArgvW reads it back: quoted when it holds a blank or a quote,
// with the backslashes before a quote doubled.
void AppendArgument(std::wstring& line, const wchar_t* argument) {
    const std::wstring text = argument;
    if (!line.empty()) line += L' ';
    if (!text.empty() && text.find_first_of(L" \t\"") == std::wstring::npos) {
        line += text;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::string Utf8(const wchar_t* text, int size) {
    if (size <= 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vorn_console_capture CODEPAGE OUTFILE PROGRAM [ARGS...]\n");
        return kFailed;
    }
    const UINT codePage = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));

    DWORD mode = 0;
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return Fail("no console");
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return Fail("CreateConsoleScreenBuffer");
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return Fail("NUL");

    const UINT previousCodePage = GetConsoleOutputCP();
    if (codePage != 0 && !SetConsoleOutputCP(codePage)) return Fail("SetConsoleOutputCP");

    std::wstring line;
    for (int i = 3; i < argc; ++i) AppendArgument(line, argv[i]);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = screen;
    start.hStdError = screen;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process)) {
        return Fail("CreateProcess");
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kFailed;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (codePage != 0) SetConsoleOutputCP(previousCodePage);

    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return Fail("GetConsoleScreenBufferInfo");
    std::string shown;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                         &read)) {
            return Fail("ReadConsoleOutputCharacterW");
        }
        while (read > 0 && row[read - 1] == L' ') --read;
        shown += Utf8(row.data(), static_cast<int>(read));
        shown += '\n';
    }
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) return Fail("cannot open OUTFILE");
    const bool written = std::fwrite(shown.data(), 1, shown.size(), out) == shown.size();
    if (std::fclose(out) != 0 || !written) return Fail("cannot write OUTFILE");
    return static_cast<int>(status);
}
