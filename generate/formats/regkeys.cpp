/*
 * Turns the numbered keys of a registry file into the address list, for both registry formats.
 * ReadRegistryKeys runs the format's own parser, which asks ClassifyKey about the keys it meets
 * and gathers their values in a map by index; CollectEntries then moves the values into the list.
 * The caller must have taken the header with Header first, as the parser goes on from where
 * `lines` stands. A damaged key or value ends the reading with a message in `why`.
 */
#include "generate/formats/regkeys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "generate/addressline.h"
#include "generate/importfile.h"
#include "os/codepage.h"
#include "text/text.h"
#include "text/utf8.h"

namespace vorn::formats {
namespace {

// Strict UTF-8 into UTF-16 code units; false for anything else (a surrogate included).
bool DecodeUtf8(std::string_view s, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8Sequence(s.substr(i), cp);
        // A length of 0 marks a malformed sequence; going on with it would also leave `i` where it
        // is for ever.
        if (length == 0) return false;
        // Characters beyond 16 bits become a surrogate pair: for U+1F600 the rest is F600, whose
        // upper part 3D gives D83D and whose lower ten bits 200 give DE00.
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
    // The UTF-16 text itself is not used: decoding it is the strict check that turns away lone
    // surrogates, which Utf16LeToUtf8 lets through. The conversion then starts from the UTF-8 text
    // again.
    std::u16string wide;
    if (!DecodeUtf8(utf8, wide)) return false;
    bool exact = false;
    out = os::Utf8ToAnsi(utf8, &exact);
    return exact;
}

// The components of a key's path, split at its backslashes.
std::vector<std::string_view> PathParts(std::string_view path) {
    // There is one part more than there are backslashes, so even an empty path gives one empty
    // part and the result is never empty. The parts are views into `path` and must not outlive it.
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

// The entries' values in the order of their indexes, with a note for each gap; `name` is
// the BroadCast key's own name, for the messages.
bool CollectEntries(Entries& entries, bool unicode, std::string_view name, ImportedList& out,
                    std::string& why) {
    // The map is walked in ascending order, so `expected` is the index that would follow without a
    // gap. A gap is just noted, not refused: with keys 0 and 3, the note at 3 names 1 to 2, and
    // the value of 3 becomes the second address.
    std::uint32_t expected = 0;
    for (auto& [index, entry] : entries) {
        // A parser makes an entry as soon as it sees the key, so one whose value never came, or
        // was deleted, shows up here.
        if (!entry.hasValue) {
            why = LineError(entry.line, "the key " + std::string(name) + "\\" +
                                            std::to_string(index) + " has no default value");
            return false;
        }
        if (unicode) {
            std::string text;
            if (!UnicodeToSystemText(entry.value, text)) {
                why = LineError(
                    entry.line, "the value of " + std::string(name) + "\\" + std::to_string(index) +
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
            out.notes.push_back("no key " + std::string(name) + "\\" + std::to_string(expected) +
                                (index - expected > 1 ? " to " + std::to_string(index - 1) : "") +
                                ": " + std::string(name) + "\\" + std::to_string(index) +
                                " follows in its place");
        }
        expected = index + 1;
        out.addresses.push_back(std::move(entry.value));
    }
    return true;
}

}  // namespace

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string_view KeyName(const BroadcastKey& key) {
    return key.path.substr(key.path.rfind('\\') + 1);
}

std::string LineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// `bytes` must hold at least 2 * `count` bytes; nothing here checks it.
std::string Utf16LeToUtf8(std::string_view bytes, std::size_t count) {
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t cp = unit(i);
        // A high surrogate is joined with the next unit only if that is a low one: D83D and DE00
        // give 10000 + F400 + 200 = 1F600 (hexadecimal). The extra step of `i` passes over the low
        // unit. An unpaired one falls through and is encoded by itself.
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

// Works in two stages: first it settles whether the key is meant as a numbered subkey at all, and
// anything that fails there is Other. After that a flaw in the number makes it Damaged, with the
// reason in `why`. `index` is set for Numbered alone.
KeyKind ClassifyKey(std::string_view path, const BroadcastKey& key, std::uint32_t& index,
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
    const std::vector<std::string_view> ours = PathParts(key.path);
    // Exactly one component may follow the BroadCast key: the key itself and keys deeper down are
    // Other.
    if (parts.size() != ours.size() + 1) return KeyKind::Other;
    if (!EqualFolded(parts[0], ours[0]) && !EqualFolded(parts[0], key.shortHive)) {
        return KeyKind::Other;
    }
    for (std::size_t k = 1; k < ours.size(); ++k) {
        if (!EqualFolded(parts[k], ours[k])) return KeyKind::Other;
    }
    const std::string_view name = parts.back();
    const std::string_view trimmed = TrimRight(TrimLeft(name));
    const bool sign = !trimmed.empty() && (trimmed.front() == '+' || trimmed.front() == '-');
    const std::string_view digits = sign ? trimmed.substr(1) : trimmed;
    // One leading digit is enough to count as meant: "12a" goes on to be refused as damaged, while
    // "abc" or a lone "-" is passed over.
    if (digits.empty() || !IsDigit(digits.front())) return KeyKind::Other;

    if (brackets) {
        // Named whole where a bracket stands before the key's own name.
        const std::vector<std::string_view> written = PathParts(path);
        // Dropping brackets leaves the backslashes alone, so `written` has as many parts as
        // `parts`, at least two here. The last part is left out of this search, because a bracket
        // there belongs to the other message.
        if (std::any_of(written.begin(), written.end() - 1, HasBracket)) {
            why = "the key \"" + Cut(path) + "\": brackets inside its path";
        } else {
            why = "the key \"" + std::string(written[written.size() - 2]) + "\\" +
                  Cut(written.back()) + "\": brackets inside its name";
        }
        return KeyKind::Damaged;
    }
    const char* problem = nullptr;
    // The tests run in order and the first that applies names the problem; the later ones rely on
    // `digits` being free of blanks and sign.
    if (trimmed.size() != name.size()) {
        problem = "a blank before or after its number";
    } else if (sign) {
        problem = "a sign before its number";
    } else if (!std::all_of(digits.begin(), digits.end(), IsDigit)) {
        problem = "its number is not a whole number";
    } else if (digits.size() > 1 && digits[0] == '0') {
        problem = "its number has a leading zero";
    } else if (digits.size() > 9) {
        // Nine digits reach at most 999999999, so neither the sum below nor the index + 1 in
        // CollectEntries overflows 32 bits.
        problem = "its number is too large to be a line number";
    } else {
        index = 0;
        for (char c : digits) index = index * 10 + static_cast<std::uint32_t>(c - '0');
        return KeyKind::Numbered;
    }
    why = "the key \"" + std::string(parts[parts.size() - 2]) + "\\" + Cut(name) + "\": " + problem;
    return KeyKind::Damaged;
}

// Blanks before the header stay, since just its end is trimmed: an indented header does not match
// in the callers. A text with nothing but blank lines gives an empty header.
std::string_view Header(RegeditLines& lines) {
    std::string_view header;
    bool found = false;
    while ((found = lines.Next(header)) && TrimRight(TrimLeft(header)).empty()) {
    }
    return found ? TrimRight(header) : "";
}

ReadOutcome ReadRegistryKeys(RegeditLines& lines, bool unicode, const BroadcastKey& key,
                             KeyParser parse, const std::string& noAddress, ImportedList& out,
                             std::string& why) {
    Entries entries;
    bool sawKey = false;
    if (!parse(lines, unicode, entries, sawKey, why)) return ReadOutcome::Damaged;
    // Without any key the empty map goes on to CollectEntries and gives an empty list.
    if (sawKey && entries.empty()) {
        why = noAddress;
        return ReadOutcome::Damaged;
    }
    return CollectEntries(entries, unicode, KeyName(key), out, why) ? ReadOutcome::Read
                                                                    : ReadOutcome::Damaged;
}

}  // namespace vorn::formats
