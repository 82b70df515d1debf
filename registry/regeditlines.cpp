#include "registry/regeditlines.h"

#include "text/text.h"

namespace vorn {
namespace {

char Fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool RegeditLines::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    auto end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return true;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

bool StartsWithFolded(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualFolded(s.substr(0, prefix.size()), prefix);
}

bool ReadQuoted(std::string_view& s, std::string& out, std::string* why) {
    out.clear();
    if (s.empty() || s.front() != '"') {
        if (why) *why = "a quoted string expected";
        return false;
    }
    for (std::size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
                if (why) *why = "a backslash that escapes neither '\\' nor '\"'";
                return false;
            }
            c = s[++i];
        }
        out.push_back(c);
    }
    if (why) *why = "a quoted string without its closing '\"'";
    return false;
}

bool JoinContinuedLines(std::string_view first, RegeditLines& lines, std::string& joined) {
    joined.assign(first);
    while (!joined.empty() && joined.back() == '\\') {
        joined.pop_back();
        std::string_view more;
        if (!lines.Next(more)) return false;
        joined.append(TrimRight(TrimLeft(more)));
    }
    return true;
}

}  // namespace vorn
