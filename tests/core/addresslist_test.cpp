// The address list: splitting a text into lines, and loading a list file.

#include "generate/addresslist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"
#include "text/error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace std::string_literals;

using vorn::AddressList;
using vorntest::ScratchDir;
using vorntest::ThrownMessage;

std::string Message(const std::string& format, const std::string& name) {
    return vorn::FormatText(format.c_str(), vorn::UserText(name)).utf8();
}

// ---------------------------------------------------------------------------------------
// Splitting a text into the list's lines.

struct SplitCase {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
};

// Names the case in test reports.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.label;
}

const SplitCase kSplitCases[] = {
    {"empty_text", "", {}},
    {"one_line_no_break", "a", {"a"}},
    {"crlf", "a\r\nb", {"a", "b"}},
    {"final_break_adds_no_line", "a\r\nb\r\n", {"a", "b"}},
    {"two_final_breaks_add_one_empty_line", "a\r\nb\r\n\r\n", {"a", "b", ""}},
    {"lf_only", "a\nb\n", {"a", "b"}},
    {"cr_only", "a\rb\r", {"a", "b"}},
    {"lf_cr_is_two_breaks", "a\n\rb", {"a", "", "b"}},
    {"cr_cr_lf_is_two_breaks", "a\r\r\nb", {"a", "", "b"}},
    {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
    {"break_alone", "\r\n", {""}},
    {"two_lfs", "\n\n", {"", ""}},
    {"empty_lines_inside", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
    {"nul_ends_the_text", "a\r\nb\0c\r\nd"s, {"a", "b"}},
    {"nul_first", "\0a\r\n"s, {}},
    {"nul_after_break", "a\r\n\0b"s, {"a"}},
    {"blanks_kept", " a \r\n\tb\t", {" a ", "\tb\t"}},
    // Shift-JIS: the second byte of ソ is a backslash, of 表 a 0x95; neither is a break.
    {"double_byte_text", "\x83\x5c\x95\x5c\r\n\x93\x8c", {"\x83\x5c\x95\x5c", "\x93\x8c"}},
};

class SplitText : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitText, GivesTheLines) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(AddressList::FromText(c.text).ToVector(), c.lines);
}

