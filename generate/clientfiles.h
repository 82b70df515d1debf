#pragma once

// The client files: the settings files that the messenger's editions read, one row each
// with everything the program knows of one. A run writes them in the table's order; the
// list check, the import, vorngen's help and the settings dialog go through the same rows.
// Another client file is one more file in generate/formats/, with its writer, its reader
// and its constants, and one more row here.

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "generate/addressline.h"
#include "generate/addresslist.h"
#include "generate/formats/etclist.h"
#include "generate/formats/maclist.h"
#include "generate/formats/win16reg.h"
#include "generate/formats/win32reg.h"
#include "os/bytesink.h"
#include "settings/settingsstore.h"

namespace vorn {

enum class ClientFile { Win32, Win16, Mac, Etc };
inline constexpr std::size_t kClientFileCount = 4;

struct ImportedList;
struct ClientFileText;

// What a client file's reader made of a file's text.
enum class ReadOutcome {
    NotThisKind,  // the text is not of the reader's kind: the next row's reader is asked
    Read,         // the addresses are in the list
    Damaged,      // of this kind, but not to be read; `why` says where
};

// A format that counts its lines without a limit of its own.
inline constexpr std::size_t kNoLineLimit = std::numeric_limits<std::size_t>::max();

struct ClientFileFormat {
    ClientFile file;
    // "Win32": the file in its settings' names (WriteFile_Win32) and in the run's report.
    const char* name;
    // "Win32 registry file": what the file is, in the findings and the import's words.
    const char* kindName;
    // "the Win32 client": who reads the file.
    const char* readBy;
    // Its switch and the value that names it.
    SettingPair settings;
    // The settings dialog's check box for it.
    const char* caption;
    // Writes the whole file for the list.
    void (*write)(ByteSink& file, const AddressList& lines);
    // The most lines the file can count: a run writes no longer list, and the check tells
    // of the first line past it.
    std::size_t maxLines;
    // Carries each line inside quotes as it stands, where a registry editor reads '\' as an
    // escape and '"' as the value's end: the check tells of lines that hold either.
    bool quotesLinesAsTheyStand;
    // The bytes the file carries for a line that is no dotted quad, which the check shows;
    // null where such a line is carried as its text.
    std::string (*carriedBytes)(std::string_view line);
    // Reads the addresses back from a file of this kind.
    ReadOutcome (*read)(const ClientFileText& text, ImportedList& out, std::string& why);
    // What the reader looks for, in the words that tell of a file of no kind.
    const char* lookedFor;
    // The addresses the file carries besides one for each line: 255.255.255.255 first.
    std::size_t fixedEntries;
};

// The rows, in the order a run writes the files.
inline constexpr std::array<ClientFileFormat, kClientFileCount> kClientFiles{{
    {
        .file = ClientFile::Win32,
        .name = "Win32",
        .kindName = "Win32 registry file",
        .readBy = "the Win32 client",
        .settings = {Setting::WriteFile_Win32, Setting::FileName_Win32},
        .caption = "Win32版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する",
        .write = WriteWin32RegFile,
        .maxLines = kNoLineLimit,
        .quotesLinesAsTheyStand = true,
        .carriedBytes = nullptr,
        .read = ReadWin32RegFile,
        .lookedFor =
            "a registry file for the Win32 client (REGEDIT4, or a registry editor's export)",
        .fixedEntries = 0,
    },
    {
        .file = ClientFile::Win16,
        .name = "Win16",
        .kindName = "Win16 registry file",
        .readBy = "the Win16 client",
        .settings = {Setting::WriteFile_Win16, Setting::FileName_Win16},
        .caption = "Win16版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する",
        .write = WriteWin16RegFile,
        .maxLines = kNoLineLimit,
        .quotesLinesAsTheyStand = false,
        .carriedBytes = nullptr,
        .read = ReadWin16RegFile,
        .lookedFor = "a REGEDIT file for the Win16 client",
        .fixedEntries = 0,
    },
    {
        .file = ClientFile::Mac,
        .name = "Mac",
        .kindName = "Mac list",
        .readBy = "the Mac client",
        .settings = {Setting::WriteFile_Mac, Setting::FileName_Mac},
        .caption = "Mac版 ipmsg用の設定ﾌｧｲﾙを作成する",
        .write = WriteMacList,
        .maxLines = kMacMaxLines,
        .quotesLinesAsTheyStand = false,
        .carriedBytes = MacBytesOfLine,
        .read = ReadMacList,
        .lookedFor = "a Mac list (a count, then FF FF FF FF)",
        .fixedEntries = 1,
    },
    {
        .file = ClientFile::Etc,
        .name = "Etc",
        .kindName = "comma list",
        .readBy = "the Java and X clients",
        .settings = {Setting::WriteFile_Etc, Setting::FileName_Etc},
        .caption = "Java版・X版 ipmsg用の設定ﾌｧｲﾙを作成する",
        .write = WriteEtcList,
        .maxLines = kNoLineLimit,
        .quotesLinesAsTheyStand = false,
        .carriedBytes = nullptr,
        .read = ReadEtcList,
        .lookedFor = "a comma list (255.255.255.255,...)",
        .fixedEntries = 1,
    },
}};

constexpr const ClientFileFormat& ClientFileOf(ClientFile file) {
    return kClientFiles[static_cast<std::size_t>(file)];
}

// Each row stands at its file's place, so that a ClientFile indexes the table.
static_assert([] {
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        if (static_cast<std::size_t>(kClientFiles[i].file) != i) return false;
    }
    return true;
}());

// A client file as the settings give it: whether it is written, and under which name.
struct EnabledFile {
    bool on = false;
    std::string name;
};
// One for each row of kClientFiles, in its order.
using EnabledFiles = std::array<EnabledFile, kClientFileCount>;

inline EnabledFile& At(EnabledFiles& files, ClientFile file) {
    return files[static_cast<std::size_t>(file)];
}
inline const EnabledFile& At(const EnabledFiles& files, ClientFile file) {
    return files[static_cast<std::size_t>(file)];
}

}  // namespace vorn
