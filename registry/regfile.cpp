#include "registry/regfile.h"

#include <cstdio>

#include "registry/regeditlines.h"
#include "text/text.h"

namespace vorn {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kHive = "HKEY_CURRENT_USER";
constexpr std::size_t kHexLineWidth = 76;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseData(std::string_view s, RegValue& value) {
    std::string text;
    if (!s.empty() && s.front() == '"') {
        if (!ReadQuoted(s, text) || !TrimRight(s).empty()) return false;
        value = RegValue::String(text);
        return true;
    }
    if (StartsWithFolded(s, "dword:")) {
        std::string_view digits = TrimRight(s.substr(6));
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t number = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            number = number * 16 + static_cast<std::uint32_t>(d);
        }
        value = RegValue::Dword(number);
        return true;
    }
    if (StartsWithFolded(s, "hex:")) {
        value.type = static_cast<std::uint32_t>(RegType::Binary);
        return ParseHexBytes(s.substr(4), value.data);
    }
    if (StartsWithFolded(s, "hex(")) {
        auto close = s.find(')');
        if (close == std::string_view::npos || close == 4 || close > 12 ||
            s.substr(close, 2) != "):") {
            return false;
        }
        std::uint64_t type = 0;
        for (char c : s.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0) return false;
            type = type * 16 + static_cast<std::uint64_t>(d);
        }
        if (type > 0xffffffffu) return false;
        value.type = static_cast<std::uint32_t>(type);
        return ParseHexBytes(s.substr(close + 2), value.data);
    }
    return false;
}

// The line parsers take a line trimmed of blanks at both ends and return what is wrong
// with it, or nullptr when it was taken.

bool IsBlankOrComment(std::string_view line) {
    return line.empty() || line.front() == ';';
}

// "[HKEY_CURRENT_USER\path]": starts a key (or goes back to one met before), which the
// value lines after it belong to.
const char* ParseKeyLine(std::string_view line, RegFile& file, RegFileKey*& current) {
    if (line.back() != ']') return "unclosed key name";
    std::string_view path = line.substr(1, line.size() - 2);
    if (!StartsWithFolded(path, kHive)) return "not a key of HKEY_CURRENT_USER";
    path.remove_prefix(kHive.size());
    if (!path.empty()) {
        if (path.front() != '\\') return "not a key of HKEY_CURRENT_USER";
        path.remove_prefix(1);
    }
    if (path.find_first_of("[]") != std::string_view::npos || path.ends_with('\\') ||
        path.find("\\\\") != std::string_view::npos) {
        return "bad key name";
    }
    current = &file.AddKey(std::string(path));
    return nullptr;
}

// "name"=data or @=data, set in the current key.
const char* ParseValueLine(std::string_view line, RegeditLines& lines, RegFileKey* current) {
    if (!current) return "value outside a key";
    std::string name;
    std::string_view rest = line;
    if (rest.front() == '@') {
        rest.remove_prefix(1);
    } else if (!ReadQuoted(rest, name)) {
        return "bad value name";
    }
    rest = TrimLeft(rest);
    if (rest.empty() || rest.front() != '=') return "'=' expected";
    rest = TrimLeft(rest.substr(1));

    // A hex list may go on over lines that end in a backslash.
    std::string joined;
    if (StartsWithFolded(rest, "hex")) {
        if (!JoinContinuedLines(rest, lines, joined)) return "hex list ends early";
        rest = joined;
    }
    RegValue value;
    if (!ParseData(rest, value)) return "bad value data";
    current->Set(name, value);
    return nullptr;
}

// A quoted form can carry a string whose data is text, one closing NUL, and no line break.
bool QuotedFormFits(const RegValue& v) {
    if (v.type != static_cast<std::uint32_t>(RegType::Sz) || v.data.empty() ||
        v.data.back() != '\0') {
        return false;
    }
    std::string_view text(v.data.data(), v.data.size() - 1);
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendHex(std::string& out, const RegValue& v, std::size_t lineStart) {
    char buffer[16];
    if (v.type == static_cast<std::uint32_t>(RegType::Binary)) {
        out += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", v.type);
        out += buffer;
    }
    for (std::size_t i = 0; i < v.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(v.data[i]));
        out += buffer;
        if (i + 1 < v.data.size()) {
            out.push_back(',');
            if (out.size() - lineStart >= kHexLineWidth) {
                out += "\\\r\n  ";
                lineStart = out.size() - 2;
            }
        }
    }
}

}  // namespace