TEST_P(SplitText, NormalisedTextGivesTheSameLines) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(AddressList::FromText(vorn::NormaliseLineBreaks(c.text)).ToVector(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitText, ::testing::ValuesIn(kSplitCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The rules, byte by byte, for comparison with the list's own splitting.
std::vector<std::string> ReferenceSplit(std::string text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(text[i]);
        }
    }
    if (!line.empty()) lines.push_back(line);  // a last line that is empty does not count
    return lines;
}

std::string ReferenceNormalise(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Normalising gives what the reference gives, and NormalisedSize its size.
::testing::AssertionResult NormalisesAsTheReference(std::string_view text) {
    const std::string expected = ReferenceNormalise(text);
    if (vorn::NormaliseLineBreaks(text) != expected) {
        return ::testing::AssertionFailure() << "NormaliseLineBreaks differs";
    }
    if (vorn::NormalisedSize(text) != expected.size()) {
        return ::testing::AssertionFailure() << "NormalisedSize differs";
    }
    return ::testing::AssertionSuccess();
}

// Texts of every length up to a few blocks, dense with breaks of every kind, so that a
// CR LF pair, a lone CR or a NUL falls on every position a scan by words can split; among
// them control bytes that are no break (tab, form feed, 0x0E) and bytes that are a CR or
// LF with the top bit set.
TEST(AddressList, SplitsByTheRulesAtEveryPosition) {
    std::mt19937 rng(2026);
    const char alphabet[] = {'a', 'b',    '\r',   '\n', '\r', '\n',
                             ' ', '\x8d', '\x8a', '\t', '\f', '\x0e'};
    for (std::size_t length = 0; length <= 130; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string text(length, 'x');
            for (char& c : text) c = alphabet[rng() % sizeof alphabet];
            if (length > 0 && round % 8 == 0) text[rng() % length] = '\0';
            ASSERT_EQ(AddressList::FromText(text).ToVector(), ReferenceSplit(text))
                << vorntest::Hex(text, 200);
            ASSERT_EQ(AddressList::FromTextWithWideOffsets(text).ToVector(), ReferenceSplit(text))
                << vorntest::Hex(text, 200);
            ASSERT_TRUE(NormalisesAsTheReference(text)) << vorntest::Hex(text, 200);
        }
    }
    // Texts with a break in every byte or two, more than the table and the normalised text are
    // first sized for.
    for (const char* unit : {"\n", "\r", "\r\n", "a\r", "\n\r"}) {
        std::string text;
        while (text.size() < 20000) text += unit;
        ASSERT_EQ(AddressList::FromText(text).ToVector(), ReferenceSplit(text)) << unit;
        ASSERT_EQ(AddressList::FromTextWithWideOffsets(text).ToVector(), ReferenceSplit(text))
            << unit;
        ASSERT_TRUE(NormalisesAsTheReference(text)) << unit;
    }
    // A CR LF pair across every offset of a long line.
    for (std::size_t at = 0; at < 70; ++at) {
        std::string text(80, 'z');
        text.replace(at, 2, "\r\n");
        ASSERT_EQ(AddressList::FromText(text).ToVector(), ReferenceSplit(text)) << at;
        ASSERT_TRUE(NormalisesAsTheReference(text)) << at;
    }
}

// Every kind of break at every position of the first 192 bytes, alone and right after
// another break, and a NUL at each position: a CR that ends an eight-byte word with its LF
// at the start of the next is one break.
TEST(AddressList, BreaksAtEveryPositionOfABlock) {
    const std::string kinds[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n", "\0"s, "\r\0"s};
    for (const std::string& kind : kinds) {
        for (std::size_t at = 0; at < 192; ++at) {
            for (std::size_t before : {std::size_t{0}, std::size_t{1}}) {
                std::string text(200, 'z');
                if (before && at > 0) text[at - 1] = '\n';
                text.replace(at, kind.size(), kind);
                ASSERT_EQ(AddressList::FromText(text).ToVector(), ReferenceSplit(text))
                    << vorntest::Hex(kind) << " at " << at;
                ASSERT_EQ(AddressList::FromTextWithWideOffsets(text).ToVector(),
                          ReferenceSplit(text))
                    << vorntest::Hex(kind) << " at " << at;
                const std::string upToNul = text.substr(0, text.find('\0'));
                ASSERT_TRUE(NormalisesAsTheReference(upToNul))
                    << vorntest::Hex(kind) << " at " << at;
            }
        }
    }
}

TEST(AddressList, FromLinesKeepsEveryByte) {
    // Lines that end and start with the bytes of a break, side by side.
    std::vector<std::string> lines = {"",      "a\rb", "x\0y"s, "\xff", "c\r",
                                      "\nd\r", "\n",   "",      "\r\n"};
    AddressList list = AddressList::FromLines(lines);
    ASSERT_EQ(list.size(), lines.size());
    EXPECT_EQ(list.ToVector(), lines);
    EXPECT_EQ(list[2], std::string_view("x\0y", 3));
}

struct NormaliseCase {
    std::string in;
    std::string out;
};

// Names the case in test reports.
void PrintTo(const NormaliseCase& c, std::ostream* os) {
    *os << vorntest::Hex(c.in);
}

class Normalise : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, MakesEveryBreakCrLf) {
    EXPECT_EQ(vorn::NormaliseLineBreaks(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Normalise,
    ::testing::Values(NormaliseCase{"", ""}, NormaliseCase{"abc", "abc"},
                      NormaliseCase{"a\r\nb", "a\r\nb"}, NormaliseCase{"a\nb", "a\r\nb"},
                      NormaliseCase{"a\rb", "a\r\nb"}, NormaliseCase{"a\n\rb", "a\r\n\r\nb"},
                      NormaliseCase{"\n\n", "\r\n\r\n"}, NormaliseCase{"\r", "\r\n"},
                      NormaliseCase{"\r\r\n", "\r\n\r\n"}, NormaliseCase{"x\r\n\n", "x\r\n\r\n"}));

// ---------------------------------------------------------------------------------------
// LoadListText: the text a list file gives the text area.

class LoadListText : public ::testing::Test {
protected:
    std::string Put(const std::string& name, std::string_view bytes) {
        std::string path = dir / name;
        vorntest::WriteBytes(path, bytes);
        return path;
    }
    ScratchDir dir;
};

TEST_F(LoadListText, LineEndsOfEveryKindGiveTheSameEntries) {
    const std::vector<std::string> expected = {"192.168.1.255", "", "10.0.0.255"};
    for (const char* text : {"192.168.1.255\r\n\r\n10.0.0.255\r\n", "192.168.1.255\n\n10.0.0.255\n",
                             "192.168.1.255\r\r10.0.0.255\r", "192.168.1.255\n\r10.0.0.255"}) {
        std::string loaded(vorn::LoadListText(Put("list.txt", text)));
        EXPECT_EQ(AddressList::FromText(loaded).ToVector(), expected) << vorntest::Hex(text);
    }
}

TEST_F(LoadListText, ReturnsTheBytesUpToTheFirstNulAsTheyStand) {
    EXPECT_EQ(vorn::LoadListText(Put("a", "a\nb\rc\r\n\n\r")), "a\nb\rc\r\n\n\r");
    EXPECT_EQ(vorn::LoadListText(Put("b", "1.1.1.1\n\0 2.2.2.2\n"s)), "1.1.1.1\n");
    EXPECT_EQ(vorn::LoadListText(Put("c", "")), "");
    EXPECT_EQ(vorn::LoadListText(Put("d", "\xff\xfe\x93\x8c")), "\xff\xfe\x93\x8c");
}

TEST_F(LoadListText, EdgeListFixtureGivesItsThirteenLines) {
    std::string text(vorn::LoadListText(vorntest::GoldenPath("edge.list.txt")));
    EXPECT_EQ(AddressList::FromText(text).ToVector(), vorntest::EdgeLines());
}

struct LimitCase {
    const char* label;
    std::size_t size;  // bytes of the file
    char fill;         // every byte but the last of each 64, which is a line break
    const char* breakBytes;
    bool fits;
};

// Names the case in test reports.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.label;
}

class LoadListTextLimit : public LoadListText, public ::testing::WithParamInterface<LimitCase> {};

std::string MakeText(const LimitCase& c) {
    std::string text(c.size, c.fill);
    std::size_t step = std::string(c.breakBytes).size();
    if (step > 0) {
        for (std::size_t at = 62; at + step <= text.size(); at += 64) {
            text.replace(at, step, c.breakBytes);
        }
    }
    return text;
}

TEST_P(LoadListTextLimit, RefusesTextOverTheLimit) {
    const LimitCase& c = GetParam();
    std::string path = Put("big.txt", MakeText(c));
    if (c.fits) {
        std::string text(vorn::LoadListText(path));
        EXPECT_LE(vorn::NormaliseLineBreaks(text).size(), vorn::kTextAreaLimit);
        EXPECT_EQ(text, MakeText(c));
    } else {
        EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText(path); }), vorn::kMsgTextTooLarge);
    }
}

