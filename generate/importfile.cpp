#include "generate/importfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "os/codepage.h"
#include "registry/regeditlines.h"
#include "registry/regfile.h"
#include "text/text.h"
#include "text/utf8.h"

namespace vorn {
namespace {

constexpr std::string_view kRegedit4 = "REGEDIT4";
constexpr std::string_view kRegedit5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit16 = "REGEDIT";
constexpr std::string_view kBroadcastAll = "255.255.255.255";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// What a file of no kind was expected to be: "expected a ..., a ... or a ...".
std::string Expected() {
    std::string text = "expected ";
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        if (i > 0) text += i + 1 < kClientFiles.size() ? ", " : " or ";
        text += kClientFiles[i].lookedFor;
    }
    return text;
}

std::string LineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// ---------------------------------------------------------------------------------------
// Unicode text. A UTF-16 file is turned into UTF-8 as a whole, so that one parser reads
// every kind of registry file; a lone surrogate is kept (in the generalised form of UTF-8)
// and refused only if it stands in an address.

// UTF-16LE code units, `count` of them, to UTF-8 (lone surrogates encoded as they are).
std::string Utf16LeToUtf8(std::string_view bytes, std::size_t count) {
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Strict UTF-8 into UTF-16 code units; false for anything else (a surrogate included).
bool DecodeUtf8(std::string_view s, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8Sequence(s.substr(i), cp);
        if (length == 0) return false;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return true;
}

// A value of a Unicode file as the system's text: the ANSI code page on Windows, UTF-8
// elsewhere. False when a character cannot be represented.
bool UnicodeToSystemText(std::string_view utf8, std::string& out) {
    std::u16string wide;
    if (!DecodeUtf8(utf8, wide)) return false;
    bool exact = false;
    out = os::Utf8ToAnsi(utf8, &exact);
    return exact;
}

// ---------------------------------------------------------------------------------------
// The registry files.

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

// The components of a key's path, split at its backslashes.
std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = path;;) {
        const std::size_t slash = rest.find('\\');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

bool HasBracket(std::string_view text) {
    return text.find_first_of("[]") != std::string_view::npos;
}

// A key's name or path for a message, cut where it is longer than a line.
std::string Cut(std::string_view text) {
    constexpr std::size_t kShown = 80;
    return std::string(text.substr(0, kShown)) + (text.size() > kShown ? "..." : "");
}

// The kind of the key `path`: a key ...\HSTools\IPMsg\BroadCast\<index> below one of
// `hives` is a numbered one, its index in `index`; names compare without regard to case. A
// subkey of BroadCast whose name starts with a digit, or with a sign and a digit, or with
// brackets inside its path, is meant as a numbered key; when its number is not the plain
// decimal one that a client asks for, it is damaged, and `why` says how, naming the key as
// the file writes it.
KeyKind ClassifyKey(std::string_view path, std::initializer_list<std::string_view> hives,
                    std::initializer_list<std::string_view> below, std::uint32_t& index,
                    std::string& why) {
    // Brackets belong around a key's path, not inside it; [[...]] or ...\[3] is read
    // without them so that it is not taken for some other key.
    std::string bare;
    bare.reserve(path.size());
    for (char c : path) {
        if (c != '[' && c != ']') bare.push_back(c);
    }
    const bool brackets = bare.size() != path.size();
    const std::vector<std::string_view> parts = PathParts(bare);
    if (parts.size() != below.size() + 2) return KeyKind::Other;
    bool hiveMatches = false;
    for (std::string_view hive : hives) hiveMatches = hiveMatches || EqualFolded(parts[0], hive);
    if (!hiveMatches) return KeyKind::Other;
    std::size_t k = 1;
    for (std::string_view name : below) {
        if (!EqualFolded(parts[k++], name)) return KeyKind::Other;
    }
    const std::string_view name = parts.back();
    const std::string_view trimmed = TrimRight(TrimLeft(name));
    const bool sign = !trimmed.empty() && (trimmed.front() == '+' || trimmed.front() == '-');
    const std::string_view digits = sign ? trimmed.substr(1) : trimmed;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (digits.empty() || !isDigit(digits.front())) return KeyKind::Other;

    if (brackets) {
        // Named whole where a bracket stands before the key's own name.
        const std::vector<std::string_view> written = PathParts(path);
        if (std::any_of(written.begin(), written.end() - 1, HasBracket)) {
            why = "the key \"" + Cut(path) + "\": brackets inside its path";
        } else {
            why = "the key \"" + std::string(written[written.size() - 2]) + "\\" +
                  Cut(written.back()) + "\": brackets inside its name";
        }
        return KeyKind::Damaged;
    }
    const char* problem = nullptr;
    if (trimmed.size() != name.size()) {
        problem = "a blank before or after its number";
    } else if (sign) {
        problem = "a sign before its number";
    } else if (!std::all_of(digits.begin(), digits.end(), isDigit)) {
        problem = "its number is not a whole number";
    } else if (digits.size() > 1 && digits[0] == '0') {
        problem = "its number has a leading zero";
    } else if (digits.size() > 9) {
        problem = "its number is too large to be a line number";
    } else {
        index = 0;
        for (char c : digits) index = index * 10 + static_cast<std::uint32_t>(c - '0');
        return KeyKind::Numbered;
    }
    why = "the key \"" + std::string(parts[parts.size() - 2]) + "\\" + Cut(name) + "\": " + problem;
    return KeyKind::Damaged;
}

// The text of string data stored as bytes: up to the first NUL, 8-bit or UTF-16LE.
std::string StringFromBytes(const std::string& bytes, bool unicode) {
    if (!unicode) return bytes.substr(0, bytes.find('\0'));
    std::size_t count = 0;
    while (count * 2 + 1 < bytes.size() && (bytes[count * 2] != 0 || bytes[count * 2 + 1] != 0)) {
        ++count;
    }
    return Utf16LeToUtf8(bytes, count);
}

// REGEDIT4 and the registry editor's exports: sections [key], values "name"=data or
// @=data, comments, blank lines; hex data may go on over lines that end in a backslash.
// `sawKey` learns whether the file names any key at all.
bool ParseRegistryText(RegeditLines& lines, bool unicode, Entries& entries, bool& sawKey,
                       std::string& why) {
    bool inSection = false;
    bool ours = false;
    std::uint32_t index = 0;
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::size_t lineNo = lines.number();
        const std::string_view line = TrimRight(TrimLeft(raw));
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                why = LineError(lineNo, "a key name without its closing ']'");
                return false;
            }
            const std::string_view path = line.substr(1, line.size() - 2);
            inSection = true;
            sawKey = true;
            // A key to delete ([-...]) and every key but a numbered subkey of BroadCast
            // are passed over; a numbered one that no client reads is refused, or its
            // address would be lost without a word.
            std::string problem;
            const KeyKind kind =
                ClassifyKey(path, {"HKEY_CURRENT_USER", "HKCU"},
                            {"Software", "HSTools", "IPMsg", "BroadCast"}, index, problem);
            if (kind == KeyKind::Damaged) {
                why = LineError(lineNo, problem);
                return false;
            }
            ours = kind == KeyKind::Numbered;
            if (ours) {
                Entry& entry = entries[index];
                if (!entry.hasValue) entry.line = lineNo;
            }
            continue;
        }

