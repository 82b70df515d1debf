// vorngen: writes the broadcast settings files from a script, with the settings of the
// program, and shows or changes those settings on machines without a desktop.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "generate/addresslist.h"
#include "generate/generation.h"
#include "generate/importfile.h"
#include "generate/listcheck.h"
#include "os/console.h"
#include "os/os.h"
#include "os/signalhold.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "text/error.h"
#include "text/escape.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitTargetFailed = 1;
constexpr int kExitError = 2;
constexpr int kExitListFindings = 3;  // --strict: the list check found something

constexpr const char* kUsage =
    "Usage: vorngen [--if-changed] [--quiet] [--strict] [--] [LIST]\n"
    "       vorngen --check [LIST]\n"
    "       vorngen --import FILE\n"
    "       vorngen --show\n"
    "       vorngen --set NAME=VALUE [--set NAME=VALUE ...]\n"
    "       vorngen -h | --help | --version\n";

constexpr const char* kHelpIntro =
    "Writes the broadcast settings files of the enabled targets (below) from an\n"
    "address list, with the settings that Vorn uses, into the current directory for\n"
    "relative names.\n"
    "\n"
    "  LIST            the address list file, '-' for standard input; without it,\n"
    "                  the file that the setting ";  // the list's file name setting

constexpr const char* kHelpOptions =
    " names\n"
    "  --if-changed    leave a file that holds the new bytes already as it is (not\n"
    "                  even opened for writing), and report it as unchanged\n"
    "  --quiet         print nothing when every file was written; else only the\n"
    "                  failures and what the list check finds\n"
    "  --strict        write nothing when the list check finds anything, and exit 3\n"
    "  --check [LIST], --check=LIST\n"
    "                  check the list and write nothing: print each line that is not\n"
    "                  a dotted quad (with the bytes the Mac list would carry when it\n"
    "                  is enabled), repeats an earlier line, is past what the Mac list\n"
    "                  counts, holds '\"' or '\\' for the Win32 registry file, or holds\n"
    "                  a NUL byte, which ends the list, has a number with a leading\n"
    "                  zero, is 0.0.0.0 or 255.255.255.255; and a list with no address;\n"
    "                  exit 1 when it prints any\n"
    "  --import FILE, --import=FILE\n"
    "                  print the address list that a client file holds (any of the\n"
    "                  four kinds, or a registry editor's export of the BroadCast\n"
    "                  key), one address a line with CR LF; '-' for standard input\n"
    "  --show          print the ten settings values; in a value, control\n"
    "                  characters print as \\xHH, as in every name a report prints\n"
    "  --set NAME=VALUE, --set=NAME=VALUE\n"
    "                  store a settings value (switches 0 or 1, names as text);\n"
    "                  may be repeated, all are stored at once; no files are\n"
    "                  written\n"
    "  -h, --help      print this help\n"
    "  --version       print the version\n"
    "  --              take the next argument as the list even when it starts\n"
    "                  with '-'\n";

constexpr const char* kHelpExit =
    "Exit status: 0 when every enabled target was written, 1 when one failed,\n"
    "2 for bad usage, an unreadable list, settings that cannot be read or written\n"
    "(or trusted: the settings file, its folder and the one above must be yours or\n"
    "root's and writable by no one else), memory that ran out, or standard output\n"
    "that cannot be written (a full disk, a closed pipe); 3 when --strict found\n"
    "something in the list and wrote nothing. A run whose list has findings writes\n"
    "as always and names them on standard error.\n"
    "--check exits 0 for a clean list, 1 when it found something (an empty list too);\n"
    "--import exits 2 for a file that is none of the kinds or is damaged, such as a\n"
    "registry file with a numbered key that no client reads, or without an address.\n"
    "\n"
    "Each file is replaced whole and keeps its owner, mode, ACL and attributes. A\n"
    "file with several hard links, or whose owner or attributes a new file could not\n"
    "have, is overwritten in place under a lock (waiting up to ";
