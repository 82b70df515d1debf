/*
 * Writes and reads a registry text made of bracketed sections, each address being the default
 * value of a numbered section. The parser walks the lines while remembering the current section,
 * and stores into the entries just the default values of numbered ones. ReadRegistryKeys then
 * turns the entries into the list. Syntax is checked in foreign sections too, so a broken line
 * there also makes the file damaged.
 */
#include "generate/formats/win32reg.h"

#include <cstdint>
#include <string>

#include "generate/formats/blockwriter.h"
#include "generate/formats/regkeys.h"
#include "generate/importfile.h"
#include "registry/regeditlines.h"
#include "registry/regfile.h"
#include "text/text.h"

namespace vorn {
namespace {

using namespace formats;

constexpr BroadcastKey kKey{kWin32RegKey, kWin32RegShortHive};

// The text of string data stored as bytes: up to the first NUL, 8-bit or UTF-16LE.
std::string StringFromBytes(const std::string& bytes, bool unicode) {
    // Without a NUL find gives npos and the whole text is kept.
    if (!unicode) return bytes.substr(0, bytes.find('\0'));
    std::size_t count = 0;
    // The end is a unit with both bytes zero, as one zero byte is part of plain characters: 31 00
    // 30 00 00 00 counts two units and gives "10". An odd byte at the end is left out.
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
    // These three outlive a line: they describe the section that the following values belong to.
    // `index` has a meaning only while `ours` is true.
    bool inSection = false;
    bool ours = false;
    std::uint32_t index = 0;
    std::string_view raw;
    while (lines.Next(raw)) {
        const std::size_t lineNo = lines.number();
        const std::string_view line = TrimRight(TrimLeft(raw));
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // A lone "[" fails here too, so the path below is cut from at least two characters.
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
            // In a key to delete the leading '-' becomes part of the hive's name, which then
            // matches neither form, so the key comes out as Other.
            const KeyKind kind = ClassifyKey(path, kKey, index, problem);
            if (kind == KeyKind::Damaged) {
                why = LineError(lineNo, problem);
                return false;
            }
            ours = kind == KeyKind::Numbered;
            if (ours) {
                // The entry is made even before a value is seen, so that a key without one is
                // reported later instead of vanishing. When a section comes twice, the line number
                // of a value already read is kept.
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
            // An empty quoted name means the default value just as '@' does; it is the form the
            // writer uses.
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
        // This must happen before values of other keys are skipped: their continuation lines would
        // otherwise be read as values of their own and refused. `joined` is declared outside the
        // block because `rest` views it until the end of the pass.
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
        // The entry stays, without its value: unless a later line sets it again, CollectEntries
        // refuses the key.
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
            // ReadQuoted has moved `rest` past the closing quote, so just blanks may be left.
            if (!TrimLeft(rest).empty()) {
                why = LineError(lineNo, "more after the value's closing '\"'");
                return false;
            }
        } else if (StartsWithFolded(rest, "hex(1):") || StartsWithFolded(rest, "hex(2):")) {
            std::string bytes;
            // Both prefixes are seven characters long, so one offset serves for either.
            if (!ParseHexBytes(rest.substr(7), bytes)) {
                why = LineError(lineNo, "hex data that is not a list of bytes");
                return false;
            }
            text = StringFromBytes(bytes, unicode);
        } else {
            // Other kinds of data, such as a plain "hex:", end here, but just for the default
            // value of a numbered key.
            why = LineError(lineNo, "the default value of " + std::string(KeyName(kKey)) + "\\" +
                                        std::to_string(index) + " is not a string");
            return false;
        }
        entry.hasValue = true;
        entry.value = std::move(text);
    }
    return true;
}

}  // namespace

void WriteWin32RegFile(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << kWin32RegHeader << kCrLf;
    WriteNumberedLines(out, lines, "[" + std::string(kWin32RegKey) + "\\", "]\r\n\"\"=\"",
                       "\"\r\n");
}

ReadOutcome ReadWin32RegFile(const ClientFileText& text, ImportedList& out, std::string& why) {
    RegeditLines lines(text.bytes);
    const std::string_view first = Header(lines);
    // Two headers are accepted, though the writer uses just the first.
    if (first != kWin32RegHeader && first != kWin32RegExportHeader) return ReadOutcome::NotThisKind;
    out.file = ClientFile::Win32;
    // Either sign is enough: the export header, or Unicode text under the plain one.
    out.editorExport = first == kWin32RegExportHeader || text.unicode;
    return ReadRegistryKeys(
        lines, text.unicode, kKey, ParseRegistryText,
        "no key [" + std::string(kWin32RegKey) + "\\<n>]: the file's keys hold no address", out,
        why);
}

}  // namespace vorn