        std::string_view rest = line;
        std::string name;
        bool isDefault = false;
        if (rest.front() == '@') {
            isDefault = true;
            rest.remove_prefix(1);
        } else {
            if (!ReadQuoted(rest, name)) {
                why = LineError(lineNo, "expected a key in brackets, a value or a comment");
                return false;
            }
            isDefault = name.empty();
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=') {
            why = LineError(lineNo, "'=' expected after the value's name");
            return false;
        }
        rest = TrimLeft(rest.substr(1));
        if (!inSection) {
            why = LineError(lineNo, "a value before the first key");
            return false;
        }

        // Hex data may go on over the following lines.
        std::string joined;
        if (StartsWithFolded(rest, "hex")) {
            if (!JoinContinuedLines(rest, lines, joined)) {
                why = LineError(lineNo, "hex data that ends early");
                return false;
            }
            rest = joined;
        }
        if (!ours || !isDefault) continue;

        Entry& entry = entries[index];
        entry.line = lineNo;
        if (rest == "-") {  // the value is deleted
            entry.hasValue = false;
            entry.value.clear();
            continue;
        }
        std::string text;
        if (!rest.empty() && rest.front() == '"') {
            std::string problem;
            if (!ReadQuoted(rest, text, &problem)) {
                why = LineError(lineNo, problem);
                return false;
            }
            if (!TrimLeft(rest).empty()) {
                why = LineError(lineNo, "more after the value's closing '\"'");
                return false;
            }
        } else if (StartsWithFolded(rest, "hex(1):") || StartsWithFolded(rest, "hex(2):")) {
            std::string bytes;
            if (!ParseHexBytes(rest.substr(7), bytes)) {
                why = LineError(lineNo, "hex data that is not a list of bytes");
                return false;
            }
            text = StringFromBytes(bytes, unicode);
        } else {
            why = LineError(lineNo, "the default value of BroadCast\\" + std::to_string(index) +
                                        " is not a string");
            return false;
        }
        entry.hasValue = true;
        entry.value = std::move(text);
    }
    return true;
}