// The help after the overwrite's wait for another run's lock (LockWaitSeconds()).
constexpr const char* kHelpAfterLockWait =
    " s for another\n"
    "run's): a crash during that overwrite can leave it torn, so give each client\n"
    "file a name of its own. In a sticky folder that everyone may write (/tmp), a\n"
    "link is followed only when it is the user's own or the folder owner's.\n"
    "\n"
    "A crontab line that writes the files only from a clean list and only where they\n"
    "changed, and prints nothing unless something is wrong (cron mails what it prints):\n"
    "  0 2 * * *  cd /srv/ipmsg && vorngen --strict --quiet --if-changed iplist.txt\n";

class StreamMessages final : public vorn::MessageSink {
public:
    // A silent sink shows nothing.
    explicit StreamMessages(std::ostream& out, bool silent = false) : out_(out), silent_(silent) {}
    void ShowMessage(const vorn::Message& text) override {
        if (!silent_) out_ << text.utf8() << '\n' << std::flush;
    }

private:
    std::ostream& out_;
    bool silent_;
};

// How a run goes: its options beyond the list.
struct RunFlags {
    bool ifChanged = false;
    bool quiet = false;
    bool strict = false;
};

// Standard output, through the C library's stream (a console takes it as text), keeping the
// reason of its first failed write: the report at the end names it even when that write
// came long before.
class StandardOutput final : public std::streambuf {
public:
    bool Write(const char* data, std::size_t size) {
        if (vorn::os::WriteStandardStream(vorn::os::StandardStream::Output, {data, size}))
            return true;
        NoteFailure();
        return false;
    }
    // Flushes the stream; false, with the failure noted, when that or an earlier write failed.
    bool Flush() {
        if (std::fflush(stdout) != 0) NoteFailure();
        return failure_ == 0 && !std::ferror(stdout);
    }
    // The error number of the first failed write; 0 where the system gave none.
    int reason() const { return failure_ > 0 ? failure_ : 0; }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return Write(&byte, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        return Write(data, static_cast<std::size_t>(size)) ? size : 0;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    void NoteFailure() {
        if (failure_ == 0) failure_ = errno != 0 ? errno : -1;
    }

    int failure_ = 0;  // -1: failed without an error number
};

StandardOutput g_standardOutput;

// How long a lock waits for another program's: a store of settings, an overwrite in place.
long long LockWaitSeconds() {
    return std::chrono::seconds(vorn::FileHive::kLockWaitLimit).count();
}

// The help, with the client files as their table has them and the settings' names as
// the store knows them.
void PrintHelp() {
    std::string names = "Settings:";
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < vorn::kSettingCount; ++i) {
        const std::string name = vorn::SettingName(vorn::kAllSettings[i]);
        const std::string word = name + (i + 1 < vorn::kSettingCount ? "," : ".");
        if (names.size() - lineStart + 1 + word.size() > 78) {
            names += '\n';
            lineStart = names.size();
        } else {
            names += ' ';
        }
        names += word;
    }
    std::string targets = "Targets, in the order a run writes them:\n";
    for (const vorn::ClientFileFormat& format : vorn::kClientFiles) {
        std::string name = format.name;
        name.resize(7, ' ');
        targets.append("  ").append(name).append(format.kindName).append(", for ");
        targets.append(format.readBy).append("\n");
    }
    std::cout << kUsage << '\n'
              << kHelpIntro << vorn::SettingName(vorn::kListSettings.fileName) << kHelpOptions
              << '\n'
              << targets << '\n'
              << names << "\n\n"
              << "--set waits up to " << LockWaitSeconds()
              << " seconds while another program holds the lock on the settings.\n\n"
              << kHelpExit << LockWaitSeconds() << kHelpAfterLockWait;
}

// The user's bytes (a file name, a value, an argument) as every report of the program prints
// them: on one line, a control character that would break it or reorder what a terminal
// shows as \xHH. A backslash stays one, as in a Windows path, and may be the second byte of
// a double-byte character there.
std::string Shown(const std::string& bytes) {
    return vorn::EscapeText(bytes, vorn::EscapeFor::UserLine);
}

// A message of the program (UTF-8, which may hold the user's bytes) on one line, as Shown.
std::string Shown(const vorn::Message& message) {
    return vorn::EscapeText(message.utf8(), vorn::EscapeFor::Line);
}

