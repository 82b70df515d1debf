#pragma once

// The one-line comma list of the Java and X clients: its writer, its reader and its
// constants.

#include <string>
#include <string_view>

#include "generate/addressline.h"
#include "generate/addresslist.h"
#include "os/bytesink.h"

namespace vorn {

struct ClientFileText;
struct ImportedList;
enum class ReadOutcome;

// One-line comma list for the Java and X clients: kBroadcastAll, then "," and each line,
// then CR LF.
void WriteEtcList(ByteSink& file, const AddressList& lines);

// The addresses of a comma list, after its fixed entry.
ReadOutcome ReadEtcList(const ClientFileText& text, ImportedList& out, std::string& why);

}  // namespace vorn
