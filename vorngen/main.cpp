// vorngen: writes the broadcast settings files from a script, with the settings of the
// program, and shows or changes those settings on machines without a desktop.

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "generate/addresslist.h"
#include "generate/generation.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "settings/settingsstore.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitTargetFailed = 1;
constexpr int kExitError = 2;

constexpr const char* kUsage =
    "Usage: vorngen [LIST]\n"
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
    "2 for bad usage, an unreadable list, or settings that cannot be read or written.\n";

class StreamMessages final : public vorn::MessageSink {
public:
    explicit StreamMessages(std::ostream& out) : out_(out) {}
    void ShowMessage(const vorn::Message& text) override {
        out_ << text.utf8() << '\n' << std::flush;
    }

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
                line += "FAILED   " + t.fileName + ": " + vorn::DescribeFailure(t.error).utf8();
                break;
        }
        std::cout << line << '\n';
    };
    vorn::RunResult run = vorn::RunGeneration(lines, out, report);
    if (!run.keyOpened) return kExitError;
    return run.Succeeded() ? kExitOk : kExitTargetFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> assignments;
    std::vector<std::string> lists;
    bool show = false;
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
    if ((show ? 1 : 0) + (assignments.empty() ? 0 : 1) + (lists.empty() ? 0 : 1) > 1) {
        return UsageError("--show, --set and LIST go alone");
    }

    StreamMessages errors(std::cerr);
    try {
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