// An error's message on its line, and its reason, when it has one, on the next.
void PrintError(const vorn::Error& e) {
    std::cerr << "vorngen: " << vorn::EscapeText(e.sentence(), vorn::EscapeFor::Line) << '\n';
    if (!e.reason().empty()) {
        std::cerr << "vorngen: " << vorn::EscapeText(e.reason(), vorn::EscapeFor::Line) << '\n';
    }
}

// After the line that says the settings could not be read or written: a line that names
// the store and what is wrong with it, when the store tells (a store file does).
void ReportStoreFailure() {
    const vorn::StoreFailure failure = vorn::CurrentStoreFailure();
    if (!failure.error) return;
    std::cerr << "vorngen: " << Shown(failure.store) << ": "
              << Shown(vorn::DescribeStoreFailure(failure.error)) << '\n';
}

// Memory ran out: said in words, not by the name of the exception.
int OutOfMemory() {
    std::cerr << "vorngen: "
              << vorn::DescribeFailure(vorn::IoError(vorn::IoFailure::OutOfMemory)).utf8() << '\n';
    return kExitError;
}

int UsageError(const std::string& what) {
    std::cerr << "vorngen: " << Shown(what) << '\n' << kUsage;
    return kExitError;
}

int Show() {
    bool opened = vorn::LoadSettings([](vorn::Setting setting, const vorn::SettingValue& value) {
        const vorn::SettingDef& def = vorn::Definition(setting);
        std::cout << def.name << '='
                  << (def.kind == vorn::SettingKind::Switch ? (value.on ? "1" : "0")
                                                            : Shown(value.text))
                  << '\n';
    });
    if (!opened) {
        std::cerr << "vorngen: " << vorn::kMsgRegistryUnreadable << '\n';
        ReportStoreFailure();
        return kExitError;
    }
    return kExitOk;
}

// Set once a write of the settings gave up waiting for another program's lock.
bool g_lockGaveUp = false;

// Says on standard error what a write of the settings is waiting for once the wait lasts,
// and when it gives up.
void ReportLockWaits() {
    if (auto* file = dynamic_cast<vorn::FileHive*>(&vorn::CurrentUserHive())) {
        file->SetLockReport([](vorn::FileHive::LockEvent event, const std::string& folder) {
            if (event == vorn::FileHive::LockEvent::Waiting) {
                std::cerr << "vorngen: waiting for the lock on the settings folder "
                          << Shown(folder) << ", which another program holds (up to "
                          << LockWaitSeconds() << " seconds)\n";
            } else {
                std::cerr << "vorngen: the settings folder " << Shown(folder)
                          << " is still locked by another program after " << LockWaitSeconds()
                          << " seconds: giving up\n";
                g_lockGaveUp = true;
            }
        });
    }
}

int Set(const std::vector<std::string>& assignments, vorn::MessageSink& errors) {
    std::vector<vorn::Setting> settings;
    vorn::SettingsValues values;
    for (const std::string& assignment : assignments) {
        auto eq = assignment.find('=');
        if (eq == std::string::npos) return UsageError("--set needs NAME=VALUE: " + assignment);
        std::string name = assignment.substr(0, eq);
        std::string value = assignment.substr(eq + 1);
        auto setting = vorn::SettingNamed(name);
        if (!setting) return UsageError("no such setting: " + name);
        if (vorn::Definition(*setting).kind == vorn::SettingKind::Switch) {
            if (value != "0" && value != "1") {
                return UsageError(name + " is a switch: give 0 or 1");
            }
            values[*setting].on = value == "1";
        } else {
            values[*setting].text = value;
        }
        settings.push_back(*setting);
    }
    // A first run stores the defaults and these values in one write.
    switch (vorn::SaveSettingsCreatingKey(settings, values, errors)) {
        case vorn::SaveResult::Saved:
            return kExitOk;
        case vorn::SaveResult::KeyNotOpened:
            std::cerr << "vorngen: " << vorn::kMsgCannotWriteRegistry << '\n';
            break;
        case vorn::SaveResult::WriteFailed:  // `errors` has said so
            break;
    }
    ReportStoreFailure();
    return kExitError;
}

// What a run tells of the list check's findings: how many lines they name, the first of
// those lines, and the first few findings whole.
struct FindingsSummary {
    static constexpr std::size_t kShownFindings = 5;
    static constexpr std::size_t kShownLines = 10;