constexpr std::size_t kLimit = vorn::kTextAreaLimit;

INSTANTIATE_TEST_SUITE_P(
    Table, LoadListTextLimit,
    ::testing::Values(LimitCase{"crlf_exactly_at_limit", kLimit, 'a', "\r\n", true},
                      LimitCase{"crlf_one_over", kLimit + 1, 'a', "\r\n", false},
                      LimitCase{"no_breaks_at_limit", kLimit, 'a', "", true},
                      LimitCase{"no_breaks_one_over", kLimit + 1, 'a', "", false},
                      // Lone LFs double under normalisation.
                      LimitCase{"lone_lfs_half_the_limit", kLimit / 2, '\n', "", true},
                      LimitCase{"lone_lfs_grow_past_the_limit", kLimit / 2 + 1, '\n', "", false},
                      LimitCase{"lone_crs_half_the_limit", kLimit / 2, '\r', "", true},
                      LimitCase{"lone_crs_grow_past_the_limit", kLimit / 2 + 1, '\r', "", false},
                      LimitCase{"some_lone_lfs_grow_past_it", kLimit - 10, 'a', "\n", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(LoadListText, CannotOpenMessagesNameTheFile) {
    std::string missing = dir / "missing.txt";
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText(missing); }),
              Message("ﾌｧｲﾙ %s は開けません", missing));
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText(dir.path()); }),
              Message(vorn::kMsgCannotOpenFile, dir.path()));
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText(""); }), "ﾌｧｲﾙ  は開けません");
    {
        vorntest::ScopedChdir in(dir.path());
        EXPECT_EQ(ThrownMessage([&] { vorn::LoadListText("iplist.txt"); }),
                  "ﾌｧｲﾙ iplist.txt は開けません");
    }
}

TEST_F(LoadListText, RelativeNameResolvesAgainstTheCurrentFolder) {
    Put("iplist.txt", "1.2.3.4\n");
    vorntest::ScopedChdir in(dir.path());
    EXPECT_EQ(vorn::LoadListText("iplist.txt"), "1.2.3.4\n");
}

#ifdef _WIN32
// A pipe name of this test program's own.
std::string PipeName() {
    static int counter = 0;
    return "\\\\.\\pipe\\vorn-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
}

