#pragma once

// The address list: the lines of the main window's text area, each a byte string taken
// as it stands (no trimming, no check, no code page conversion).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

class AddressList {
public:
    AddressList() = default;

    // Splits a text into lines: CR LF, a lone CR and a lone LF each end a line (LF CR is
    // two breaks), the text ends at its first NUL, and a last line that is empty does not
    // count. The text is kept whole; lines are views into it.
    static AddressList FromText(std::string text);
    // Takes each string as one line, whatever bytes it holds.
    static AddressList FromLines(const std::vector<std::string>& lines);

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(text_.data() + lines_[i].start, lines_[i].end - lines_[i].start);
    }
    std::vector<std::string> ToVector() const;

private:
    // A line's bytes are text_[start, end).
    struct Span {
        std::size_t start;
        std::size_t end;
    };

    std::string text_;
    std::vector<Span> lines_;
};

// The size of the text area: a list file whose text is larger is refused.
inline constexpr std::size_t kTextAreaLimit = 4 * 1024 * 1024;

inline constexpr const char* kMsgCannotOpenFile = "ﾌｧｲﾙ %s は開けません";
inline constexpr const char* kMsgTextTooLarge = "文字列の大きさが ﾒﾓ の制限を越えました";

// CR LF, lone CR and lone LF each become CR LF.
std::string NormaliseLineBreaks(std::string_view text);

// Reads a list file's text for the text area: its bytes up to the first NUL, with line
// breaks made CR LF. Throws vorn::Error with kMsgCannotOpenFile (the name as given in
// place of "%s") when it cannot be read, and kMsgTextTooLarge when the text would exceed
// `limit` bytes; at most about `limit` bytes are ever read.
std::string LoadListText(const std::string& name, std::size_t limit = kTextAreaLimit);

// Reads a list of any size for a generation run; "-" is standard input. Throws vorn::Error
// with kMsgCannotOpenFile.
AddressList LoadAddressList(const std::string& name);

}  // namespace vorn