    void Take(const std::string& shownName, const vorn::AddressList& lines,
              const vorn::ListFindingView& f) {
        if (f.line() == 0) {
            wholeList = true;
        } else if (namedCount == 0 || lastNamed != f.line()) {
            if (namedCount < kShownLines) named.push_back(f.line());
            ++namedCount;
            lastNamed = f.line();
        }
        if (count < kShownFindings) {
            shown += "vorngen: " + vorn::FormatFinding(shownName, lines, f.Whole()) + '\n';
        }
        ++count;
    }

    std::size_t count = 0;       // findings
    std::size_t namedCount = 0;  // lines they name
    std::size_t lastNamed = 0;
    std::vector<std::size_t> named;  // the first kShownLines of those
    bool wholeList = false;
    std::string shown;  // the first kShownFindings, as the report prints them
};

// The summary of the list check's findings.
FindingsSummary SummariseFindings(const std::string& shownName, const vorn::AddressList& lines,
                                  const vorn::EnabledFiles& files, const vorn::ListCut& cut) {
    FindingsSummary summary;
    vorn::VisitListFindings(lines, files, cut, [&](const vorn::ListFindingView& f) {
        summary.Take(shownName, lines, f);
    });
    return summary;
}

// The findings of the list check, on standard error, for a run that writes anyway: how
// many lines it names, which, and the first few findings whole.
void ReportFindings(const std::string& shownName, const FindingsSummary& findings) {
    if (findings.count == 0) return;
    std::string text = "vorngen: " + Shown(shownName) + ": the list check finds ";
    if (findings.namedCount > 0) {
        text += std::to_string(findings.namedCount) +
                (findings.namedCount == 1 ? " line: " : " lines: ");
        for (std::size_t i = 0; i < findings.named.size(); ++i) {
            text += (i ? ", " : "") + std::to_string(findings.named[i]);
        }
        if (findings.namedCount > FindingsSummary::kShownLines) text += ", ...";
        if (findings.wholeList) text += "; and ";
    }
    if (findings.wholeList) text += "something about the whole list";
    text += '\n';
    text += findings.shown;
    if (findings.count > FindingsSummary::kShownFindings) {
        text += "vorngen: " + std::to_string(findings.count - FindingsSummary::kShownFindings) +
                " more; vorngen --check lists every finding\n";
    }
    std::cerr << text;
}

// One run over the list read: the report on standard output, a line a file and the
// closing message (with --quiet only the failures), then the list check's findings on
// standard error.
int RunList(const vorn::AddressList& lines, const std::string& name, const vorn::ListCut& cut,
            const RunFlags& flags, vorn::TRegistry* settings);

// The client files a run writes, as its results say.
vorn::EnabledFiles EnabledBy(const vorn::RunResult& run) {
    vorn::EnabledFiles files;
    for (const vorn::TargetResult& t : run.targets) {
        vorn::At(files, t.target) = {t.state != vorn::TargetResult::State::Disabled, t.fileName};
    }
    return files;
}

// Reads the list and the settings that the findings depend on as a check does, without
// writing anything, not even a first run's settings; false, with the message printed, when
// the settings cannot be read.
bool ReadForCheck(const std::string* listName, std::string& name, vorn::EnabledFiles& files,
                  vorn::TRegistry* opened = nullptr);

int Generate(const std::string* listName, const RunFlags& flags) {
    // One reading of the settings for the whole run: the list's name, the switches the
    // check goes by and the files the run writes are of one version of them.
    vorn::TRegistry registry;
    const bool opened = vorn::OpenSettingsKey(registry, vorn::KeyOpen::Existing);
    if (!opened && !listName) {
        std::cerr << "vorngen: " << vorn::kMsgRegistryUnreadable << '\n';
        ReportStoreFailure();
        return kExitError;
    }
    vorn::TRegistry* const settings = opened ? &registry : nullptr;
    std::string name;
    if (flags.strict) {
        // The check comes first: a list with findings writes nothing.
        vorn::EnabledFiles files;
        if (!ReadForCheck(listName, name, files, settings)) return kExitError;
        vorn::ListCut cut;
        const vorn::AddressList lines = vorn::LoadAddressList(name, &cut);
        const std::string shownName = name == "-" ? "(standard input)" : name;
        const FindingsSummary findings = SummariseFindings(shownName, lines, files, cut);
        if (findings.count > 0) {
            ReportFindings(shownName, findings);
            std::cerr << "vorngen: --strict: no file written\n";
            return kExitListFindings;
        }
        return RunList(lines, name, cut, flags, settings);
    }
    name = listName ? *listName : vorn::ReadFileName(registry, vorn::kListSettings.fileName);
    vorn::ListCut cut;
    vorn::AddressList lines = vorn::LoadAddressList(name, &cut);
    // Without settings that open, the run says so as it always has.
    return RunList(lines, name, cut, flags, settings);
}

