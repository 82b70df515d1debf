#include "generate/listcheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "generate/addressline.h"
#include "text/escape.h"

namespace vorn {
namespace {

constexpr const char* kOrdinals[] = {"first", "second", "third", "fourth"};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A character named for a report: 'l', '\x93'.
std::string Quoted(char c) {
    return "'" + EscapeForReport(std::string_view(&c, 1)) + "'";
}

// What stands where a number or a dot was due: a letter, a blank, a byte beyond ASCII,
// anything else.
std::string Unexpected(char c, const std::string& where) {
    if (IsLetter(c)) return "a letter " + Quoted(c) + " " + where;
    if (IsBlank(c)) return "a blank " + where;
    if (static_cast<unsigned char>(c) >= 0x80)
        return "a byte that is not ASCII " + Quoted(c) + " " + where;
    return Quoted(c) + " " + where;
}

// A number that a report names by its digits, or by their count where they are more than
// a report quotes.
bool QuotesDigits(std::string_view digits) {
    return digits.size() <= kReportedBytes;
}

std::string InEnglish(const LineProblem& problem) {
    using Kind = LineProblem::Kind;
    const std::string number = std::string("the ") + kOrdinals[problem.number] + " number";
    switch (problem.kind) {
        case Kind::EmptyLine:
            return "an empty line";
        case Kind::ByteOrderMarkOnly:
            return "a UTF-8 byte order mark (EF BB BF) and no address";
        case Kind::ByteOrderMark:
            return "a UTF-8 byte order mark (EF BB BF) before the address";
        case Kind::OnlyBlanks:
            return "only blanks";
        case Kind::BlankBefore:
            return "a blank before the address";
        case Kind::BlankAfter:
            return "a blank after the address";
        case Kind::PartMissing: {
            constexpr const char* kCounts[] = {"", "one number", "two numbers", "three numbers"};
            return std::string("a part missing: ") + kCounts[problem.count] + ", four expected";
        }
        case Kind::NumberMissing:
            return number + " is missing";
        case Kind::Stray:
            return Unexpected(problem.character, "in " + number);
        case Kind::NoDot:
            return Unexpected(problem.character, "after " + number + ", where a dot belongs");
        case Kind::Sign:
            return "a sign " + Quoted(problem.character) + " before " + number;
        case Kind::AboveRange:
            // The number whole, as the line's quote may not show it; one longer than a quote
            // is told by its length.
            return number + ", " +
                   (QuotesDigits(problem.text)
                        ? std::string(problem.text)
                        : "of " + std::to_string(problem.text.size()) + " digits") +
                   ", is above 255";
        case Kind::MoreThanFour:
            return "more than four numbers";
        case Kind::MoreAfter:
            return "more after the fourth number: \"" + EscapeStartForReport(problem.text) + "\"";
    }
    return {};
}

// A character of the line in Japanese quotation marks: 「l」, 「\x93」.
std::string QuotedJapanese(std::string_view text) {
    return "「" + EscapeStartForReport(text) + "」";
}

// What stands where a number or a dot was due, in Japanese: 英字「l」, 空白, ...
std::string UnexpectedJapanese(char c) {
    const std::string quoted = QuotedJapanese(std::string_view(&c, 1));
    if (IsLetter(c)) return "英字" + quoted;
    if (IsBlank(c)) return "空白";
    if (static_cast<unsigned char>(c) >= 0x80) return "非 ASCII のバイト" + quoted;
    return quoted;
}

std::string InJapanese(const LineProblem& problem) {
    using Kind = LineProblem::Kind;
    const std::string number = std::to_string(problem.number + 1) + " 番目の数";
    switch (problem.kind) {
        case Kind::EmptyLine:
            return "空の行です";
        case Kind::ByteOrderMarkOnly:
            return "UTF-8 のバイト順マーク (EF BB BF) だけで、アドレスがありません";
        case Kind::ByteOrderMark:
            return "アドレスの前に UTF-8 のバイト順マーク (EF BB BF) があります";
        case Kind::OnlyBlanks:
            return "空白だけの行です";
        case Kind::BlankBefore:
            return "アドレスの前に空白があります";
        case Kind::BlankAfter:
            return "アドレスの後に空白があります";
        case Kind::PartMissing:
            return "数が " + std::to_string(problem.count) + " つしかありません（4 つ必要です）";
        case Kind::NumberMissing:
            return number + "がありません";
        case Kind::Stray:
            return number + "に" + UnexpectedJapanese(problem.character) + "があります";
        case Kind::NoDot:
            return number + "の後、ドットの位置に" + UnexpectedJapanese(problem.character) +
                   "があります";
        case Kind::Sign:
            return number + "の前に符号" + QuotedJapanese(std::string_view(&problem.character, 1)) +
                   "があります";
        case Kind::AboveRange:
            return number +
                   (QuotesDigits(problem.text)
                        ? " " + std::string(problem.text) + " "
                        : "（" + std::to_string(problem.text.size()) + " 桁）") +
                   "が 255 を超えています";
        case Kind::MoreThanFour:
            return "数が 4 つより多くあります";
        case Kind::MoreAfter:
            return "4 番目の数の後に" + QuotedJapanese(problem.text) + "が続いています";
    }
    return {};
}

// The problems in words, one after another.
std::string Joined(const std::vector<LineProblem>& problems,
                   std::string (*words)(const LineProblem&), std::string_view separator) {
    std::string text;
    for (const LineProblem& problem : problems) {
        if (!text.empty()) text += separator;
        text += words(problem);
    }
    return text;
}

// The well-formed address as a 32-bit number, for finding repeats written differently
// (192.168.1.255 and 192.168.001.255).
bool AddressValue(std::string_view line, std::uint32_t& value) {
    if (!FindLineProblems(line).empty()) return false;
    std::array<std::int32_t, 4> numbers;
    ParseAddressLine(line, numbers);
    value = 0;
    for (std::int32_t n : numbers) value = value * 256 + static_cast<std::uint32_t>(n);
    return true;
}

// A line's text folded to 32 bits: equal lines have equal keys.
std::uint32_t TextKey(std::string_view line) {
    const std::uint64_t hash = std::hash<std::string_view>{}(line);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// A line by its key, for sorting lines so that those alike meet: eight bytes a line where
// the index fits in four, and no copy of the line.
template <typename Index>
struct Keyed {
    std::uint32_t key;
    Index line;  // from 0
    bool operator<(const Keyed& other) const {
        return key != other.key ? key < other.key : line < other.line;
    }
};

// A line that is like an earlier one, and the first line like it; both from 0.
template <typename Index>
struct Repeat {
    Index line;
    Index first;
};

// The lines in `keys` that are like an earlier one, by line. Lines alike share a key; among
// those with one key, `alike` tells which are. `keys` is used up.
template <typename Index, typename Alike>
std::vector<Repeat<Index>> RepeatsAmong(std::vector<Keyed<Index>>& keys, Alike alike) {
    std::sort(keys.begin(), keys.end());
    std::vector<Repeat<Index>> repeats;
    std::vector<Index> firsts;  // the first line of each kind among those of one key
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].key != keys[i - 1].key) firsts.clear();
        const Index line = keys[i].line;
        const auto first =
            std::find_if(firsts.begin(), firsts.end(), [&](Index f) { return alike(f, line); });
        if (first == firsts.end()) {
            firsts.push_back(line);
        } else {
            repeats.push_back({line, *first});
        }
    }
    std::vector<Keyed<Index>>().swap(keys);
    std::sort(repeats.begin(), repeats.end(),
              [](const Repeat<Index>& a, const Repeat<Index>& b) { return a.line < b.line; });
    return repeats;
}

