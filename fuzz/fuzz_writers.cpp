// The four writers over any list: each file's size follows from the lines alone, and its
// bytes are the ones the formats give.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzcheck.h"
#include "generate/addresslist.h"
#include "generate/clientfiles.h"
#include "os/bytesink.h"

namespace {

std::size_t Digits(std::size_t i) {
    return std::to_string(i).size();
}

std::string Write(void (*writer)(vorn::ByteSink&, const vorn::AddressList&),
                  const vorn::AddressList& list) {
    vorn::StringSink sink;
    writer(sink, list);
    return sink.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says how the rest becomes lines: as a list file's text, or split at
    // LF alone so that lines may hold CR and NUL as the text area could never give them;
    // and how many times the list is repeated (rarely many, to pass the writers' 64 KiB
    // blocks).
    const std::uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines;
    if (mode & 1) {
        lines = vorn::AddressList::FromText(rest).ToVector();
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || rest[i] == '\n') {
                if (i > start || i < rest.size()) lines.push_back(rest.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    const std::size_t copies = mode == 0xff ? 256 : 1 + ((mode >> 1) & 3);
    std::vector<std::string> all;
    for (std::size_t c = 0; c < copies && all.size() < 20000; ++c) {
        all.insert(all.end(), lines.begin(), lines.end());
    }
    const vorn::AddressList list = vorn::AddressList::FromLines(all);
    const std::size_t n = all.size();
    std::size_t win32 = 10, win16 = 9, etc = 17;
    for (std::size_t i = 0; i < n; ++i) {
        win32 += 62 + Digits(i) + all[i].size();
        win16 += 47 + Digits(i) + all[i].size();
        etc += 1 + all[i].size();
    }

    // The two registry files, composed the plain way.
    std::string reg32 = "REGEDIT4\r\n", reg16 = "REGEDIT\r\n";
    for (std::size_t i = 0; i < n; ++i) {
        const std::string index = std::to_string(i);
        reg32 += "[HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\" + index +
                 "]\r\n\"\"=\"" + all[i] + "\"\r\n";
        reg16 += "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\" + index + " = " + all[i] + "\r\n";
    }
    const std::string w32 = Write(vorn::WriteWin32RegFile, list);
    FUZZ_CHECK(w32.size() == win32);
    FUZZ_CHECK(w32 == reg32);
    const std::string w16 = Write(vorn::WriteWin16RegFile, list);
    FUZZ_CHECK(w16.size() == win16);
    FUZZ_CHECK(w16 == reg16);

    const std::string mac = Write(vorn::WriteMacList, list);
    FUZZ_CHECK(mac.size() == 7 + 4 * n);
    FUZZ_CHECK(static_cast<std::uint8_t>(mac[0]) == (((n + 1) >> 8) & 0xff));
    FUZZ_CHECK(static_cast<std::uint8_t>(mac[1]) == ((n + 1) & 0xff));
    FUZZ_CHECK(mac.substr(2, 4) == "\xff\xff\xff\xff");
    FUZZ_CHECK(mac.back() == '\0');
    for (std::size_t i = 0; i < n; ++i) {
        std::array<std::int32_t, 4> numbers;
        vorn::ParseAddressLine(all[i], numbers);
        for (std::size_t k = 0; k < 4; ++k) {
            FUZZ_CHECK(static_cast<std::uint8_t>(mac[6 + 4 * i + k]) ==
                       (static_cast<std::uint32_t>(numbers[k]) & 0xff));
        }
    }

    const std::string lst = Write(vorn::WriteEtcList, list);
    FUZZ_CHECK(lst.size() == etc);
    std::string expected = "255.255.255.255";
    for (const std::string& line : all) expected += "," + line;
    expected += "\r\n";
    FUZZ_CHECK(lst == expected);
    return 0;
}
