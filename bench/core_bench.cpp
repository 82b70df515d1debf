// The core's cases: the four writers and a whole run into real files, the Mac list's line
// parser, the list check's report, the import, the list loader, and the settings store.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "cases.h"
#include "generate/addresslist.h"
#include "generate/clientfiles.h"
#include "generate/generation.h"
#include "generate/importfile.h"
#include "generate/listcheck.h"
#include "os/bytesink.h"
#include "os/os.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"

namespace vorn::bench {
namespace {

using Writer = void (*)(ByteSink&, const AddressList&);

constexpr std::size_t kListSizes[] = {16, 1000, 65534};
constexpr std::size_t kLoaderBytes = 4 * 1024 * 1024;
constexpr const char* kFloorWrite =
    "one write() of the precomputed bytes to a temporary file, fsync, rename, fsync of "
    "the folder";
constexpr const char* kFloorWriteAndRead =
    "one write() of the precomputed bytes to a temporary file, fsync, rename, fsync of "
    "the folder, and one pass that reads each line's bytes one by one, folding them into a "
    "number a line";
constexpr const char* kFloorSplit =
    "each line's end found by one memchr for its LF over the same bytes with each lone CR "
    "made an LF (an LF then ends every line), its start kept in a table of four bytes a line";
constexpr const char* kFloorReadSplit =
    "one read() of the whole file (the same bytes, each lone CR made an LF), then each "
    "line's end found by one memchr for its LF, its start kept in a table of four bytes a line";
constexpr const char* kFloorReadMemchr =
    "one read() of the whole file, then memchr for its NUL and one count of its bytes that are "
    "CR or LF";

std::string Compose(Writer writer, const AddressList& list) {
    StringSink sink;
    writer(sink, list);
    return sink.data();
}

// The least that a writer which reads its lines does beyond writing: each byte of each
// line looked at once, in order, and folded into a number a line.
void ReadEachLine(const AddressList& lines) {
    std::uint32_t all = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::uint32_t line = 0;
        for (char c : lines[i]) line = line * 31 + static_cast<unsigned char>(c);
        all += line;
    }
    benchmark::DoNotOptimize(all);
}

void WriteOutput(const std::string& path, Writer writer, const AddressList& list,
                 benchmark::State& state) {
    IoError error;
    auto file = os::OpenOutputFile(path, error);
    if (!file) return state.SkipWithError("cannot open the output file");
    writer(*file, list);
    if (!file->Commit()) state.SkipWithError("the output file was not written");
}

void RegisterWriters() {
    static ScratchDir dir;
    const struct {
        const char* name;
        Writer writer;
    } writers[] = {{"Win32", WriteWin32RegFile},
                   {"Win16", WriteWin16RegFile},
                   {"Mac", WriteMacList},
                   {"Etc", WriteEtcList}};
    for (std::size_t n : kListSizes) {
        auto list = std::make_shared<AddressList>(AddressList::FromLines(AddressLines(n)));
        for (const auto& w : writers) {
            const std::string path = dir.File(std::string("out-") + w.name);
            auto bytes = std::make_shared<std::string>(Compose(w.writer, *list));
            Writer writer = w.writer;
            // The Mac writer reads each line for its numbers; the others copy the lines.
            const bool reads = writer == WriteMacList;
            CaseOptions options;
            options.aim = n == 65534 ? (reads ? 1.25 : 2.0) : 0;
            AddCase(
                std::string("writer ") + w.name + ", " + std::to_string(n) + " lines",
                reads ? kFloorWriteAndRead : kFloorWrite,
                [=](benchmark::State& state) {
                    for (auto _ : state) WriteOutput(path, writer, *list, state);
                },
                [=](benchmark::State& state) {
                    for (auto _ : state) {
                        RawAtomicReplace(path, *bytes);
                        if (reads) ReadEachLine(*list);
                    }
                },
                options);
        }
    }
}

// A store in a folder of its own with all four targets on, written into `dir`.
std::unique_ptr<FileHive> MakeRunStore(const ScratchDir& dir) {
    auto hive = std::make_unique<FileHive>(dir.File("config/Mirtland/Vorn.reg"));
    ScopedHiveOverride use(*hive);
    NullMessages messages;
    SettingsValues values = DefaultSettings();
    for (const ClientFileFormat& format : kClientFiles) {
        values[format.settings.enabled].on = true;
        values[format.settings.fileName].text = dir.File(std::string("run-") + format.name);
    }
    EnsureSettingsKey(messages);
    SaveAllSettings(values, messages);
    return hive;
}

void RegisterRun() {
    static ScratchDir dir;
    static std::unique_ptr<FileHive> hive = MakeRunStore(dir);
    for (std::size_t n : kListSizes) {
        auto list = std::make_shared<AddressList>(AddressList::FromLines(AddressLines(n)));
        auto files = std::make_shared<std::array<std::string, 4>>();
        const Writer writers[] = {WriteWin32RegFile, WriteWin16RegFile, WriteMacList, WriteEtcList};
        for (std::size_t t = 0; t < 4; ++t) (*files)[t] = Compose(writers[t], *list);
        CaseOptions options;
        options.aim = n == 65534 ? 1.10 : 0;
        AddCase(
            "whole run, 4 targets, " + std::to_string(n) + " lines",
            "the four files' precomputed bytes, each by one write() to a temporary file, "
            "fsync, rename, fsync of the folder, and one pass that reads each line's bytes "
            "one by one (for the Mac list's numbers)",
            [=](benchmark::State& state) {
                ScopedHiveOverride use(*hive);
                NullMessages messages;
                for (auto _ : state) {
                    RunResult run = RunGeneration(*list, messages);
                    if (!run.Succeeded()) state.SkipWithError("the run failed");
                }
            },
            [=](benchmark::State& state) {
                for (auto _ : state) {
                    for (const ClientFileFormat& format : kClientFiles) {
                        if (format.file == ClientFile::Mac) ReadEachLine(*list);
                        RawAtomicReplace(dir.File(std::string("run-") + format.name),
                                         (*files)[static_cast<std::size_t>(format.file)]);
                    }
                }
            },
            options);
    }
}

// The same small run into a folder that holds 200,000 other files, beside the run into a
// folder of its own: what finding the files a dead writer left costs as a folder grows.
void RegisterCrowdedFolder() {
    constexpr int kNeighbours = 200000;
    static ScratchDir crowded;
    static ScratchDir alone;
    static std::unique_ptr<FileHive> crowdedHive = MakeRunStore(crowded);
    static std::unique_ptr<FileHive> aloneHive = MakeRunStore(alone);
    auto list = std::make_shared<AddressList>(AddressList::FromLines(AddressLines(16)));
    auto run = [list](FileHive& hive, benchmark::State& state) {
        ScopedHiveOverride use(hive);
        NullMessages messages;
        for (auto _ : state) {
            RunResult result = RunGeneration(*list, messages);
            if (!result.Succeeded()) state.SkipWithError("the run failed");
        }
    };
    CaseOptions options;
    options.aim = 1.5;
    AddCase(
        "whole run, 4 targets, 16 lines, beside 200,000 files",
        "the same run in a folder of its own",
        [=](benchmark::State& state) {
            static const bool filled = [] {  // made on first use, not when unused
                for (int i = 0; i < kNeighbours; ++i) {
                    WriteFileOrDie(crowded.File("neighbour-" + std::to_string(i)), "");
                }
                return true;
            }();
            (void)filled;
            run(*crowdedHive, state);
        },
        [=](benchmark::State& state) { run(*aloneHive, state); }, options);
}

void RegisterParser() {
    // Addresses as typed by people: most well-formed, some with blanks, other separators
    // or words after them, and a few that are not addresses at all.
    auto lines = std::make_shared<std::vector<std::string>>(AddressLines(65534));
    for (std::size_t i = 0; i < lines->size(); i += 10) (*lines)[i] = " 192 . 168 . 1 . 255 ";
    for (std::size_t i = 3; i < lines->size(); i += 10) (*lines)[i] += " main office";
    for (std::size_t i = 7; i < lines->size(); i += 50) (*lines)[i] = "gateway";
    CaseOptions options;
    options.perUnit = static_cast<double>(lines->size());
    options.unit = "line";
    AddCase(
        "ParseAddressLine, 65534 lines", "memchr over each line's bytes",
        [=](benchmark::State& state) {
            std::array<std::int32_t, 4> numbers;
            for (auto _ : state) {
                for (const std::string& line : *lines) {
                    benchmark::DoNotOptimize(ParseAddressLine(line, numbers));
                    benchmark::DoNotOptimize(numbers);
                }
            }
        },
        [=](benchmark::State& state) {
            for (auto _ : state) {
                for (const std::string& line : *lines) {
                    benchmark::DoNotOptimize(std::memchr(line.data(), '\0', line.size()));
                }
            }
        },
        options);
}

// The report of --check over a list whose every line has a finding: the check, then a
// report line for each finding, beside writing the same report lines made beforehand.
void RegisterCheck() {
    constexpr std::size_t kLines = 1000000;
    std::vector<std::string> text = AddressLines(kLines);
    for (std::string& line : text) line += " x";  // more after the fourth number
    auto list = std::make_shared<AddressList>(AddressList::FromLines(text));
    auto report = std::make_shared<std::vector<std::string>>();
    for (const ListFinding& finding : CheckAddressList(*list, EnabledFiles{})) {
        report->push_back(FormatFinding("list.txt", *list, finding));
    }
    CaseOptions options;
    options.perUnit = static_cast<double>(kLines);
    options.unit = "line";
    options.repetitions = 3;
    AddCase(
        "check: CheckAddressList and its report, 1000000 lines each with a finding",
        "the same report lines, made beforehand, appended one by one to one text",
        [=](benchmark::State& state) {
            for (auto _ : state) {
                // As --check prints them: each finding as it is found.
                const ReportedListName name("list.txt");
                std::string out;
                VisitListFindings(*list, EnabledFiles{}, {}, [&](const ListFindingView& finding) {
                    out += FormatFinding(name, *list, finding.Whole());
                    out += '\n';
                });
                benchmark::DoNotOptimize(out);
            }
        },
        [=](benchmark::State& state) {
            for (auto _ : state) {
                std::string out;
                for (const std::string& line : *report) {
                    out += line;
                    out += '\n';
                }
                benchmark::DoNotOptimize(out);
            }
        },
        options);
}

// Taking back the Win32 registry file that a run writes from 65,534 lines.
void RegisterImport() {
    auto list = std::make_shared<AddressList>(AddressList::FromLines(AddressLines(65534)));
    auto bytes = std::make_shared<std::string>(Compose(WriteWin32RegFile, *list));
    CaseOptions options;
    options.perUnit = 65534;
    options.unit = "line";
    options.bytes = static_cast<double>(bytes->size());
    AddCase(
        "import: ImportClientFile of a Win32 registry file, 65534 lines",
        "each of the file's lines found by memchr and copied into a list of strings",
        [=](benchmark::State& state) {
            for (auto _ : state) {
                ImportedList imported;
                std::string why;
                if (!ImportClientFile(*bytes, imported, why)) state.SkipWithError("not imported");
                benchmark::DoNotOptimize(imported);
            }
        },
        [=](benchmark::State& state) {
            for (auto _ : state) {
                std::vector<std::string> lines;
                const char* p = bytes->data();
                const char* const end = p + bytes->size();
                while (p < end) {
                    const char* next = static_cast<const char*>(
                        std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                    if (!next) next = end;
                    lines.emplace_back(p, next);
                    p = next + 1;
                }
                benchmark::DoNotOptimize(lines);
            }
        },
        options);
}

// The least a splitter of lines does: each line's end found (here by one memchr for an LF,
// where a list may also break at a lone CR) and its start kept.
//
// Given a text whose lines end in CR LF, LF and lone CR, a search for LF alone would pass
// over the lines that end in a CR and keep a third fewer starts than there are lines: the
// floor is therefore given the same bytes with each lone CR made an LF, the same lines, each
// found by one search.
// The least look for breaks: how many bytes are a CR or an LF, in one pass that the compiler
// may vectorise (in runs whose counts fit a byte, so that it may take many bytes at a time).
std::size_t CountBreakBytes(const std::string& text) {
    constexpr std::size_t kRun = 128;
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0, i = 0;
    for (; i + kRun <= n; i += kRun) {
        unsigned char run = 0;
        for (std::size_t j = 0; j < kRun; ++j) {
            run += static_cast<unsigned char>((p[i + j] == '\n') | (p[i + j] == '\r'));
        }
        count += run;
    }
    for (; i < n; ++i) count += static_cast<std::size_t>((p[i] == '\n') | (p[i] == '\r'));
    return count;
}

std::string LoneCarriageReturnsMadeLineFeeds(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = '\n';
    }
    return text;
}

std::vector<std::uint32_t> SplitAtLineFeeds(const std::string& text) {
    std::vector<std::uint32_t> starts;
    starts.reserve(text.size() / 8 + 2);
    starts.push_back(0);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end;) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = lf ? static_cast<const char*>(lf) + 1 : end;
        starts.push_back(static_cast<std::uint32_t>(p - begin));
    }
    return starts;
}