int RunList(const vorn::AddressList& lines, const std::string& name, const vorn::ListCut& cut,
            const RunFlags& flags, vorn::TRegistry* settings) {
    StreamMessages out(std::cout, flags.quiet);
    auto report = [&](const vorn::TargetResult& t) {
        std::string line = vorn::ClientFileOf(t.target).name;
        line.resize(6, ' ');
        const std::string carried = std::to_string(t.addresses) +
                                    (t.addresses == 1 ? " address, " : " addresses, ") +
                                    std::to_string(t.bytes) + " bytes)";
        switch (t.state) {
            case vorn::TargetResult::State::Disabled:
                if (flags.quiet) return;
                line += "skipped  (disabled)";
                break;
            case vorn::TargetResult::State::Written:
                if (flags.quiet) return;
                line += "written  " + Shown(t.fileName) + " (" + carried;
                break;
            case vorn::TargetResult::State::Unchanged:
                if (flags.quiet) return;
                line += "unchanged " + Shown(t.fileName) + " (" + carried;
                break;
            case vorn::TargetResult::State::Failed:
                line +=
                    "FAILED   " + Shown(t.fileName) + ": " + Shown(vorn::DescribeFailure(t.error));
                break;
        }
        std::cout << line << '\n';
    };
    vorn::RunOptions options;
    options.ifChanged = flags.ifChanged;
    options.settings = settings;
    vorn::RunResult run = vorn::RunGeneration(lines, out, report, {}, options);
    if (!run.keyOpened) {
        // Said even with --quiet: nothing was written.
        if (flags.quiet) std::cout << run.message.utf8() << '\n' << std::flush;
        ReportStoreFailure();
        return kExitError;
    }
    std::cout << std::flush;
    const std::string shownName = name == "-" ? "(standard input)" : name;
    ReportFindings(shownName, SummariseFindings(shownName, lines, EnabledBy(run), cut));
    return run.Succeeded() ? kExitOk : kExitTargetFailed;
}

// --check: reads the list and the settings as a run would, and writes nothing, not even a
// first run's settings: without settings, the defaults that a first run stores apply.
bool ReadForCheck(const std::string* listName, std::string& name, vorn::EnabledFiles& files,
                  vorn::TRegistry* opened) {
    name = listName ? *listName : std::string();
    // The switches (and names) of the files that the findings depend on, from the store
    // or from the defaults; the other files count as off, and their values are not read.
    auto take = [&](const auto& isOn, const auto& nameOf) {
        for (const vorn::ClientFileFormat& format : vorn::kClientFiles) {
            if (!vorn::CheckDependsOn(format)) continue;
            vorn::EnabledFile& file = vorn::At(files, format.file);
            file.on = isOn(format.settings.enabled);
            if (file.on && vorn::CheckNamesFile(format))
                file.name = nameOf(format.settings.fileName);
        }
    };
    {
        vorn::TRegistry own;
        vorn::TRegistry& registry = opened ? *opened : own;
        if (opened || vorn::OpenSettingsKey(registry, vorn::KeyOpen::Existing)) {
            if (!listName) name = vorn::ReadFileName(registry, vorn::kListSettings.fileName);
            take([&](vorn::Setting s) { return vorn::ReadSwitch(registry, s); },
                 [&](vorn::Setting s) { return vorn::ReadFileName(registry, s); });
        } else {
            // A store that exists but cannot be used is no first run.
            if (!vorn::DefaultStoreAbsent()) {
                std::cerr << "vorngen: " << vorn::kMsgRegistryUnreadable << '\n';
                ReportStoreFailure();
                return false;
            }
            const vorn::SettingsValues defaults = vorn::DefaultSettings();
            if (!listName) name = defaults[vorn::kListSettings.fileName].text;
            take([&](vorn::Setting s) { return defaults[s].on; },
                 [&](vorn::Setting s) { return defaults[s].text; });
        }
    }
    return true;
}