// The REGEDIT file of 16-bit Windows: "HKEY_CLASSES_ROOT\<key> = <value>" lines, the value
// being the rest of the line after the one blank that follows '='.
bool ParseWin16Text(RegeditLines& lines, Entries& entries, bool& sawKey, std::string& why) {
    std::string_view line;
    while (lines.Next(line)) {
        const std::size_t lineNo = lines.number();
        const std::string_view trimmed = TrimLeft(line);
        if (TrimRight(trimmed).empty() || trimmed.front() == ';') continue;
        if (!StartsWithFolded(trimmed, "HKEY_CLASSES_ROOT") && !StartsWithFolded(trimmed, "HKCR")) {
            why = LineError(lineNo, "expected HKEY_CLASSES_ROOT\\<key> = <value>");
            return false;
        }
        sawKey = true;
        const std::size_t eq = trimmed.find('=');
        const std::string_view key = TrimRight(trimmed.substr(0, eq));
        std::uint32_t index = 0;
        std::string problem;
        const KeyKind kind = ClassifyKey(key, {"HKEY_CLASSES_ROOT", "HKCR"},
                                         {"HSTools", "IPMsg", "BroadCast"}, index, problem);
        if (kind == KeyKind::Damaged) {
            why = LineError(lineNo, problem);
            return false;
        }
        if (kind == KeyKind::Other) continue;
        Entry& entry = entries[index];
        entry.line = lineNo;
        if (eq == std::string_view::npos) continue;  // a key without a value
        std::string_view value = trimmed.substr(eq + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        entry.hasValue = true;
        entry.value.assign(value);
    }
    return true;
}

bool CollectEntries(Entries& entries, bool unicode, ImportedList& out, std::string& why) {
    std::uint32_t expected = 0;
    for (auto& [index, entry] : entries) {
        if (!entry.hasValue) {
            why = LineError(entry.line, "the key BroadCast\\" + std::to_string(index) +
                                            " has no default value");
            return false;
        }
        if (unicode) {
            std::string text;
            if (!UnicodeToSystemText(entry.value, text)) {
                why = LineError(entry.line, "the value of BroadCast\\" + std::to_string(index) +
                                                " holds a character that cannot be represented in "
#ifdef _WIN32
                                                "the system's ANSI code page"
#else
                                                "UTF-8"
#endif
                );
                return false;
            }
            entry.value = std::move(text);
        }
        if (index != expected) {
            out.notes.push_back("no key BroadCast\\" + std::to_string(expected) +
                                (index - expected > 1 ? " to " + std::to_string(index - 1) : "") +
                                ": BroadCast\\" + std::to_string(index) + " follows in its place");
        }
        expected = index + 1;
        out.addresses.push_back(std::move(entry.value));
    }
    return true;
}

// The first line of a registry file's text that is not blank, with `lines` after it.
std::string_view Header(RegeditLines& lines) {
    std::string_view header;
    bool found = false;
    while ((found = lines.Next(header)) && TrimRight(TrimLeft(header)).empty()) {
    }
    return found ? TrimRight(header) : "";
}

// Parses a registry file's keys after its header into `entries`; false, with `why`, where
// the file is damaged.
using KeyParser = bool (*)(RegeditLines& lines, bool unicode, Entries& entries, bool& sawKey,
                           std::string& why);

// The addresses of a registry file, read after its header. A file without keys is the file
// of an empty list; one whose keys are all others is most likely the export of some other
// key, and `noAddress` says so.
ReadOutcome ReadRegistryKeys(RegeditLines& lines, bool unicode, KeyParser parse,
                             const char* noAddress, ImportedList& out, std::string& why) {
    Entries entries;
    bool sawKey = false;
    if (!parse(lines, unicode, entries, sawKey, why)) return ReadOutcome::Damaged;
    if (sawKey && entries.empty()) {
        why = noAddress;
        return ReadOutcome::Damaged;
    }
    return CollectEntries(entries, unicode, out, why) ? ReadOutcome::Read : ReadOutcome::Damaged;
}

}  // namespace

ReadOutcome ReadWin32RegFile(const ClientFileText& text, ImportedList& out, std::string& why) {
    RegeditLines lines(text.bytes);
    const std::string_view first = Header(lines);
    if (first != kRegedit4 && first != kRegedit5) return ReadOutcome::NotThisKind;
    out.file = ClientFile::Win32;
    out.editorExport = first == kRegedit5 || text.unicode;
    return ReadRegistryKeys(lines, text.unicode, ParseRegistryText,
                            "no key [HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast\\<n>]: "
                            "the file's keys hold no address",
                            out, why);
}

ReadOutcome ReadWin16RegFile(const ClientFileText& text, ImportedList& out, std::string& why) {
    RegeditLines lines(text.bytes);
    if (Header(lines) != kRegedit16) return ReadOutcome::NotThisKind;
    out.file = ClientFile::Win16;
    return ReadRegistryKeys(
        lines, text.unicode,
        [](RegeditLines& keys, bool, Entries& entries, bool& sawKey, std::string& whyNot) {
            return ParseWin16Text(keys, entries, sawKey, whyNot);
        },
        "no line HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast\\<n> = <address>: "
        "the file's keys hold no address",
        out, why);
}

