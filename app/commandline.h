#pragma once

// The window program's command line: its help and version, which end it before any window
// is made, and the address list file to load at start-up.

#include <QStringList>
#include <optional>
#include <string>

namespace vorn::gui {

struct CommandLine {
    // Set when the program is to end at once with this status, a usage error reported.
    std::optional<int> exitStatus;
    // The list file to load at start-up in place of the one the settings name, as the
    // system named it.
    std::optional<std::string> listFile;
};

// The exit status of a command line that the program does not take.
constexpr int kExitUsage = 2;

// Reads `arguments`, as QCoreApplication::arguments() gives them once QApplication has
// taken out the options of its own; `argv` holds the same arguments as main() received them
// (after QApplication's changes), for the bytes of a file's name.
//
// --help, --help-all and --version are answered as Qt's parser answers them, which ends the
// process with status 0: on standard output, or, on Windows when the program has no
// console to write to, in a message box. An unknown option or more than one file is
// reported the same way on standard error, with a hint at --help, as exit status
// kExitUsage.
CommandLine ReadCommandLine(const QStringList& arguments, int argc, char** argv);

// Called before QApplication is made. Where an answer needs no window (--help, --help-all
// or --version among the options), Qt's platform is its off-screen one on systems with
// more than one, so that the answer comes where no display is reachable, as in a login
// over the network. Does nothing on Windows.
void PrepareForAnswer(int argc, char** argv);

}  // namespace vorn::gui
