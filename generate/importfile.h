#pragma once

// Reading back the address list that a client's broadcast settings file holds: the four
// kinds of file that the generation run writes, and the exports of the registry editor.
// Each kind is read by its own reader in generate/formats/; here a file is recognised and
// imported.

#include <string>
#include <string_view>
#include <vector>

#include "generate/clientfiles.h"

namespace vorn {

// A client file's text as the readers see it: Unicode text (one with a byte-order mark)
// decoded to UTF-8, any other file's bytes as they are.
struct ClientFileText {
    std::string_view bytes;
    bool unicode = false;
};

struct ImportedList {
    ClientFile file = ClientFile::Win32;
    // The Win32 client's keys as a registry editor exports them ("Windows Registry Editor
    // Version 5.00", or Unicode text), rather than as the program writes them.
    bool editorExport = false;
    std::vector<std::string> addresses;  // in the order the client reads them
    std::vector<std::string> notes;      // what a reader should know: a missing index, no address
};

// Reads a client file of any of the kinds, recognised by its content: the reader of each row of
// kClientFiles is asked in turn. False, with `why` saying what was expected or where the file is
// damaged, when it is none of them or cannot be read whole; `out` then holds nothing. A registry
// file is damaged where a numbered key's number is not one that a client reads (its address would
// be lost), and where it has keys but none with an address; one without keys is an empty list.
//
// Text from a Unicode file (UTF-16LE with its byte-order mark, or UTF-8 with one) comes out in the
// system's ANSI code page on Windows and in UTF-8 elsewhere; a character that cannot be represented
// so is an error naming its line. Text from an 8-bit file is passed on byte for byte.
bool ImportClientFile(std::string_view bytes, ImportedList& out, std::string& why);

// What the file was, for messages: its row's kindName, or "registry editor export".
const char* ImportedKindName(const ImportedList& list);

// The addresses as an address list file: each line followed by CR LF.
std::string JoinListLines(const std::vector<std::string>& addresses);

}  // namespace vorn