// ---------------------------------------------------------------------------------------
// The Mac list and the comma list.

ReadOutcome ReadMacList(const ClientFileText& text, ImportedList& out, std::string& why) {
    const std::string_view bytes = text.bytes;
    if (text.unicode || bytes.size() < 6 || bytes.substr(2, 4) != "\xFF\xFF\xFF\xFF") {
        return ReadOutcome::NotThisKind;
    }
    out.file = ClientFile::Mac;
    const std::size_t count = static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) * 256 +
                              static_cast<unsigned char>(bytes[1]);
    const std::size_t expected = 2 + 4 * count + 1;
    if (count == 0) {
        why = "Mac list: the count is 0, but it counts the entry 255.255.255.255 too";
        return ReadOutcome::Damaged;
    }
    if (bytes.size() != expected) {
        why = "Mac list: the count says " + std::to_string(count) + " entries, that is " +
              std::to_string(expected) + " bytes, but the file has " +
              std::to_string(bytes.size()) + " bytes";
        return ReadOutcome::Damaged;
    }
    if (bytes.back() != '\0') {
        why = "Mac list: the last byte is not the end mark 00";
        return ReadOutcome::Damaged;
    }
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t at = 2 + 4 * i;
        char quad[20];
        std::snprintf(quad, sizeof quad, "%u.%u.%u.%u", static_cast<unsigned char>(bytes[at]),
                      static_cast<unsigned char>(bytes[at + 1]),
                      static_cast<unsigned char>(bytes[at + 2]),
                      static_cast<unsigned char>(bytes[at + 3]));
        out.addresses.emplace_back(quad);
    }
    return ReadOutcome::Read;
}

ReadOutcome ReadEtcList(const ClientFileText& text, ImportedList& out, std::string& why) {
    const std::string_view bytes = text.bytes;
    if (text.unicode || bytes.substr(0, kBroadcastAll.size()) != kBroadcastAll ||
        (bytes.size() != kBroadcastAll.size() &&
         std::string_view(",\r\n").find(bytes[kBroadcastAll.size()]) == std::string_view::npos)) {
        return ReadOutcome::NotThisKind;
    }
    out.file = ClientFile::Etc;
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos &&
        bytes.find_first_not_of("\r\n", end) != std::string_view::npos) {
        why = "comma list: more than one line, but the list is one line";
        return ReadOutcome::Damaged;
    }
    std::string_view rest = line.substr(kBroadcastAll.size());
    if (rest.empty()) return ReadOutcome::Read;
    rest.remove_prefix(1);  // the comma
    for (;;) {
        const std::size_t comma = rest.find(',');
        out.addresses.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return ReadOutcome::Read;
}

namespace {

// Asks each row's reader in turn. Text with a byte-order mark is decoded first, and can
// only be a registry file.
bool Recognise(std::string_view bytes, ImportedList& out, std::string& why) {
    ClientFileText text{bytes, false};
    std::string decoded;
    const char* notRecognised = nullptr;
    if (bytes.substr(0, 2) == kUtf16LeBom) {
        const std::string_view body = bytes.substr(2);
        if (body.size() % 2 != 0) {
            why = "UTF-16 text of an odd number of bytes: the file is cut short";
            return false;
        }
        decoded = Utf16LeToUtf8(body, body.size() / 2);
        text = {decoded, true};
        notRecognised = "a UTF-16 file that is not a registry editor's export";
    } else if (bytes.substr(0, 3) == kUtf8Bom) {
        text = {bytes.substr(3), true};
        notRecognised = "a UTF-8 file that is not a registry file";
    }
    for (const ClientFileFormat& format : kClientFiles) {
        switch (format.read(text, out, why)) {
            case ReadOutcome::NotThisKind:
                continue;
            case ReadOutcome::Read:
                return true;
            case ReadOutcome::Damaged:
                return false;
        }
    }
    why = notRecognised ? std::string(notRecognised) : "not a client file: " + Expected();
    return false;
}

}  // namespace

const char* ImportedKindName(const ImportedList& list) {
    return list.editorExport ? "registry editor export" : ClientFileOf(list.file).kindName;
}

bool ImportClientFile(std::string_view bytes, ImportedList& out, std::string& why) {
    out = ImportedList{};
    why.clear();
    if (Recognise(bytes, out, why)) {
        if (out.addresses.empty())
            out.notes.push_back("the file holds no address: the list is empty");
        return true;
    }
    out = ImportedList{};
    return false;
}

std::string JoinListLines(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses) {
        text += address;
        text += "\r\n";
    }
    return text;
}

}  // namespace vorn
