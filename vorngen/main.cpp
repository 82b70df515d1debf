// vorngen: writes the broadcast settings files from a script, with the settings of the
// program, and shows or changes those settings on machines without a desktop.

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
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
#include "platform/error.h"
#include "platform/filehive.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitTargetFailed = 1;
constexpr int kExitError = 2;

constexpr const char* kUsage =
    "Usage: vorngen [LIST]\n"
    "       vorngen --check [LIST]\n"
    "       vorngen --import FILE\n"
    "       vorngen --show\n"
    "       vorngen --set NAME=VALUE [--set NAME=VALUE ...]\n"
    "       vorngen --help | --version\n";

constexpr const char* kHelp =
    "Writes the broadcast settings files of the enabled targets (Win32 and Win16\n"
    "registry files, Mac list, Java/X comma list) from an address list, with the\n"
    "settings that Vorn uses, into the current directory for relative names.\n"
    "\n"
    "  LIST            the address list file, '-' for standard input; without it,\n"
    "                  the file that the setting FileName_Read names\n"
    "  --check [LIST]  check the list and write nothing: print each line that is not\n"
    "                  a dotted quad (with the bytes the Mac list would carry when it\n"
    "                  is enabled), repeats an earlier line, is past what the Mac list\n"
    "                  counts, or holds '\"' or '\\' for the Win32 registry file;\n"
    "                  exit 1 when it prints any\n"
    "  --import FILE   print the address list that a client file holds (any of the\n"
    "                  four kinds, or a registry editor's export of the BroadCast\n"
    "                  key), one address a line with CR LF; '-' for standard input\n"
    "  --show          print the ten settings values\n"
    "  --set NAME=VALUE\n"
    "                  store a settings value (switches 0 or 1, names as text);\n"
    "                  may be repeated; no files are written\n"
    "  --help          print this help\n"
    "  --version       print the version\n"
    "\n"
    "Settings: ReadFile, FileName_Read, WriteFile_Win32, FileName_Win32,\n"
    "WriteFile_Win16, FileName_Win16, WriteFile_Mac, FileName_Mac, WriteFile_Etc,\n"
    "FileName_Etc.\n"
    "\n"
    "Exit status: 0 when every enabled target was written, 1 when one failed,\n"
    "2 for bad usage, an unreadable list, or settings that cannot be read or written.\n"
    "--check exits 0 for a clean list, 1 when it found something; --import exits 2\n"
    "for a file that is none of the kinds or is damaged.\n"
    "\n"
    "A crontab line that checks the list first and writes the files only from a clean\n"
    "one (cron mails the findings, or the run's report):\n"
    "  0 2 * * *  cd /srv/ipmsg && vorngen --check iplist.txt && vorngen iplist.txt\n";

class StreamMessages final : public vorn::MessageSink {
public:
    explicit StreamMessages(std::ostream& out) : out_(out) {}
    void ShowMessage(const std::string& text) override { out_ << text << '\n' << std::flush; }

private:
    std::ostream& out_;
};

int UsageError(const std::string& what) {
    std::cerr << "vorngen: " << what << '\n' << kUsage;
    return kExitError;
}

int Show() {
    bool opened = vorn::LoadSettings([](std::size_t i, const vorn::SettingValue& value) {
        const vorn::SettingDef& def = vorn::kSettings[i];
        std::cout << def.name << '='
                  << (def.kind == vorn::SettingKind::Switch ? (value.on ? "1" : "0") : value.text)
                  << '\n';
    });
    if (!opened) {
        std::cerr << "vorngen: " << vorn::kMsgRegistryUnreadable << '\n';
        return kExitError;
    }
    return kExitOk;
}

int Set(const std::vector<std::string>& assignments, vorn::MessageSink& errors) {
    std::vector<std::size_t> indices;
    vorn::SettingsValues values;
    for (const std::string& assignment : assignments) {
        auto eq = assignment.find('=');
        if (eq == std::string::npos) return UsageError("--set needs NAME=VALUE: " + assignment);
        std::string name = assignment.substr(0, eq);
        std::string value = assignment.substr(eq + 1);
        auto index = vorn::SettingIndex(name);
        if (!index) return UsageError("no such setting: " + name);
        if (vorn::kSettings[*index].kind == vorn::SettingKind::Switch) {
            if (value != "0" && value != "1") {
                return UsageError(name + " is a switch: give 0 or 1");
            }
            values[*index].on = value == "1";
        } else {
            values[*index].text = value;
        }
        indices.push_back(*index);
    }
    switch (vorn::SaveSettings(indices, values, errors)) {
        case vorn::SaveResult::Saved:
            return kExitOk;
        case vorn::SaveResult::KeyNotOpened:
            std::cerr << "vorngen: " << vorn::kMsgCannotWriteRegistry << '\n';
            return kExitError;
        case vorn::SaveResult::WriteFailed:
            break;
    }
    return kExitError;
}

int Generate(const std::string* listName) {
    std::string name;
    if (listName) {
        name = *listName;
    } else {
        vorn::TRegistry registry;
        registry.SetRootKey(vorn::RootKeyId::CurrentUser);
        if (!registry.OpenKey(vorn::kSettingsKey, false)) {
            std::cerr << "vorngen: " << vorn::kMsgRegistryUnreadable << '\n';
            return kExitError;
        }
        name = registry.ReadString("FileName_Read");
    }
    vorn::AddressList lines = vorn::LoadAddressList(name);

    StreamMessages out(std::cout);
    auto report = [](const vorn::TargetResult& t) {
        std::string line = vorn::TargetName(t.target);
        line.resize(6, ' ');
        switch (t.state) {
            case vorn::TargetResult::State::Disabled:
                line += "skipped  (disabled)";
                break;
            case vorn::TargetResult::State::Written:
                line += "written  " + t.fileName + " (" + std::to_string(t.bytes) + " bytes)";
                break;
            case vorn::TargetResult::State::Failed:
                line += "FAILED   " + t.fileName + ": " + vorn::DescribeFailure(t.error);
                break;
        }
        std::cout << line << '\n';
    };
    vorn::RunResult run = vorn::RunGeneration(lines, out, report);
    if (!run.keyOpened) return kExitError;
    return run.Succeeded() ? kExitOk : kExitTargetFailed;
}

