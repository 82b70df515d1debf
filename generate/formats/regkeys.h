#pragma once

// What the readers of the two registry files share: the numbered subkeys of a client's
// BroadCast key found among a file's keys, their values gathered into the list, and the
// text of Unicode files.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "registry/regeditlines.h"

namespace vorn {

struct ImportedList;
enum class ReadOutcome;

namespace formats {

// A client's BroadCast key: its path as a file writes it (the hive's long name first) and
// the short name of its hive that registry files may use instead.
struct BroadcastKey {
    std::string_view path;
    std::string_view shortHive;
};

// The key's own name, the last of its path: "BroadCast".
std::string_view KeyName(const BroadcastKey& key);

// One numbered subkey as far as a file has told of it.
struct Entry {
    bool hasValue = false;
    std::string value;
    std::size_t line = 0;  // where the key or its value stands
};
using Entries = std::map<std::uint32_t, Entry>;

// What a key is to the importer.
enum class KeyKind {
    Other,     // any key but a numbered subkey of BroadCast: passed over
    Numbered,  // ...\BroadCast\<index>, which holds one address
    Damaged,   // meant as a numbered subkey, with a number that no client asks for
};

// The kind of the key `path`: a key <key.path>\<index>, its hive named long or short, is a
// numbered one, its index in `index`; names compare without regard to case. A subkey of
// BroadCast whose name starts with a digit, or with a sign and a digit, or with brackets
// inside its path, is meant as a numbered key; when its number is not the plain decimal
// one that a client asks for, it is damaged, and `why` says how, naming the key as the
// file writes it.
KeyKind ClassifyKey(std::string_view path, const BroadcastKey& key, std::uint32_t& index,
                    std::string& why);

// "line <n>: <what>".
std::string LineError(std::size_t line, const std::string& what);

// UTF-16LE code units, `count` of them, to UTF-8 (lone surrogates encoded as they are).
std::string Utf16LeToUtf8(std::string_view bytes, std::size_t count);

// The first line of a registry file's text that is not blank, with `lines` after it.
std::string_view Header(RegeditLines& lines);

// Parses a registry file's keys after its header into `entries`; false, with `why`, where
// the file is damaged. `sawKey` learns whether the file names any key at all.
using KeyParser = bool (*)(RegeditLines& lines, bool unicode, Entries& entries, bool& sawKey,
                           std::string& why);

// The addresses of a registry file, read after its header by `parse`. A file without keys
// is the file of an empty list; one whose keys are all others is most likely the export of
// some other key, and `noAddress` says so. The values of a Unicode file become the
// system's text.
ReadOutcome ReadRegistryKeys(RegeditLines& lines, bool unicode, const BroadcastKey& key,
                             KeyParser parse, const std::string& noAddress, ImportedList& out,
                             std::string& why);

}  // namespace formats
}  // namespace vorn
