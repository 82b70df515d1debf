// Reading back client files: any bytes are read without a fault, a refusal leaves no list
// and says why, and a list that is read comes back the same through the Win16 and comma
// writers whenever those can carry it.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "generate/addresslist.h"
#include "generate/clientfiles.h"
#include "generate/importfile.h"
#include "os/bytesink.h"

namespace {

using WriterFn = void (*)(vorn::ByteSink&, const vorn::AddressList&);

std::vector<std::string> Reimport(WriterFn writer, const std::vector<std::string>& addresses) {
    vorn::StringSink sink;
    writer(sink, vorn::AddressList::FromLines(addresses));
    vorn::ImportedList again;
    std::string why;
    FUZZ_CHECK(vorn::ImportClientFile(sink.data(), again, why));
    FUZZ_CHECK(why.empty());
    return again.addresses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vorn::ImportedList list;
    std::string why;
    if (!vorn::ImportClientFile(bytes, list, why)) {
        FUZZ_CHECK(list.addresses.empty());
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(why.empty());
    FUZZ_CHECK(vorn::ImportedKindName(list)[0] != '\0');
    if (list.file == vorn::ClientFile::Mac) {
        FUZZ_CHECK(size == 7 + 4 * list.addresses.size());
    }

    // A line end in an address cannot be written into a line; a comma ends an entry of
    // the comma list.
    bool lineEnds = false, commas = false;
    for (const std::string& address : list.addresses) {
        lineEnds = lineEnds || address.find_first_of("\r\n") != std::string::npos;
        commas = commas || address.find(',') != std::string::npos;
    }
    if (!lineEnds) {
        FUZZ_CHECK(Reimport(vorn::WriteWin16RegFile, list.addresses) == list.addresses);
        if (!commas) FUZZ_CHECK(Reimport(vorn::WriteEtcList, list.addresses) == list.addresses);
    }
    return 0;
}
