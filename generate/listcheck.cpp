#include "generate/listcheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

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
    // Appended piece by piece: GCC 12 warns falsely of an overlap on "'" + text + "'".
    std::string quoted = "'";
    quoted += EscapeForReport(std::string_view(&c, 1));
    quoted += '\'';
    return quoted;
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

// The search for repeats. A dotted quad without a leading zero is known by its address
// alone, since an address has one such spelling; any other line by its text. So one entry
// of a table serves both questions for such a quad, and a quad with a leading zero has an
// entry for its address and one for its text.

constexpr std::uint32_t kNone = 0xffffffffu;       // no line
constexpr std::uint32_t kTextEntry = 0xfffffffeu;  // `second` of an entry found by its text

// A 64-bit mix whose every bit depends on every bit of `x`: the lower half places an entry in
// the table, the upper half decides the pass.
std::uint64_t Mixed(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

std::uint64_t AddressHash(std::uint32_t address) {
    return Mixed(address);
}

std::uint64_t TextHash(std::string_view line) {
    return Mixed(std::hash<std::string_view>{}(line) ^ 0x9e3779b97f4a7c15u);
}

// What the search needs of a line, read once.
struct LineRead {
    bool quad = false;
    bool leadingZero = false;
    std::uint32_t address = 0;
};

LineRead Read(std::string_view line) {
    LineRead read;
    read.quad = ReadDottedQuad(line, read.address, read.leadingZero);
    return read;
}

// An entry of the table. By address: `key` is the address, `first` the first quad with it,
// `second` the first line with its spelling without a leading zero (kNone while there is
// none). By text: `key` is 32 bits of the text's hash, `first` the first line with it,
// `second` kTextEntry. An empty slot has `first` kNone.
struct Entry {
    std::uint32_t key;
    std::uint32_t first;
    std::uint32_t second;
};

// An open-addressing table of entries, which grows by doubling up to `maxSlots` slots and
// holds at most three quarters of its slots.
class LineTable {
public:
    LineTable(const AddressList& lines, std::size_t slots, std::size_t maxSlots) : lines_(lines) {
        Reset(slots, maxSlots);
    }

    // Empty, of `slots` slots that may grow to `maxSlots`; the old slots go first.
    void Reset(std::size_t slots, std::size_t maxSlots) {
        std::vector<Entry>().swap(slots_);
        maxSlots_ = std::max(maxSlots, kMinSlots);
        Resize(std::clamp(slots, kMinSlots, maxSlots_));
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return CapacityOf(maxSlots_); }

    // Whether `more` entries fit, after growing if need be; with `force`, they always do.
    bool Room(std::size_t more, bool force = false) {
        while (size_ + more > CapacityOf(slots_.size())) {
            if (slots_.size() >= maxSlots_ && !force) return false;
            Grow(force ? slots_.size() * 2 : std::min(maxSlots_, slots_.size() * 2));
        }
        return true;
    }

    void Clear() {
        std::fill(slots_.begin(), slots_.end(), Entry{0, kNone, 0});
        size_ = 0;
    }

    // The entry of an address, or a new one (its `first` kNone) where there was none.
    Entry& Address(std::uint32_t address, std::uint64_t hash) {
        for (std::size_t s = SlotOf(hash);; s = Next(s)) {
            Entry& e = slots_[s];
            if (e.first == kNone) return Claim(e, address);
            if (e.second != kTextEntry && e.key == address) return e;
        }
    }

    // The entry of a line's text, or a new one.
    Entry& Text(std::string_view line, std::uint64_t hash) {
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t s = SlotOf(hash);; s = Next(s)) {
            Entry& e = slots_[s];
            if (e.first == kNone) return Claim(e, tag);
            if (e.second == kTextEntry && e.key == tag && lines_[e.first] == line) return e;
        }
    }

private:
    static constexpr std::size_t kMinSlots = 16;

    static std::size_t CapacityOf(std::size_t slots) { return slots / 4 * 3; }

    std::size_t SlotOf(std::uint64_t hash) const {
        return static_cast<std::size_t>(((hash & 0xffffffffu) * slots_.size()) >> 32);
    }
    std::size_t Next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }

    Entry& Claim(Entry& e, std::uint32_t key) {
        e.key = key;
        ++size_;
        return e;
    }

    void Resize(std::size_t slots) {
        std::vector<Entry>(slots, Entry{0, kNone, 0}).swap(slots_);
        size_ = 0;
    }

    void Grow(std::size_t slots) {
        std::vector<Entry> old(slots, Entry{0, kNone, 0});
        old.swap(slots_);
        for (const Entry& e : old) {
            if (e.first == kNone) continue;
            const std::uint64_t hash =
                e.second == kTextEntry ? TextHash(lines_[e.first]) : AddressHash(e.key);
            std::size_t s = SlotOf(hash);
            while (slots_[s].first != kNone) s = Next(s);
            slots_[s] = e;
        }
    }

    const AddressList& lines_;
    std::size_t maxSlots_;
    std::vector<Entry> slots_;
    std::size_t size_ = 0;
};

