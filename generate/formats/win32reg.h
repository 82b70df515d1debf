#pragma once

// The REGEDIT4 registry file of the Win32 client: its writer, its reader (which takes the
// registry editor's exports of the same keys too) and its constants.

#include <string>
#include <string_view>

#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn {

struct ClientFileText;
struct ImportedList;
enum class ReadOutcome;

// The file's first line, and that of the registry editor's exports.
inline constexpr std::string_view kWin32RegHeader = "REGEDIT4";
inline constexpr std::string_view kWin32RegExportHeader = "Windows Registry Editor Version 5.00";
// The key whose numbered subkeys hold the lines, below the user's hive (short name HKCU).
inline constexpr std::string_view kWin32RegKey =
    "HKEY_CURRENT_USER\\Software\\HSTools\\IPMsg\\BroadCast";
inline constexpr std::string_view kWin32RegShortHive = "HKCU";

// REGEDIT4 file for the Win32 client: one numbered subkey of kWin32RegKey per line, the
// line as its default value.
void WriteWin32RegFile(ByteSink& file, const AddressList& lines);

// The addresses of a REGEDIT4 file or a registry editor's export, in the order of the
// keys' numbers.
ReadOutcome ReadWin32RegFile(const ClientFileText& text, ImportedList& out, std::string& why);

}  // namespace vorn