bool ParseHexBytes(std::string_view s, std::string& out) {
    out.clear();
    s = TrimRight(TrimLeft(s));
    if (s.empty()) return true;
    for (;;) {
        s = TrimLeft(s);
        if (s.size() < 2) return false;
        int hi = HexDigit(s[0]), lo = HexDigit(s[1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        s = TrimLeft(s.substr(2));
        if (s.empty()) return true;
        if (s.front() != ',') return false;
        s.remove_prefix(1);
    }
}

const RegValue* RegFileKey::Find(const std::string& name) const {
    for (const auto& [n, v] : values) {
        if (NamesEqual(n, name)) return &v;
    }
    return nullptr;
}

void RegFileKey::Set(const std::string& name, const RegValue& value) {
    for (auto& [n, v] : values) {
        if (NamesEqual(n, name)) {
            v = value;
            return;
        }
    }
    values.emplace_back(name, value);
}

RegFileKey* RegFile::FindKey(const std::string& path) {
    for (auto& key : keys) {
        if (NamesEqual(key.path, path)) return &key;
    }
    return nullptr;
}

const RegFileKey* RegFile::FindKey(const std::string& path) const {
    return const_cast<RegFile*>(this)->FindKey(path);
}

bool RegFile::KeyExists(const std::string& path) const {
    if (path.empty()) return true;
    std::string prefix = FoldName(path) + "\\";
    for (const auto& key : keys) {
        std::string folded = FoldName(key.path);
        if (folded == FoldName(path) || folded.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

RegFileKey& RegFile::AddKey(const std::string& path) {
    if (RegFileKey* key = FindKey(path)) return *key;
    keys.push_back(RegFileKey{path, {}});
    return keys.back();
}

bool ParseRegFile(std::string_view text, RegFile& file, std::string* why) {
    file.keys.clear();
    RegeditLines lines(text);
    RegFileKey* current = nullptr;
    const char* problem = nullptr;
    std::string_view raw;
    bool sawHeader = false;
    while (!problem && lines.Next(raw)) {
        std::string_view line = TrimRight(TrimLeft(raw));
        if (!sawHeader) {
            if (line.empty()) continue;
            if (line != kHeader) problem = "not a REGEDIT4 file";
            sawHeader = true;
        } else if (IsBlankOrComment(line)) {
            continue;
        } else if (line.front() == '[') {
            problem = ParseKeyLine(line, file, current);
        } else {
            problem = ParseValueLine(line, lines, current);
        }
    }
    if (!problem && !sawHeader) problem = "empty file";
    if (!problem) return true;
    if (why) *why = "line " + std::to_string(lines.number()) + ": " + problem;
    file.keys.clear();
    return false;
}

std::string SerializeRegFile(const RegFile& file) {
    std::string out;
    out += kHeader;
    out += "\r\n\r\n";
    for (const auto& key : file.keys) {
        out += "[";
        out += kHive;
        if (!key.path.empty()) {
            out += "\\";
            out += key.path;
        }
        out += "]\r\n";
        for (const auto& [name, value] : key.values) {
            std::size_t lineStart = out.size();
            if (name.empty()) {
                out.push_back('@');
            } else {
                AppendQuoted(out, name);
            }
            out.push_back('=');
            if (QuotedFormFits(value)) {
                AppendQuoted(out, std::string_view(value.data.data(), value.data.size() - 1));
            } else if (value.type == static_cast<std::uint32_t>(RegType::Dword) &&
                       value.data.size() == 4) {
                char buffer[24];
                std::uint32_t n = 0;
                for (int i = 3; i >= 0; --i) {
                    n = n * 256 +
                        static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
                }
                std::snprintf(buffer, sizeof buffer, "dword:%08x", n);
                out += buffer;
            } else {
                AppendHex(out, value, lineStart);
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace vorn