// What a line repeats: the first line of its text, else the first line of its address;
// both from 0, kNone where there is none.
struct Met {
    std::uint32_t text = kNone;
    std::uint32_t address = kNone;
};

// A range of the upper halves of the hashes, [low, high).
struct HashRange {
    std::uint64_t low = 0;
    std::uint64_t high = std::uint64_t{1} << 32;
    bool Holds(std::uint64_t hash) const {
        const std::uint64_t upper = hash >> 32;
        return upper >= low && upper < high;
    }
};

// Line `i`'s entries whose hashes fall in `range`, met and made in `table`, which has room.
Met Meet(LineTable& table, std::uint32_t i, std::string_view line, const LineRead& read,
         const HashRange& range) {
    Met met;
    if (read.quad) {
        const std::uint64_t hash = AddressHash(read.address);
        if (range.Holds(hash)) {
            Entry& e = table.Address(read.address, hash);
            if (e.first == kNone) {
                e.first = i;
                e.second = read.leadingZero ? kNone : i;
            } else {
                met.address = e.first;
                if (!read.leadingZero) {
                    if (e.second == kNone) {
                        e.second = i;
                    } else {
                        met.text = e.second;
                    }
                }
            }
        }
    }
    if (!read.quad || read.leadingZero) {
        const std::uint64_t hash = TextHash(line);
        if (range.Holds(hash)) {
            Entry& e = table.Text(line, hash);
            if (e.first == kNone) {
                e.first = i;
                e.second = kTextEntry;
            } else {
                met.text = e.first;
            }
        }
    }
    return met;
}

// A repeat found ahead of the line being reported.
struct Found {
    std::uint32_t line;
    std::uint32_t first;
    std::uint32_t sameText;  // 1 for the same text, 0 for the same address only
};

// The repeats of a list's lines, asked for line by line in order. The lines are met in one
// table as they are asked for while the table has room within the budget. A list with more
// different lines is then searched a window of lines at a time: for each window, one pass
// over the lines up to its end for each range of hashes, each pass with a table of only the
// entries whose hashes fall in its range, and the window as long as its repeats fit the
// rest of the budget. A range whose entries do not fit is split in two.
class RepeatSearch {
public:
    RepeatSearch(const AddressList& lines, std::size_t budgetBytes)
        : lines_(lines),
          budget_(budgetBytes),
          // Growing holds the old slots beside the new ones, one and a half times the last.
          table_(lines, 1024, budgetBytes / (sizeof(Entry) * 3 / 2)) {}

    // The repeat of line `i`, from 0, which `read` reads: the earlier line and whether it
    // has the same text; `first` is kNone for a line that repeats none.
    Found At(std::size_t i, const LineRead& read) {
        const auto index = static_cast<std::uint32_t>(i);
        if (!windowed_) {
            if (table_.Room(2)) {
                const Met met = Meet(table_, index, lines_[i], read, HashRange{});
                if (met.text != kNone) return {index, met.text, 1};
                return {index, met.address, 0};
            }
            StartWindows(i);
        }
        if (i >= windowEnd_) Window(i);
        while (next_ < found_.size() && found_[next_].line < index) ++next_;
        if (next_ < found_.size() && found_[next_].line == index) return found_[next_];
        return {index, kNone, 0};
    }

private:
    void StartWindows(std::size_t i) {
        windowed_ = true;
        // An eighth of the budget for the repeats of a window, the rest for the table: the
        // more the table holds, the fewer the passes.
        const std::size_t foundBytes = budget_ / 8;
        foundRoom_ = std::max<std::size_t>(foundBytes / sizeof(Found), 8);
        const std::size_t slots = (budget_ - foundBytes) / sizeof(Entry);
        const std::size_t seen = table_.size();
        table_.Reset(slots, slots);
        found_.reserve(foundRoom_);
        // As many ranges as the different lines, at most those seen and one a line still
        // to come, need tables.
        const std::size_t lines = seen + (lines_.size() - i);
        const std::size_t count =
            std::clamp<std::size_t>(lines / table_.capacity() + 1, 2, std::size_t{1} << 16);
        const std::uint64_t whole = std::uint64_t{1} << 32;
        for (std::size_t k = 0; k < count; ++k) {
            ranges_.push_back({whole * k / count, whole * (k + 1) / count});
        }
    }

