/*
 * Writes and reads a binary list: a two-byte count, four bytes for each entry and a closing zero
 * byte. The count includes the fixed first entry, so the writer adds one and the reader starts
 * behind that entry. The reader checks the size against the count before it touches an entry.
 */
#include "generate/formats/maclist.h"

#include <cstdio>
#include <string>

#include "generate/addressline.h"
#include "generate/formats/blockwriter.h"
#include "generate/importfile.h"

namespace vorn {

using namespace formats;

void WriteMacList(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    // For 257 lines the count is 258, written as the bytes 01 02. The list must hold at most
    // kMacMaxLines lines, since just the low 16 bits are written.
    const std::size_t count = lines.size() + 1;
    out << static_cast<char>((count >> 8) & 0xff) << static_cast<char>(count & 0xff);
    out << kMacFixedEntry;
    ComposeLines(out, lines, 4, [](char* to, std::string_view line) {
        MacEntryOfLine(line, to);
        return to + 4;
    });
    out << '\0';
}

ReadOutcome ReadMacList(const ClientFileText& text, ImportedList& out, std::string& why) {
    const std::string_view bytes = text.bytes;
    if (text.unicode || bytes.size() < 6 || bytes.substr(2, 4) != kMacFixedEntry) {
        return ReadOutcome::NotThisKind;
    }
    out.file = ClientFile::Mac;
    // The bytes go through unsigned char because a plain char may be signed, and FF would then
    // count as -1.
    const std::size_t count = static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) * 256 +
                              static_cast<unsigned char>(bytes[1]);
    const std::size_t expected = 2 + 4 * count + 1;
    if (count == 0) {
        why = "Mac list: the count is 0, but it counts the entry " + std::string(kBroadcastAll) +
              " too";
        return ReadOutcome::Damaged;
    }
    // With a count of 3 the file must have 2 + 12 + 1 = 15 bytes. This equality keeps the indexes
    // of the loop below inside the text.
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
    // Entry 0 is the fixed one; the first address stands at byte 6.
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

}  // namespace vorn