void RegisterLoader() {
    static ScratchDir dir;
    auto text = std::make_shared<std::string>(MixedBreakText(kLoaderBytes));
    const std::string path = dir.File("list.txt");
    WriteFileOrDie(path, *text);
    auto lineFeeds = std::make_shared<std::string>(LoneCarriageReturnsMadeLineFeeds(*text));
    const std::string lineFeedsPath = dir.File("list-lf.txt");
    WriteFileOrDie(lineFeedsPath, *lineFeeds);
    CaseOptions options;
    options.aim = 1.25;
    options.bytes = static_cast<double>(text->size());
    CaseOptions fromFile = options;
    fromFile.aim = 1.25;

    AddCase(
        "loader: AddressList::FromText, 4 MiB", kFloorSplit,
        [=](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                std::string copy = *text;  // the callers hand their text over
                state.ResumeTiming();
                benchmark::DoNotOptimize(AddressList::FromText(std::move(copy)));
            }
        },
        [=](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(SplitAtLineFeeds(*lineFeeds));
        },
        options);
    AddCase(
        "loader: LoadAddressList (file), 4 MiB", kFloorReadSplit,
        [=](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(LoadAddressList(path));
        },
        [=](benchmark::State& state) {
            for (auto _ : state) {
                benchmark::DoNotOptimize(SplitAtLineFeeds(RawReadFile(lineFeedsPath)));
            }
        },
        fromFile);
    // The text area's limit is 4 MiB with every break made CR LF; this list grows past it,
    // so the limit is raised here to time the same bytes: to the size of the text with its
    // breaks made CR LF, so that the limit is checked as for a text near the real one. A
    // text over half the limit cannot be checked without looking at each of its bytes for a
    // break, so the floor also counts the bytes that are one (not telling a CR LF from two).
    const std::size_t textLimit = NormalisedSize(*text);
    AddCase(
        "loader: LoadListText (file), 4 MiB", kFloorReadMemchr,
        [=](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(LoadListText(path, textLimit));
        },
        [=](benchmark::State& state) {
            for (auto _ : state) {
                std::string bytes = RawReadFile(path);
                benchmark::DoNotOptimize(std::memchr(bytes.data(), '\0', bytes.size()));
                benchmark::DoNotOptimize(CountBreakBytes(bytes));
            }
        },
        fromFile);
}

