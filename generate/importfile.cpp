#include "generate/importfile.h"

#include <string>
#include <vector>

#include "generate/formats/regkeys.h"

namespace vorn {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// What a file of no kind was expected to be: "expected a ..., a ... or a ...".
std::string Expected() {
    std::string text = "expected ";
    for (std::size_t i = 0; i < kClientFiles.size(); ++i) {
        if (i > 0) text += i + 1 < kClientFiles.size() ? ", " : " or ";
        text += kClientFiles[i].lookedFor;
    }
    return text;
}

// Asks each row's reader in turn. Text with a byte-order mark is decoded first, and can
// only be a registry file.
bool Recognise(std::string_view bytes, ImportedList& out, std::string& why) {
    ClientFileText text{bytes, false};
    std::string decoded;
    const char* notRecognised = nullptr;
    if (bytes.substr(0, 2) == kUtf16LeBom) {
        const std::string_view body = bytes.substr(2);
        if (body.size() % 2 != 0) {
            why = "UTF-16 text of an odd number of bytes: the file is cut short";
            return false;
        }
        decoded = formats::Utf16LeToUtf8(body, body.size() / 2);
        text = {decoded, true};
        notRecognised = "a UTF-16 file that is not a registry editor's export";
    } else if (bytes.substr(0, 3) == kUtf8Bom) {
        text = {bytes.substr(3), true};
        notRecognised = "a UTF-8 file that is not a registry file";
    }
    for (const ClientFileFormat& format : kClientFiles) {
        switch (format.read(text, out, why)) {
            case ReadOutcome::NotThisKind:
                continue;
            case ReadOutcome::Read:
                return true;
            case ReadOutcome::Damaged:
                return false;
        }
    }
    why = notRecognised ? std::string(notRecognised) : "not a client file: " + Expected();
    return false;
}

}  // namespace

const char* ImportedKindName(const ImportedList& list) {
    return list.editorExport ? "registry editor export" : ClientFileOf(list.file).kindName;
}

bool ImportClientFile(std::string_view bytes, ImportedList& out, std::string& why) {
    out = ImportedList{};
    why.clear();
    if (Recognise(bytes, out, why)) {
        if (out.addresses.empty())
            out.notes.push_back("the file holds no address: the list is empty");
        return true;
    }
    out = ImportedList{};
    return false;
}

std::string JoinListLines(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses) {
        text += address;
        text += "\r\n";
    }
    return text;
}

}  // namespace vorn