// The numbers of a dotted quad that start with a zero and have more digits, in words;
// empty when there is none.
std::string DescribeLeadingZeros(std::string_view line) {
    std::string what;
    std::size_t k = 0;
    for (std::size_t pos = 0; pos < line.size(); ++k) {
        std::size_t end = line.find('.', pos);
        if (end == std::string_view::npos) end = line.size();
        if (end - pos > 1 && line[pos] == '0') {
            if (!what.empty()) what += "; ";
            what += std::string("the ") + kOrdinals[k] + " number, " +
                    std::string(line.substr(pos, end - pos)) +
                    ", has a leading zero, which some programs read as an octal number";
        }
        pos = end + 1;
    }
    return what;
}

// What a NUL byte in the list costs, in words.
std::string DescribeNul(const ListCut& cut) {
    std::string what = "a NUL byte: the list ends here";
    if (cut.ignoredExact && cut.ignored == 0) return what + "; no byte follows it";
    if (!cut.ignoredExact && cut.ignored == 0) return what + "; whatever follows it is ignored";
    what += cut.ignoredExact ? "; " : "; at least ";
    what += std::to_string(cut.ignored);
    return what + (cut.ignored == 1 ? " byte after it is ignored" : " bytes after it are ignored");
}

template <typename Index>
std::vector<ListFinding> Check(const AddressList& lines, const EnabledFiles& files,
                               const ListCut& cut) {
    // Repeats are found by sorting, one key a line, which takes a fraction of the memory of
    // a hash table of the lines.
    std::vector<Repeat<Index>> sameText, sameAddress;
    {
        std::vector<Keyed<Index>> keys(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            keys[i] = {TextKey(lines[i]), static_cast<Index>(i)};
        }
        sameText = RepeatsAmong(keys, [&](Index a, Index b) { return lines[a] == lines[b]; });
    }
    bool anyAddress = false;
    {
        std::vector<Keyed<Index>> keys;
        keys.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::uint32_t value = 0;
            if (AddressValue(lines[i], value)) keys.push_back({value, static_cast<Index>(i)});
        }
        anyAddress = !keys.empty();
        sameAddress = RepeatsAmong(keys, [](Index, Index) { return true; });
    }

    // What a line that holds '"' or '\\' is told for each file that quotes it, the file's
    // name escaped once for every such line.
    std::array<std::string, kClientFileCount> escapeWarnings;
    for (const ClientFileFormat& format : kClientFiles) {
        const EnabledFile& file = At(files, format.file);
        if (!file.on || !format.quotesLinesAsTheyStand) continue;
        escapeWarnings[static_cast<std::size_t>(format.file)] =
            "holds '\"' or '\\', which the " + std::string(format.kindName) + " " +
            EscapeText(file.name, EscapeFor::UserLine) +
            " carries as it is: a registry editor reads '\\' as an escape and '\"' as the end of "
            "the value, and imports other text or none";
    }

    std::vector<ListFinding> findings;
    std::size_t nextText = 0, nextAddress = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t number = i + 1;

        std::string malformed = DescribeMalformedLine(line);
        const bool quad = malformed.empty();
        if (!quad) {
            for (const ClientFileFormat& format : kClientFiles) {
                if (!At(files, format.file).on || !format.carriedBytes) continue;
                malformed += std::string("; the ") + format.kindName + " carries " +
                             format.carriedBytes(line);
            }
            findings.push_back({number, ListFinding::Kind::Malformed, std::move(malformed)});
        }

        // A line that repeats an earlier one's text is told so, not that its address is the
        // same as well.
        const bool repeatsText = nextText < sameText.size() && sameText[nextText].line == i;
        if (repeatsText) {
            findings.push_back({number, ListFinding::Kind::Duplicate,
                                "repeats line " + std::to_string(sameText[nextText].first + 1)});
            ++nextText;
        }
        if (nextAddress < sameAddress.size() && sameAddress[nextAddress].line == i) {
            if (!repeatsText) {
                findings.push_back({number, ListFinding::Kind::Duplicate,
                                    "the same address as line " +
                                        std::to_string(sameAddress[nextAddress].first + 1)});
            }
            ++nextAddress;
        }

        if (quad) {
            std::array<std::int32_t, 4> numbers;
            ParseAddressLine(line, numbers);
            std::uint32_t value = 0;
            for (std::int32_t n : numbers) value = value * 256 + static_cast<std::uint32_t>(n);
            std::string zeros = DescribeLeadingZeros(line);
            if (!zeros.empty()) {
                findings.push_back({number, ListFinding::Kind::LeadingZero, std::move(zeros)});
            }
            if (value == 0) {
                findings.push_back({number, ListFinding::Kind::NoHost,
                                    "0.0.0.0 names no host and no network to send to"});
            } else if (value == 0xffffffffu) {
                findings.push_back(
                    {number, ListFinding::Kind::FixedEntry,
                     "255.255.255.255 is the first entry of the Mac list and of the comma list "
                     "already"});
            }
        }

        for (const ClientFileFormat& format : kClientFiles) {
            if (!At(files, format.file).on || i != format.maxLines) continue;
            findings.push_back({number, ListFinding::Kind::TooManyLines,
                                "the list has " + std::to_string(lines.size()) +
                                    " lines, and the " + format.kindName + " counts at most " +
                                    std::to_string(format.maxLines) + ": a run does not write it"});
        }

        if (line.find_first_of("\"\\") != std::string_view::npos) {
            for (const ClientFileFormat& format : kClientFiles) {
                if (!At(files, format.file).on || !format.quotesLinesAsTheyStand) continue;
                findings.push_back({number, ListFinding::Kind::RegistryEscape,
                                    escapeWarnings[static_cast<std::size_t>(format.file)]});
            }
        }
    }
    if (cut.atNul) findings.push_back({cut.line, ListFinding::Kind::EndsAtNul, DescribeNul(cut)});
    if (!anyAddress) {
        findings.push_back({0, ListFinding::Kind::NoAddress,
                            "the list holds no address, and a run writes every file without one"});
    }
    return findings;
}

}  // namespace

