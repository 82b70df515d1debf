// The store file's parser: whatever it accepts, written back and parsed again, gives the
// same keys and values, and writing that again gives the same bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "registry/regfile.h"

namespace {

bool SameContent(const vorn::RegFile& a, const vorn::RegFile& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
        if (a.keys[i].path != b.keys[i].path) return false;
        if (a.keys[i].values != b.keys[i].values) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vorn::RegFile parsed;
    std::string why;
    if (!vorn::ParseRegFile(text, parsed, &why)) {
        FUZZ_CHECK(parsed.keys.empty());
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    const std::string written = vorn::SerializeRegFile(parsed);
    vorn::RegFile again;
    FUZZ_CHECK(vorn::ParseRegFile(written, again));
    FUZZ_CHECK(SameContent(parsed, again));
    FUZZ_CHECK(vorn::SerializeRegFile(again) == written);
    for (const auto& key : parsed.keys) FUZZ_CHECK(parsed.KeyExists(key.path));
    return 0;
}
