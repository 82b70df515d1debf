#pragma once

// The address list: the lines of the main window's text area, each a byte string taken
// as it stands (no trimming, no check, no code page conversion).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/bytesink.h"
#include "text/error.h"
#include "text/message.h"

namespace vorn {

struct ListCut;

class AddressList {
public:
    AddressList() = default;

    // Splits a text into lines: CR LF, a lone CR and a lone LF each end a line (LF CR is
    // two breaks), the text ends at its first NUL, and a last line that is empty does not
    // count. The text is kept whole; lines are views into it.
    static AddressList FromText(std::string text);
    // The same, with the table of line starts that texts of 4 GiB and more use; for tests.
    static AddressList FromTextWithWideOffsets(std::string text);
    // Takes each string as one line, whatever bytes it holds.
    static AddressList FromLines(const std::vector<std::string>& lines);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t i) const {
        const std::size_t start = Start(i), next = Start(i + 1);
        return std::string_view(text_ + start, next - start - BreakBefore(start, next));
    }
    // Calls visit(line) for each line in turn: the same views as operator[], each line's
    // start read once.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        if (wide_) {
            ForEachIn(wideStarts_, visit);
        } else {
            ForEachIn(starts_, visit);
        }
    }
    std::vector<std::string> ToVector() const;

private:
    template <typename Offset>
    using Table = std::vector<Offset>;
    friend AddressList LoadAddressList(const std::string& name, ListCut* cut);

    // Splits the `size` bytes at `text`, which hold no NUL and are followed by one, and
    // which `owner` keeps.
    template <typename Offset>
    static AddressList Split(std::shared_ptr<const void> owner, const char* text, std::size_t size,
                             Table<Offset> AddressList::*starts);
    static AddressList Split(std::shared_ptr<const void> owner, const char* text, std::size_t size);

    template <typename Offset, typename Visit>
    void ForEachIn(const Table<Offset>& starts, Visit& visit) const {
        if (count_ == 0) return;
        std::size_t start = static_cast<std::size_t>(starts[0]);
        for (std::size_t i = 1; i <= count_; ++i) {
            const std::size_t next = static_cast<std::size_t>(starts[i]);
            visit(std::string_view(text_ + start, next - start - BreakBefore(start, next)));
            start = next;
        }
    }

    std::size_t Start(std::size_t i) const {
        return wide_ ? static_cast<std::size_t>(wideStarts_[i]) : starts_[i];
    }
    // The length of the break between a line that starts at `start` and the next line,
    // which starts at `next`: none where the lines were given one by one, else two bytes for
    // a CR LF and one for the rest (and for the end of the text, which stands one past it).
    std::size_t BreakBefore(std::size_t start, std::size_t next) const {
        if (joined_) return 0;
        const char* const after = text_ + next;
        return 1 + (next - start >= 2 && after[-1] == '\n' && after[-2] == '\r');
    }

    // The text, followed by a NUL; `owner_` holds it, and never changes it, so that lists
    // moved or copied keep pointing at it.
    std::shared_ptr<const void> owner_;
    const char* text_ = "";
    std::size_t count_ = 0;
    // Where each line starts, and one entry more: where the line after the last would start,
    // one past the text's end when the last line has no break (the byte there is the NUL
    // after the text). Four bytes a line for texts under 4 GiB, else eight.
    Table<std::uint32_t> starts_;
    Table<std::uint64_t> wideStarts_;
    bool wide_ = false;
    bool joined_ = false;  // the lines follow each other with no break between them
};

// The size of the text area: a list file whose text is larger is refused.
inline constexpr std::size_t kTextAreaLimit = 4 * 1024 * 1024;

inline constexpr const char* kMsgCannotOpenFile = "ﾌｧｲﾙ %s は開けません";
inline constexpr const char* kMsgListTooLarge =
    "アドレスリストが大きすぎます（読めるのは 1 GiB までです）";

// The most bytes a list for a generation run may hold: a list that never ends (a pipe fed
// without end) is given up at this size instead of taking all memory.
inline constexpr std::size_t kMaxListSize = std::size_t{1} << 30;
inline constexpr const char* kMsgTextTooLarge = "文字列の大きさが ﾒﾓ の制限を越えました";

// CR LF, lone CR and lone LF each become CR LF.
std::string NormaliseLineBreaks(std::string_view text);

// The size NormaliseLineBreaks would give the text: a byte more for each lone CR or LF.
std::size_t NormalisedSize(std::string_view text);

// The bytes LoadListText read, held in room of their own (not filled before the file was
// read into it).
class ListText {
public:
    ListText() = default;
    ListText(std::unique_ptr<char[]> bytes, std::size_t size)
        : bytes_(std::move(bytes)), size_(size) {}

    std::string_view view() const { return {bytes_ ? bytes_.get() : "", size_}; }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return size_; }
    friend bool operator==(const ListText& text, std::string_view bytes) {
        return text.view() == bytes;
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

// Reads a list file's text for the text area: its bytes up to the first NUL, line breaks
// as they stand (the text area takes each kind for one). Throws vorn::Error with
// kMsgCannotOpenFile (the name as given in place of "%s"; for a file that the rules for
// shared folders refuse, a second line says why) when it cannot be read, and
// kMsgTextTooLarge when the text, its breaks made CR LF, would exceed `limit` bytes; at most
// about `limit` bytes are ever read.
ListText LoadListText(const std::string& name, std::size_t limit = kTextAreaLimit);

// Why a list file could not be opened: kMsgCannotOpenFile with the name, and its reason
// (missing, a folder, no permission...). The windows show the reason only where a rule for
// shared folders refused the file; the command line always prints it.
Error CannotOpenError(const std::string& name, const IoError& error);

// Where the reading of a list stopped at a NUL byte, which ends the list as it ends the
// text area.
struct ListCut {
    bool atNul = false;
    std::size_t line = 0;       // the line that holds the NUL, from 1
    std::uint64_t ignored = 0;  // bytes after the NUL
    bool ignoredExact = false;  // false: at least `ignored`; the rest was never read
};

// Reads a list of at most kMaxListSize bytes for a generation run; "-" is standard input.
// Throws vorn::Error with kMsgCannotOpenFile, or with kMsgListTooLarge past that size. Where the
// list ends at a NUL byte, `cut` (when given) says where and how much of the file is left out;
// nothing past the piece read that holds the NUL is read, so a device that never ends costs one
// piece.
AddressList LoadAddressList(const std::string& name, ListCut* cut = nullptr);

}  // namespace vorn
