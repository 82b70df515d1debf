#pragma once

// The REGEDIT file of 16-bit Windows for the Win16 client: its writer, its reader and its
// constants.

#include <string>
#include <string_view>

#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn {

struct ClientFileText;
struct ImportedList;
enum class ReadOutcome;

// The file's first line.
inline constexpr std::string_view kWin16RegHeader = "REGEDIT";
// The key whose numbered subkeys hold the lines (short name of its hive HKCR).
inline constexpr std::string_view kWin16RegKey = "HKEY_CLASSES_ROOT\\HSTools\\IPMsg\\BroadCast";
inline constexpr std::string_view kWin16RegShortHive = "HKCR";

// REGEDIT file of 16-bit Windows for the Win16 client: a line "<key>\<i> = <line i>" for
// each line.
void WriteWin16RegFile(ByteSink& file, const AddressList& lines);

// The addresses of a REGEDIT file of 16-bit Windows, in the order of the keys' numbers.
ReadOutcome ReadWin16RegFile(const ClientFileText& text, ImportedList& out, std::string& why);

}  // namespace vorn