    // The repeats of the lines from `start` on, as many as fit.
    void Window(std::size_t start) {
        found_.clear();
        next_ = 0;
        std::size_t end = lines_.size();
        std::vector<HashRange> todo(ranges_.rbegin(), ranges_.rend());
        ranges_.clear();
        while (!todo.empty()) {
            const HashRange range = todo.back();
            todo.pop_back();
            table_.Clear();
            std::size_t before = found_.size();  // the repeats of the passes before
            // A range that cannot be split takes the room it needs.
            const bool force = range.high - range.low == 1;
            bool fits = true;
            for (std::size_t i = 0; i < end; ++i) {
                if (!table_.Room(2, force)) {
                    fits = false;
                    break;
                }
                const std::string_view line = lines_[i];
                const Met met =
                    Meet(table_, static_cast<std::uint32_t>(i), line, Read(line), range);
                if (i < start || (met.text == kNone && met.address == kNone)) continue;
                if (found_.size() == foundRoom_) {
                    // The window ends here, or after its first line.
                    end = std::max(i, start + 1);
                    const auto beyond = [&](const Found& f) { return f.line >= end; };
                    // Those of the passes before stay ahead of this pass's.
                    before = static_cast<std::size_t>(std::count_if(
                        found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(before),
                        [&](const Found& f) { return !beyond(f); }));
                    found_.erase(std::remove_if(found_.begin(), found_.end(), beyond),
                                 found_.end());
                    if (i >= end) break;
                }
                const auto index = static_cast<std::uint32_t>(i);
                if (met.text != kNone) {
                    found_.push_back({index, met.text, 1});
                } else {
                    found_.push_back({index, met.address, 0});
                }
            }
            if (fits) {
                ranges_.push_back(range);
                continue;
            }
            found_.resize(before);
            const std::uint64_t middle = range.low + (range.high - range.low) / 2;
            todo.push_back({middle, range.high});
            todo.push_back({range.low, middle});
        }
        std::sort(ranges_.begin(), ranges_.end(),
                  [](const HashRange& a, const HashRange& b) { return a.low < b.low; });
        // By line, the same text before the same address.
        std::sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) {
            return a.line != b.line ? a.line < b.line : a.sameText > b.sameText;
        });
        windowEnd_ = end;
    }

    const AddressList& lines_;
    std::size_t budget_;
    LineTable table_;
    bool windowed_ = false;
    std::vector<HashRange> ranges_;
    std::vector<Found> found_;
    std::size_t foundRoom_ = 0;
    std::size_t next_ = 0;
    std::size_t windowEnd_ = 0;
};

}  // namespace

// What the findings say, made when a visitor asks.
struct ListCheckWords {
    ListCheckWords(const AddressList& l, const EnabledFiles& f, const ListCut& c)
        : lines(l), files(f), cut(c) {
        for (const ClientFileFormat& format : kClientFiles) {
            const EnabledFile& file = At(files, format.file);
            if (!file.on || !format.quotesLinesAsTheyStand) continue;
            escapeWarnings[static_cast<std::size_t>(format.file)] =
                "holds '\"' or '\\', which the " + std::string(format.kindName) + " " +
                EscapeText(file.name, EscapeFor::UserLine) +
                " carries as it is: a registry editor reads '\\' as an escape and '\"' as the "
                "end of the value, and imports other text or none";
        }
    }

    ListFindingView View(std::size_t line, ListFinding::Kind kind, std::size_t detail = 0,
                         bool sameText = false) const {
        return ListFindingView(*this, line, kind, detail, sameText);
    }

    const AddressList& lines;
    const EnabledFiles& files;
    const ListCut& cut;
    // What a line that holds '"' or '\\' is told for each file that quotes it, the file's
    // name escaped once for every such line.
    std::array<std::string, kClientFileCount> escapeWarnings;
};

std::string ListFindingView::What() const {
    using Kind = ListFinding::Kind;
    const ListCheckWords& words = *words_;
    const std::string_view text =
        line_ > 0 && line_ <= words.lines.size() ? words.lines[line_ - 1] : std::string_view();
    switch (kind_) {
        case Kind::Malformed: {
            std::string what = DescribeMalformedLine(text);
            for (const ClientFileFormat& format : kClientFiles) {
                if (!At(words.files, format.file).on || !format.carriedBytes) continue;
                what += std::string("; the ") + format.kindName + " carries " +
                        format.carriedBytes(text);
            }
            return what;
        }
        case Kind::Duplicate:
            return (sameText_ ? "repeats line " : "the same address as line ") +
                   std::to_string(detail_ + 1);
        case Kind::LeadingZero:
            return DescribeLeadingZeros(text);
        case Kind::NoHost:
            return "0.0.0.0 names no host and no network to send to";
        case Kind::FixedEntry:
            return "255.255.255.255 is the first entry of the Mac list and of the comma list "
                   "already";
        case Kind::TooManyLines: {
            const ClientFileFormat& format = kClientFiles[detail_];
            return "the list has " + std::to_string(words.lines.size()) + " lines, and the " +
                   format.kindName + " counts at most " + std::to_string(format.maxLines) +
                   ": a run does not write it";
        }
        case Kind::RegistryEscape:
            return words.escapeWarnings[detail_];
        case Kind::EndsAtNul:
            return DescribeNul(words.cut);
        case Kind::NoAddress:
            return "the list holds no address, and a run writes every file without one";
    }
    return {};
}

