#pragma once

// The binary list of the Mac client: its writer, its reader and its constants.

#include <cstddef>
#include <string>
#include <string_view>

#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn {

struct ClientFileText;
struct ImportedList;
enum class ReadOutcome;

// The 16-bit count of the Mac list holds at most this many lines (plus the fixed entry).
inline constexpr std::size_t kMacMaxLines = 65534;
// The entry before the lines', 255.255.255.255.
inline constexpr std::string_view kMacFixedEntry = "\xFF\xFF\xFF\xFF";

// Binary list for the Mac client: big-endian count n + 1, the fixed entry, four bytes per
// line (MacEntryOfLine), a closing 00.
void WriteMacList(ByteSink& file, const AddressList& lines);

// The addresses of a Mac list, after its fixed entry.
ReadOutcome ReadMacList(const ClientFileText& text, ImportedList& out, std::string& why);

}  // namespace vorn