int Check(const std::string* listName) {
    vorn::EnabledFiles files;
    std::string name;
    if (!ReadForCheck(listName, name, files)) return kExitError;
    vorn::ListCut cut;
    const vorn::AddressList lines = vorn::LoadAddressList(name, &cut);
    const vorn::ReportedListName shownName(name == "-" ? "(standard input)" : name);
    // Each finding is printed as it is found.
    bool any = false;
    vorn::VisitListFindings(lines, files, cut, [&](const vorn::ListFindingView& finding) {
        std::cout << vorn::FormatFinding(shownName, lines, finding.Whole()) << '\n';
        any = true;
    });
    std::cout << std::flush;
    return any ? kExitTargetFailed : kExitOk;
}

// --import: the address list that a client file holds, on standard output.
int Import(const std::string& fileName) {
    // Far more than the largest file of the other kinds (65,535 Mac entries), and than the
    // Win32 registry file of a list of up to kImportedLines dotted quads, which is the
    // largest file that vorngen writes and takes back whole.
    constexpr std::size_t kMaxImportSize = 64 * 1024 * 1024;
    constexpr const char* kImportedLines = "800,000";
    vorn::os::InputFile file;
    vorn::IoError error;
    if (fileName == "-") {
        file.OpenStandardInput();
    } else if (!file.Open(fileName, false, error)) {
        PrintError(vorn::CannotOpenError(fileName, error));
        return kExitError;
    }
    auto tooLarge = [&] {
        std::cerr << "vorngen: " << Shown(fileName) << ": more than "
                  << kMaxImportSize / (1024 * 1024) << " MB, more than a client file of "
                  << kImportedLines << " addresses holds: not a client file\n";
        return kExitError;
    };
    // A regular file says its size before it is read; a pipe is read up to the limit.
    if (file.Size() > static_cast<long long>(kMaxImportSize)) return tooLarge();
    std::string bytes;
    switch (vorn::os::ReadToEnd(file, kMaxImportSize, bytes, error)) {
        case vorn::os::ReadEnd::Failed:
            std::cerr << "vorngen: "
                      << Shown(vorn::FormatText(vorn::kMsgCannotOpenFile, vorn::UserText(fileName)))
                      << '\n';
            return kExitError;
        case vorn::os::ReadEnd::TooLarge:
            return tooLarge();
        case vorn::os::ReadEnd::End:
        case vorn::os::ReadEnd::Stopped:
            break;
    }

    vorn::ImportedList imported;
    std::string why;
    if (!vorn::ImportClientFile(bytes, imported, why)) {
        // The reason may quote the file's own text, a key's name.
        std::cerr << "vorngen: " << Shown(fileName) << ": " << Shown(why) << '\n';
        return kExitError;
    }
    // Standard error writes each piece at once: the notes, of which a file with many gaps
    // has hundreds of thousands, go out in blocks.
    std::string notes;
    const std::string shownName = Shown(fileName);
    for (const std::string& note : imported.notes) {
        notes.append("vorngen: ").append(shownName).append(": ").append(Shown(note)) += '\n';
        if (notes.size() >= 64 * 1024) {
            std::cerr.write(notes.data(), static_cast<std::streamsize>(notes.size()));
            notes.clear();
        }
    }
    std::cerr.write(notes.data(), static_cast<std::streamsize>(notes.size()));
    const std::string text = vorn::JoinListLines(imported.addresses);
#ifdef _WIN32
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);  // CR LF as they are
#endif
    // A failed write is reported at the end, by main().
    if (!g_standardOutput.Write(text.data(), text.size())) return kExitError;
    return kExitOk;
}

