#pragma once

// Checking an address list before its files are written: lines that are no dotted quad,
// lines that repeat an earlier one, numbers with a leading zero, 0.0.0.0, the fixed first
// entry 255.255.255.255 repeated, more lines than the Mac list can count, lines that
// the Win32 registry file cannot carry as they stand, a NUL byte that ends the list early,
// and a list without a single address. Nothing is written or changed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/addresslist.h"
#include "generate/clientfiles.h"

namespace vorn {

struct ListFinding {
    enum class Kind {
        Malformed,       // not a dotted quad
        Duplicate,       // the same text, or the same address, as an earlier line
        LeadingZero,     // a number with a leading zero, which some readers take as octal
        NoHost,          // 0.0.0.0, which names no host or network to send to
        FixedEntry,      // 255.255.255.255, which the Mac and comma lists hold already
        TooManyLines,    // the first line past what an enabled file's count holds
        RegistryEscape,  // holds '"' or '\', which an enabled file quotes as they stand
        EndsAtNul,       // holds a NUL byte, where the list ends and the rest is left out
        NoAddress,       // the list holds not one dotted quad; about the whole list
    };

    std::size_t line = 0;  // 1-based; 0 for a finding about the whole list
    Kind kind = Kind::Malformed;
    std::string what;  // in words, on one line (a file name in it escaped)
};

// Whether the findings depend on `format`'s file being enabled; and whether they name the
// file, so that the check needs its name too.
constexpr bool CheckDependsOn(const ClientFileFormat& format) {
    return format.maxLines != kNoLineLimit || format.quotesLinesAsTheyStand || format.carriedBytes;
}
constexpr bool CheckNamesFile(const ClientFileFormat& format) {
    return format.quotesLinesAsTheyStand;
}

// The memory that the check's search for repeats may take: a table of the lines it has met
// and the repeats found ahead of the line being reported. A list with more different lines
// than the table holds is searched in passes, each over the lines whose hash falls in one
// range. The check takes kListCheckBytes, or three quarters of a byte a line where that is
// more: the passes stay within about three dozen whatever the list's size, so that the
// time grows with the list and not with its square.
inline constexpr std::size_t kListCheckBytes = std::size_t{8} << 20;
inline constexpr std::size_t kListCheckBudgetOfTheList = static_cast<std::size_t>(-1);
inline std::size_t ListCheckBudget(std::size_t lines) {
    const std::size_t share = lines - lines / 4;
    return share > kListCheckBytes ? share : kListCheckBytes;
}

struct ListCheckWords;

// One finding as the check meets it: its line and kind, and its words, made only when they
// are asked for (a run that prints a few findings and counts the rest makes no others).
// Valid during the call it is given to.
class ListFindingView {
public:
    std::size_t line() const { return line_; }
    ListFinding::Kind kind() const { return kind_; }
    std::string What() const;
    ListFinding Whole() const { return {line_, kind_, What()}; }

private:
    friend struct ListCheckWords;
    ListFindingView(const ListCheckWords& words, std::size_t line, ListFinding::Kind kind,
                    std::size_t detail, bool sameText)
        : words_(&words), line_(line), kind_(kind), detail_(detail), sameText_(sameText) {}

    const ListCheckWords* words_;
    std::size_t line_;
    ListFinding::Kind kind_;
    std::size_t detail_;  // Duplicate: the earlier line, from 0; otherwise a client file
    bool sameText_;       // Duplicate: the same text, not only the same address
};

// Every finding, by line and, within a line, in the order of the kinds above; the finding
// about the whole list comes last. `cut` is where the reading of the list met a NUL byte.
// The client files that `files` enables decide some of them. None for a list of distinct
// dotted quads that every enabled file can carry. `visit` is called with each in turn;
// `budgetBytes` bounds the memory of the search for repeats (by default ListCheckBudget).
void VisitListFindings(const AddressList& lines, const EnabledFiles& files, const ListCut& cut,
                       const std::function<void(const ListFindingView&)>& visit,
                       std::size_t budgetBytes = kListCheckBudgetOfTheList);

// The same findings, whole, in one vector.
std::vector<ListFinding> CheckAddressList(const AddressList& lines, const EnabledFiles& files,
                                          const ListCut& cut = {},
                                          std::size_t budgetBytes = kListCheckBudgetOfTheList);

// Whether the line is a dotted quad, as FindLineProblems finds no problem in it, with its
// address as a 32-bit number (192.168.1.255 and 192.168.001.255 alike) and whether one of
// its numbers has a leading zero.
bool ReadDottedQuad(std::string_view line, std::uint32_t& value, bool& leadingZero);

// One thing that keeps a line from being a dotted quad (four decimal numbers from 0 to 255
// separated by dots, nothing before or after), with what it names. `text` points into the
// line that was read.
struct LineProblem {
    enum class Kind {
        EmptyLine,          // the line is empty
        ByteOrderMarkOnly,  // a UTF-8 byte order mark and nothing else
        ByteOrderMark,      // a UTF-8 byte order mark before the address
        OnlyBlanks,         // blanks and nothing else (after a byte order mark, if any)
        BlankBefore,        // a blank before the address
        BlankAfter,         // a blank after the address
        PartMissing,        // the line ends after `count` numbers
        NumberMissing,      // the number `number` is empty
        Stray,              // `character` in the number `number`
        NoDot,              // `character` after the number `number`, where a dot belongs
        Sign,               // a sign `character` before the number `number`
        AboveRange,         // the number `number`, whose digits are `text`, is above 255
        MoreThanFour,       // a dot after the fourth number
        MoreAfter,          // `text` follows the fourth number
    };

    Kind kind = Kind::EmptyLine;
    int number = 0;  // which number, from 0
    int count = 0;   // PartMissing: how many numbers the line holds
    char character = 0;
    std::string_view text;
};

// Every problem of a line, in the order of the line; empty for a dotted quad. A line that is
// empty, or a byte order mark alone, has that one problem; a line of blanks has no other.
std::vector<LineProblem> FindLineProblems(std::string_view line);

// FindLineProblems in words, joined by "; "; empty for a dotted quad. A number above 255 is
// named whole, or by its count of digits where it is longer than a report quotes.
std::string DescribeMalformedLine(std::string_view line);

// The same problems in Japanese, for the windows: each a sentence without its full stop,
// joined by "。".
std::string DescribeMalformedLineJapanese(std::string_view line);

// The line's bytes for a report's quote: printable ASCII as it is, '"' and '\' with a
// backslash before them, tab as \t, every other byte as \xHH (EscapeFor::Quote).
std::string EscapeForReport(std::string_view line);

// The most of a line that a report quotes; a longer line is cut there.
inline constexpr std::size_t kReportedBytes = 80;

// EscapeForReport of the line's first kReportedBytes bytes, followed by "..." when the line
// is longer.
std::string EscapeStartForReport(std::string_view line);

// One report line: `<list>:<line>: "<text>": <what>`, the text cut to kReportedBytes bytes
// with `"<text>..." (line of <n> bytes)` where the line is longer; `<list>: <what>` for a
// finding about the whole list. `listName`, the user's bytes, prints on one line
// (EscapeFor::UserLine).
std::string FormatFinding(std::string_view listName, const AddressList& lines,
                          const ListFinding& finding);

// A list's name as the reports print it, escaped once for all the findings of a check.
struct ReportedListName {
    explicit ReportedListName(std::string_view listName);
    std::string escaped;
};

// FormatFinding with the name escaped already.
std::string FormatFinding(const ReportedListName& listName, const AddressList& lines,
                          const ListFinding& finding);

}  // namespace vorn
