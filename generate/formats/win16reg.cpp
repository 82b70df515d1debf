/*
 * Writes and reads a registry text in which each address takes one line, key and value joined by
 * an equals sign. The reader checks the header, then hands its line parser to ReadRegistryKeys,
 * which puts the gathered values in order. The parser relies on ClassifyKey to tell address keys
 * from others.
 */
#include "generate/formats/win16reg.h"

#include <cstdint>
#include <string>

#include "generate/formats/blockwriter.h"
#include "generate/formats/regkeys.h"
#include "generate/importfile.h"
#include "registry/regeditlines.h"
#include "text/text.h"

namespace vorn {
namespace {

using namespace formats;

constexpr BroadcastKey kKey{kWin16RegKey, kWin16RegShortHive};
// The hive's long name, with which each line starts.
constexpr std::string_view kHive = kWin16RegKey.substr(0, kWin16RegKey.find('\\'));

// The REGEDIT file of 16-bit Windows: "HKEY_CLASSES_ROOT\<key> = <value>" lines, the value
// being the rest of the line after the one blank that follows '='.
bool ParseWin16Text(RegeditLines& lines, Entries& entries, bool& sawKey, std::string& why) {
    std::string_view line;
    while (lines.Next(line)) {
        const std::size_t lineNo = lines.number();
        const std::string_view trimmed = TrimLeft(line);
        // The blank test comes first, so front() is not asked of an empty line.
        if (TrimRight(trimmed).empty() || trimmed.front() == ';') continue;
        if (!StartsWithFolded(trimmed, kHive) && !StartsWithFolded(trimmed, kWin16RegShortHive)) {
            why = LineError(lineNo, "expected " + std::string(kHive) + "\\<key> = <value>");
            return false;
        }
        sawKey = true;
        // Without '=' `eq` is npos and the whole line is the key.
        const std::size_t eq = trimmed.find('=');
        const std::string_view key = TrimRight(trimmed.substr(0, eq));
        std::uint32_t index = 0;
        std::string problem;
        const KeyKind kind = ClassifyKey(key, kKey, index, problem);
        if (kind == KeyKind::Damaged) {
            why = LineError(lineNo, problem);
            return false;
        }
        if (kind == KeyKind::Other) continue;
        // A repeated key uses the same entry, so the last value given for an index wins.
        Entry& entry = entries[index];
        entry.line = lineNo;
        if (eq == std::string_view::npos) continue;  // a key without a value
        std::string_view value = trimmed.substr(eq + 1);
        // Just the one blank that the writer puts after '=' is dropped; further blanks belong to
        // the value.
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        entry.hasValue = true;
        entry.value.assign(value);
    }
    return true;
}

}  // namespace

void WriteWin16RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << kWin16RegHeader << kCrLf;
    // The joined string is a temporary, which is enough: NumberedLines copies `before` into its
    // head, and the temporary lives until the call is over.
    WriteNumberedLines(out, lines, std::string(kWin16RegKey) + "\\", " = ", kCrLf);
}

ReadOutcome ReadWin16RegFile(const ClientFileText& text, ImportedList& out, std::string& why) {
    RegeditLines lines(text.bytes);
    if (Header(lines) != kWin16RegHeader) return ReadOutcome::NotThisKind;
    out.file = ClientFile::Win16;
    // The lambda adapts the parser to KeyParser by dropping the Unicode flag: the values here are
    // plain text in either case, and CollectEntries converts them later.
    return ReadRegistryKeys(
        lines, text.unicode, kKey,
        [](RegeditLines& keys, bool, Entries& entries, bool& sawKey, std::string& whyNot) {
            return ParseWin16Text(keys, entries, sawKey, whyNot);
        },
        "no line " + std::string(kWin16RegKey) +
            "\\<n> = <address>: the file's keys hold no address",
        out, why);
}

}  // namespace vorn