void RegisterSettings() {
    static ScratchDir dir;
    static FileHive hive(dir.File("config/Mirtland/Vorn.reg"));
    {
        ScopedHiveOverride use(hive);
        NullMessages messages;
        EnsureSettingsKey(messages);
    }
    const std::string store = hive.path();
    const std::string sameSize = dir.File("floor.reg");
    WriteFileOrDie(sameSize, RawReadFile(store));

    AddCase(
        "settings: read the ten values", "one open and read() of a file of the same size",
        [=](benchmark::State& state) {
            ScopedHiveOverride use(hive);
            for (auto _ : state) {
                bool opened = LoadSettings(
                    [](Setting, const SettingValue& v) { benchmark::DoNotOptimize(v); });
                if (!opened) state.SkipWithError("the key did not open");
            }
        },
        [=](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(RawReadFile(sameSize));
        });
    AddCase(
        "settings: save the ten values",
        "read a file of the same size, then one atomic replace of it (with fsync)",
        [=](benchmark::State& state) {
            ScopedHiveOverride use(hive);
            NullMessages messages;
            SettingsValues values = DefaultSettings();
            for (auto _ : state) {
                if (SaveAllSettings(values, messages) != SaveResult::Saved) {
                    state.SkipWithError("the save failed");
                }
            }
        },
        [=](benchmark::State& state) {
            for (auto _ : state) RawAtomicReplace(sameSize, RawReadFile(sameSize));
        });
}

}  // namespace

void RegisterCoreCases() {
    RegisterWriters();
    RegisterRun();
    RegisterCrowdedFolder();
    RegisterParser();
    RegisterCheck();
    RegisterImport();
    RegisterLoader();
    RegisterSettings();
}

}  // namespace vorn::bench