// The program's work; main() adds the check of standard output.
int Run(int argc, char** argv) {
    std::vector<std::string> assignments;
    std::vector<std::string> lists;
    bool show = false;
    bool check = false;
    RunFlags flags;
    std::vector<std::string> imports;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            PrintHelp();
            return kExitOk;
        } else if (options && arg == "--version") {
            std::cout << "vorngen " << VORN_VERSION << '\n';
            return kExitOk;
        } else if (options && arg == "--show") {
            show = true;
        } else if (options && arg == "--if-changed") {
            flags.ifChanged = true;
        } else if (options && arg == "--quiet") {
            flags.quiet = true;
        } else if (options && arg == "--strict") {
            flags.strict = true;
        } else if (options && arg == "--check") {
            check = true;
        } else if (options && arg.rfind("--check=", 0) == 0) {
            check = true;
            lists.push_back(arg.substr(8));
        } else if (options && arg == "--import") {
            if (i + 1 >= argc) return UsageError("--import needs FILE");
            imports.push_back(argv[++i]);
        } else if (options && arg.rfind("--import=", 0) == 0) {
            imports.push_back(arg.substr(9));
        } else if (options && arg == "--set") {
            if (i + 1 >= argc) return UsageError("--set needs NAME=VALUE");
            assignments.push_back(argv[++i]);
        } else if (options && arg.rfind("--set=", 0) == 0) {
            assignments.push_back(arg.substr(6));
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            lists.push_back(arg);
        }
    }
    if (lists.size() > 1) return UsageError("one address list at most");
    if ((show ? 1 : 0) + (assignments.empty() ? 0 : 1) + (lists.empty() || check ? 0 : 1) +
            (check ? 1 : 0) + (imports.empty() ? 0 : 1) >
        1) {
        return UsageError("--show, --set, --check, --import and LIST go alone");
    }
    if (imports.size() > 1) return UsageError("one FILE to import at most");
    if ((flags.ifChanged || flags.quiet || flags.strict) &&
        (show || check || !assignments.empty() || !imports.empty())) {
        return UsageError("--if-changed, --quiet and --strict go with a run only");
    }

    StreamMessages errors(std::cerr);
    try {
        // Neither writes anything, the first run's settings included.
        if (!imports.empty()) return Import(imports.front());
        if (check) return Check(lists.empty() ? nullptr : &lists.front());
        ReportLockWaits();
        // --set creates a first run's settings with its own values, in one write.
        if (!assignments.empty()) return Set(assignments, errors);
        vorn::EnsureSettingsKey(errors);
        // A first run that could not have the lock ends here: the next write would only
        // wait again.
        if (g_lockGaveUp) return kExitError;
        if (show) return Show();
        return Generate(lists.empty() ? nullptr : &lists.front(), flags);
    } catch (const vorn::Error& e) {
        // Such as a list that cannot be opened, by its name.
        PrintError(e);
        return kExitError;
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (const std::exception& e) {
        std::cerr << "vorngen: " << vorn::EscapeText(e.what(), vorn::EscapeFor::Line) << '\n';
        return kExitError;
    }
}

// Whatever went to standard output must have reached it: a report cut short by a full disk
// or a closed pipe is an error, not a success.
int FinishStandardOutput(int exitCode) {
    std::cout.flush();
    if (!std::cout || !g_standardOutput.Flush()) {
        std::cerr << "vorngen: cannot write to standard output";
        if (g_standardOutput.reason() != 0)
            std::cerr << ": " << std::strerror(g_standardOutput.reason());
        std::cerr << '\n';
        return kExitError;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // A standard output whose reader has gone (a closed pipe) fails its writes as a full disk
    // does, and is reported with exit status 2, instead of ending the program by a signal,
    // between two client files of a run; a client file past the file-size limit fails on
    // its own line, and the files after it are written.
    vorn::os::PrepareProcessSignals(vorn::os::BrokenPipes::FailTheWrite);
    // Standard error as standard output: a console shows both as the characters they hold.
    vorn::os::StandardStreamBuffer standardError(vorn::os::StandardStream::Error);
    std::streambuf* const errors = std::cerr.rdbuf(&standardError);
    std::streambuf* const standard = std::cout.rdbuf(&g_standardOutput);
    int status = kExitError;
    try {
        status = FinishStandardOutput(Run(argc, argv));
    } catch (const std::bad_alloc&) {
        status = OutOfMemory();
    }
    std::cout.rdbuf(standard);  // before g_standardOutput ends
    std::cerr.rdbuf(errors);
    return status;
}
