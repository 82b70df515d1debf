/*
 * Writes the list as one line of comma-separated entries behind a fixed first entry, and takes
 * such a line apart again. The reader first judges by the opening bytes whether the text is of
 * this kind, leaving `out` untouched if not; from there on a fault is reported as damage.
 */
#include "generate/formats/etclist.h"

#include <string>

#include "generate/formats/blockwriter.h"
#include "generate/importfile.h"

namespace vorn {

using namespace formats;

void WriteEtcList(ByteSink& file, const AddressList& lines) {
    BlockWriter out(file);
    out << kBroadcastAll;
    // The 1 is the comma, the one byte a line adds to its own.
    ComposeLines(out, lines, 1, [](char* to, std::string_view line) {
        *to = ',';
        CopyBytes(to + 1, line.data(), line.size());
        return to + 1 + line.size();
    });
    out << kCrLf;
}

ReadOutcome ReadEtcList(const ClientFileText& text, ImportedList& out, std::string& why) {
    const std::string_view bytes = text.bytes;
    // The fixed entry must end the text or be followed by a comma or line break, so a longer first
    // entry that merely starts alike is refused.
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

}  // namespace vorn