void VisitListFindings(const AddressList& lines, const EnabledFiles& files, const ListCut& cut,
                       const std::function<void(const ListFindingView&)>& visit,
                       std::size_t budgetBytes) {
    using Kind = ListFinding::Kind;
    // Lines are counted in 32 bits, two values kept for marks: far more than a list that
    // can be read holds (the loader takes at most 1 GiB).
    if (lines.size() >= std::size_t{kTextEntry}) throw std::length_error("address list");
    if (budgetBytes == kListCheckBudgetOfTheList) budgetBytes = ListCheckBudget(lines.size());
    const ListCheckWords words(lines, files, cut);
    bool quotes = false;  // whether an enabled file quotes lines as they stand
    // The enabled files that count fewer lines than the list holds.
    std::vector<std::size_t> counted;
    for (std::size_t f = 0; f < kClientFiles.size(); ++f) {
        const ClientFileFormat& format = kClientFiles[f];
        if (!At(files, format.file).on) continue;
        if (format.quotesLinesAsTheyStand) quotes = true;
        if (format.maxLines < lines.size()) counted.push_back(f);
    }
    RepeatSearch repeats(lines, budgetBytes);
    bool anyAddress = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t number = i + 1;
        const LineRead read = Read(line);
        anyAddress = anyAddress || read.quad;
        if (!read.quad) visit(words.View(number, Kind::Malformed));

        // A line that repeats an earlier one's text is told so, not that its address is the
        // same as well.
        const Found repeat = repeats.At(i, read);
        if (repeat.first != kNone) {
            visit(words.View(number, Kind::Duplicate, repeat.first, repeat.sameText != 0));
        }

        if (read.quad) {
            if (read.leadingZero) visit(words.View(number, Kind::LeadingZero));
            if (read.address == 0) {
                visit(words.View(number, Kind::NoHost));
            } else if (read.address == 0xffffffffu) {
                visit(words.View(number, Kind::FixedEntry));
            }
        }

        for (const std::size_t f : counted) {
            if (i == kClientFiles[f].maxLines) visit(words.View(number, Kind::TooManyLines, f));
        }

        // A dotted quad holds digits and dots only.
        if (quotes && !read.quad && line.find_first_of("\"\\") != std::string_view::npos) {
            for (const ClientFileFormat& format : kClientFiles) {
                if (!At(files, format.file).on || !format.quotesLinesAsTheyStand) continue;
                visit(words.View(number, Kind::RegistryEscape,
                                 static_cast<std::size_t>(format.file)));
            }
        }
    }
    if (cut.atNul) visit(words.View(cut.line, Kind::EndsAtNul));
    if (!anyAddress) visit(words.View(0, Kind::NoAddress));
}

std::vector<ListFinding> CheckAddressList(const AddressList& lines, const EnabledFiles& files,
                                          const ListCut& cut, std::size_t budgetBytes) {
    std::vector<ListFinding> findings;
    VisitListFindings(
        lines, files, cut, [&](const ListFindingView& f) { findings.push_back(f.Whole()); },
        budgetBytes);
    return findings;
}

bool ReadDottedQuad(std::string_view line, std::uint32_t& value, bool& leadingZero) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::uint32_t address = 0;
    bool zero = false;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (p == end || *p != '.') return false;
            ++p;
        }
        if (p == end || !IsDigit(*p)) return false;
        // An address's number has one to three digits, read one by one; past 255 a longer
        // one stops growing.
        const char first = *p++;
        std::uint32_t number = static_cast<std::uint32_t>(first - '0');
        if (p < end && IsDigit(*p)) {
            zero = zero || first == '0';
            number = number * 10 + static_cast<std::uint32_t>(*p++ - '0');
            if (p < end && IsDigit(*p)) {
                number = number * 10 + static_cast<std::uint32_t>(*p++ - '0');
                for (; p < end && IsDigit(*p); ++p) {
                    if (number <= 255) number = number * 10 + static_cast<std::uint32_t>(*p - '0');
                }
            }
        }
        if (number > 255) return false;
        address = address * 256 + number;
    }
    if (p != end) return false;
    value = address;
    leadingZero = zero;
    return true;
}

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