std::string EscapeStartForReport(std::string_view line) {
    if (line.size() <= kReportedBytes) return EscapeForReport(line);
    return EscapeForReport(line.substr(0, kReportedBytes)) + "...";
}

std::string EscapeForReport(std::string_view line) {
    return EscapeText(line, EscapeFor::Quote);
}

std::vector<LineProblem> FindLineProblems(std::string_view line) {
    using Kind = LineProblem::Kind;
    std::vector<LineProblem> problems;
    auto add = [&problems](Kind kind, int number = 0, char character = 0,
                           std::string_view text = {}) {
        LineProblem problem;
        problem.kind = kind;
        problem.number = number;
        problem.character = character;
        problem.text = text;
        problems.push_back(problem);
    };
    if (line.empty()) {
        add(Kind::EmptyLine);
        return problems;
    }
    // What an editor that saves UTF-8 "with signature" puts before the first line.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (line.starts_with(kByteOrderMark)) {
        line.remove_prefix(kByteOrderMark.size());
        add(line.empty() ? Kind::ByteOrderMarkOnly : Kind::ByteOrderMark);
        if (line.empty()) return problems;
    }
    std::size_t first = 0, last = line.size();
    while (first < last && IsBlank(line[first])) ++first;
    if (first == last) {
        add(Kind::OnlyBlanks);
        return problems;
    }
    while (IsBlank(line[last - 1])) --last;

    if (first > 0) add(Kind::BlankBefore);
    if (last < line.size()) add(Kind::BlankAfter);

    const std::string_view core = line.substr(first, last - first);
    std::size_t pos = 0;
    int k = 0;
    for (; k < 4; ++k) {
        if (k > 0) {
            if (pos == core.size()) {
                add(Kind::PartMissing);
                problems.back().count = k;
                break;
            }
            if (core[pos] != '.') {
                // A letter runs on from the number before it; anything else stands where the
                // dot was due.
                add(IsLetter(core[pos]) ? Kind::Stray : Kind::NoDot, k - 1, core[pos]);
                break;
            }
            ++pos;
        }
        if (pos == core.size() || core[pos] == '.') {
            add(Kind::NumberMissing, k);
            break;
        }
        if (!IsDigit(core[pos])) {
            const char c = core[pos];
            add(c == '+' || c == '-' ? Kind::Sign : Kind::Stray, k, c);
            break;
        }
        const std::size_t start = pos;
        std::uint32_t value = 0;
        for (; pos < core.size() && IsDigit(core[pos]); ++pos) {
            if (value <= 255) value = value * 10 + static_cast<std::uint32_t>(core[pos] - '0');
        }
        if (value > 255) add(Kind::AboveRange, k, 0, core.substr(start, pos - start));
    }
    if (k == 4 && pos < core.size()) {
        const char c = core[pos];
        if (IsLetter(c)) {
            add(Kind::Stray, 3, c);
        } else if (c == '.') {
            add(Kind::MoreThanFour);
        } else {
            add(Kind::MoreAfter, 3, 0, core.substr(pos));
        }
    }
    return problems;
}