// --check: reads the list and the settings as a run would, and writes nothing, not even a
// first run's settings: without settings, the defaults that a first run stores apply.
int Check(const std::string* listName) {
    vorn::CheckTargets targets;
    std::string name = listName ? *listName : std::string();
    {
        vorn::TRegistry registry;
        registry.SetRootKey(vorn::RootKeyId::CurrentUser);
        if (registry.OpenKey(vorn::kSettingsKey, false)) {
            if (!listName) name = registry.ReadString("FileName_Read");
            targets.win32 = registry.ReadBool("WriteFile_Win32");
            if (targets.win32) targets.win32Name = registry.ReadString("FileName_Win32");
            targets.mac = registry.ReadBool("WriteFile_Mac");
        } else {
#ifndef _WIN32
            // A store that exists but cannot be used is no first run.
            if (vorn::platform::KindOf(vorn::DefaultStorePath()) !=
                vorn::platform::PathKind::Missing) {
                std::cerr << "vorngen: " << vorn::kMsgRegistryUnreadable << '\n';
                return kExitError;
            }
#endif
            const vorn::SettingsValues defaults = vorn::DefaultSettings();
            auto value = [&](const char* setting) {
                return defaults[*vorn::SettingIndex(setting)];
            };
            if (!listName) name = value("FileName_Read").text;
            targets.win32 = value("WriteFile_Win32").on;
            if (targets.win32) targets.win32Name = value("FileName_Win32").text;
            targets.mac = value("WriteFile_Mac").on;
        }
    }
    const vorn::AddressList lines = vorn::LoadAddressList(name);
    const std::vector<vorn::ListFinding> findings = vorn::CheckAddressList(lines, targets);
    const std::string shownName = name == "-" ? "(standard input)" : name;
    for (const vorn::ListFinding& finding : findings) {
        std::cout << vorn::FormatFinding(shownName, lines, finding) << '\n';
    }
    std::cout << std::flush;
    return findings.empty() ? kExitOk : kExitTargetFailed;
}

// --import: the address list that a client file holds, on standard output.
int Import(const std::string& fileName) {
    // Far more than the largest client file: 65,535 Mac entries, or a registry export of as
    // many keys.
    constexpr std::size_t kMaxImportSize = 64 * 1024 * 1024;
    vorn::platform::InputFile file;
    vorn::IoError error;
    if (fileName == "-") {
        file.OpenStandardInput();
    } else if (!file.Open(fileName, false, error)) {
        std::cerr << "vorngen: " << vorn::FormatMessage(vorn::kMsgCannotOpenFile, fileName) << '\n';
        return kExitError;
    }
    std::string bytes;
    for (;;) {
        const std::size_t have = bytes.size();
        bytes.resize(have + 64 * 1024);
        const long long n = file.Read(bytes.data() + have, bytes.size() - have, error);
        if (n < 0) {
            std::cerr << "vorngen: " << vorn::FormatMessage(vorn::kMsgCannotOpenFile, fileName)
                      << '\n';
            return kExitError;
        }
        bytes.resize(have + static_cast<std::size_t>(n));
        if (n == 0) break;
        if (bytes.size() > kMaxImportSize) {
            std::cerr << "vorngen: " << fileName << ": more than " << kMaxImportSize / (1024 * 1024)
                      << " MB: not a client file\n";
            return kExitError;
        }
    }

    vorn::ImportedList imported;
    std::string why;
    if (!vorn::ImportClientFile(bytes, imported, why)) {
        std::cerr << "vorngen: " << fileName << ": " << why << '\n';
        return kExitError;
    }
    for (const std::string& note : imported.notes) {
        std::cerr << "vorngen: " << fileName << ": " << note << '\n';
    }
    const std::string text = vorn::JoinListLines(imported.addresses);
#ifdef _WIN32
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);  // CR LF as they are
#endif
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::cerr << "vorngen: cannot write to standard output\n";
        return kExitError;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> assignments;
    std::vector<std::string> lists;
    bool show = false;
    bool check = false;
    std::vector<std::string> imports;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            std::cout << kUsage << '\n' << kHelp;
            return kExitOk;
        } else if (options && arg == "--version") {
            std::cout << "vorngen " << VORN_VERSION << '\n';
            return kExitOk;
        } else if (options && arg == "--show") {
            show = true;
        } else if (options && arg == "--check") {
            check = true;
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

    StreamMessages errors(std::cerr);
    try {
        // Neither writes anything, the first run's settings included.
        if (!imports.empty()) return Import(imports.front());
        if (check) return Check(lists.empty() ? nullptr : &lists.front());
        vorn::EnsureSettingsKey(errors);
        if (show) return Show();
        if (!assignments.empty()) return Set(assignments, errors);
        return Generate(lists.empty() ? nullptr : &lists.front());
    } catch (const vorn::Error& e) {
        std::cerr << "vorngen: " << e.what() << '\n';
        return kExitError;
    } catch (const std::exception& e) {
        std::cerr << "vorngen: " << e.what() << '\n';
        return kExitError;
    }
}