TEST_F(LoadListText, NamedPipeIsRefusedWithoutWaiting) {
    const std::string pipe = PipeName();
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    auto result = std::async(std::launch::async,
                             [&] { return ThrownMessage([&] { vorn::LoadListText(pipe); }); });
    bool ready = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    CloseHandle(server);  // releases a reader that waits
    ASSERT_TRUE(ready) << "loading a named pipe waits for a writer";
    EXPECT_EQ(result.get(), Message(vorn::kMsgCannotOpenFile, pipe));
}
#else
TEST_F(LoadListText, NamedPipeIsRefusedWithoutWaiting) {
    std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto result = std::async(std::launch::async,
                             [&] { return ThrownMessage([&] { vorn::LoadListText(fifo); }); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Release the blocked reader so the test can end.
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        FAIL() << "loading a named pipe waits for a writer";
    }
    EXPECT_EQ(result.get(), Message(vorn::kMsgCannotOpenFile, fifo));
}
#endif

// ---------------------------------------------------------------------------------------
// LoadAddressList: the list of a generation run, of any size.

TEST_F(LoadListText, LoadAddressListTakesAListOfAnySize) {
    std::string text;
    for (int i = 0; i < 400000; ++i) text += "192.168.1.255\n";  // 5.6 MB
    AddressList list = vorn::LoadAddressList(Put("big.txt", text));
    ASSERT_EQ(list.size(), 400000u);
    EXPECT_EQ(list[0], "192.168.1.255");
    EXPECT_EQ(list[399999], "192.168.1.255");
}

TEST_F(LoadListText, LoadAddressListFollowsTheLoadingRules) {
    AddressList list = vorn::LoadAddressList(Put("l.txt", "a\r\nb\rc\n\rd\r\n\r\n\0e\n"s));
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b", "c", "", "d", ""}));
    EXPECT_EQ(vorn::LoadAddressList(vorntest::GoldenPath("edge.list.txt")).ToVector(),
              vorntest::EdgeLines());
}

TEST_F(LoadListText, LoadAddressListMessagesNameTheFile) {
    std::string missing = dir / "nope.txt";
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadAddressList(missing); }),
              Message(vorn::kMsgCannotOpenFile, missing));
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadAddressList(dir.path()); }),
              Message(vorn::kMsgCannotOpenFile, dir.path()));
    EXPECT_EQ(ThrownMessage([&] { vorn::LoadAddressList(""); }),
              Message(vorn::kMsgCannotOpenFile, ""));
}

// A script may hand the list through a named pipe; its writer may come after the reader.
#ifdef _WIN32
TEST_F(LoadListText, LoadAddressListReadsANamedPipeWhoseWriterComesLater) {
    const std::string pipe = PipeName();
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    auto reader = std::async(std::launch::async, [&] { return vorn::LoadAddressList(pipe); });
    // The writer comes when the reader is there (within five seconds), and writes in two
    // parts.
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    BOOL connected = ConnectNamedPipe(server, &overlapped);
    if (!connected) {
        DWORD code = GetLastError();
        DWORD ignored = 0;
        connected = code == ERROR_PIPE_CONNECTED ||
                    (code == ERROR_IO_PENDING &&
                     WaitForSingleObject(overlapped.hEvent, 5000) == WAIT_OBJECT_0 &&
                     GetOverlappedResult(server, &overlapped, &ignored, FALSE));
    }
    CloseHandle(overlapped.hEvent);
    if (!connected) CancelIo(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const char text[] = "1.2.3.4\n5.6.7.8\n";
    auto write = [&](const char* data, DWORD size) {
        OVERLAPPED o{};
        o.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD written = 0;
        bool ok = WriteFile(server, data, size, nullptr, &o) ||
                  (GetLastError() == ERROR_IO_PENDING &&
                   GetOverlappedResult(server, &o, &written, TRUE) && written == size);
        CloseHandle(o.hEvent);
        return ok;
    };
    bool first = connected && write(text, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool second = first && write(text + 8, sizeof text - 9);
    FlushFileBuffers(server);
    CloseHandle(server);
    ASSERT_TRUE(connected && first && second);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reader.get().ToVector(), (std::vector<std::string>{"1.2.3.4", "5.6.7.8"}));
}
#else
TEST_F(LoadListText, LoadAddressListReadsANamedPipeWhoseWriterComesLater) {
    std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return vorn::LoadAddressList(fifo); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Without a reader waiting, a non-blocking open for writing fails: the reader gave up.
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        FAIL() << "the pipe was read before its writer came, giving " << reader.get().size()
               << " lines";
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const char text[] = "1.2.3.4\n5.6.7.8\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reader.get().ToVector(), (std::vector<std::string>{"1.2.3.4", "5.6.7.8"}));
}

// A pipe whose list is many times the room first taken for it gives every line.
TEST_F(LoadListText, LoadAddressListReadsALongPipe) {
    std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; text.size() < 600000; ++i) {
        lines.push_back("10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) +
                        ".255");
        text += lines.back() + (i % 2 ? "\r\n" : "\n");
    }
    vorn::ListCut cut;
    cut.atNul = true;
    auto reader = std::async(std::launch::async, [&] { return vorn::LoadAddressList(fifo, &cut); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        FAIL() << "the pipe was read before its writer came";
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reader.get().ToVector(), lines);
    EXPECT_FALSE(cut.atNul);
}
#endif

}  // namespace
