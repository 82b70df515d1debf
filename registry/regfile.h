#pragma once

// The store file's format: the registry editor's REGEDIT4 text, holding keys of
// HKEY_CURRENT_USER. A person can read and edit it, and import it into a registry.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/registry.h"

namespace vorn {

struct RegFileKey {
    std::string path;  // below HKEY_CURRENT_USER, without a leading backslash
    std::vector<std::pair<std::string, RegValue>> values;

    const RegValue* Find(const std::string& name) const;
    void Set(const std::string& name, const RegValue& value);
};

struct RegFile {
    std::vector<RegFileKey> keys;

    RegFileKey* FindKey(const std::string& path);
    const RegFileKey* FindKey(const std::string& path) const;
    // A key exists when it has a section of its own or a key below it has one.
    bool KeyExists(const std::string& path) const;
    RegFileKey& AddKey(const std::string& path);
};

// False for anything that is not a well-formed REGEDIT4 file of HKEY_CURRENT_USER keys
// (deletions included); `why` then says where it went wrong.
bool ParseRegFile(std::string_view text, RegFile& file, std::string* why = nullptr);

// CR LF line ends, a blank line after the header and after each key, as the registry
// editor writes it. Strings that a quoted form cannot carry are written as hex(1).
std::string SerializeRegFile(const RegFile& file);

// The bytes of hex(N) data, "01,ab, ff" (blanks around the commas allowed; empty gives no
// bytes). False when the text is not such a list.
bool ParseHexBytes(std::string_view text, std::string& out);

}  // namespace vorn
