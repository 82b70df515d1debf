#pragma once

// The four broadcast settings files. Each writer writes the whole file into an open sink;
// the generation run opens, commits and reports.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn {

// REGEDIT4 file for the Win32 client: one numbered subkey of
// HKEY_CURRENT_USER\Software\HSTools\IPMsg\BroadCast per line.
void WriteWin32RegFile(ByteSink& file, const AddressList& lines);

// REGEDIT file of 16-bit Windows for the Win16 client, under HKEY_CLASSES_ROOT.
void WriteWin16RegFile(ByteSink& file, const AddressList& lines);

// Reads a dotted quad: four decimal numbers, each after optional blanks, separated by any
// one non-blank character; whatever follows the fourth is ignored. True when all four
// were read. Numbers not read, and a number outside the signed 32-bit range, are 0.
bool ParseAddressLine(std::string_view line, std::array<std::int32_t, 4>& numbers);

namespace detail {
// ParseAddressLine for processors without SSSE3; it uses this where the processor has
// none. Given here so that tests can compare the two.
bool ParseAddressLinePortable(std::string_view line, std::array<std::int32_t, 4>& numbers);
}  // namespace detail

// The 16-bit count of the Mac list holds at most this many lines (plus the fixed entry).
inline constexpr std::size_t kMacMaxLines = 65534;

// The four bytes that the Mac list carries for a line, as "a.b.c.d (AA BB CC DD)".
std::string MacBytesOfLine(std::string_view line);

// Binary list for the Mac client: big-endian count n + 1, FF FF FF FF, four bytes per
// line, a closing 00.
void WriteMacList(ByteSink& file, const AddressList& lines);

// One-line comma list for the Java and X clients.
void WriteEtcList(ByteSink& file, const AddressList& lines);

}  // namespace vorn