std::string DescribeMalformedLine(std::string_view line) {
    return Joined(FindLineProblems(line), InEnglish, "; ");
}

std::string DescribeMalformedLineJapanese(std::string_view line) {
    return Joined(FindLineProblems(line), InJapanese, "。");
}

std::vector<ListFinding> CheckAddressList(const AddressList& lines, const EnabledFiles& files,
                                          const ListCut& cut) {
    if (lines.size() < std::size_t{0xffffffff}) return Check<std::uint32_t>(lines, files, cut);
    return Check<std::uint64_t>(lines, files, cut);
}

ReportedListName::ReportedListName(std::string_view listName)
    : escaped(EscapeText(listName, EscapeFor::UserLine)) {}

std::string FormatFinding(std::string_view listName, const AddressList& lines,
                          const ListFinding& finding) {
    return FormatFinding(ReportedListName(listName), lines, finding);
}

std::string FormatFinding(const ReportedListName& listName, const AddressList& lines,
                          const ListFinding& finding) {
    std::string out = listName.escaped;
    if (finding.line == 0) return out.append(": ").append(finding.what);
    const std::string_view text =
        finding.line <= lines.size() ? lines[finding.line - 1] : std::string_view();
    out.append(":").append(std::to_string(finding.line)).append(": \"");
    out.append(EscapeStartForReport(text)).append("\"");
    if (text.size() > kReportedBytes) {
        out.append(" (line of ").append(std::to_string(text.size())).append(" bytes)");
    }
    out.append(": ").append(finding.what);
    return out;
}

}  // namespace vorn
