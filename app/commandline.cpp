#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "gui/messagebox.h"

#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace vorn::gui {
namespace {

// Whether standard error leads anywhere: on Windows a window program started without a
// console or redirection has none (the C library then gives its stream no handle).
bool HasStandardError() {
#ifdef Q_OS_WIN
    const intptr_t handle = _get_osfhandle(_fileno(stderr));
    return handle != -1 && handle != -2;
#else
    return true;
#endif
}

int UsageError(const QString& what) {
    const QString name = QCoreApplication::applicationName();
    const QString text = name + QStringLiteral(": ") + what + QStringLiteral("\nTry '") + name +
                         QStringLiteral(" --help' for more information.\n");
    if (HasStandardError()) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    } else {
        ShowError(text.trimmed());
    }
    return kExitUsage;
}

// The bytes of the file's name as the system gave them: on Windows in the ANSI code page, as
// the program's names are; elsewhere the argument's own bytes, which need not be text in
// the locale's encoding (the one argument that reads as `name`, the last one if several
// do: options come first, and after "--" every argument is a file).
std::string NameBytes(const QString& name, int argc, char** argv) {
#ifndef Q_OS_WIN
    for (int i = argc - 1; i >= 1; --i) {
        if (QString::fromLocal8Bit(argv[i]) == name) return argv[i];
    }
#else
    (void)argc;
    (void)argv;
#endif
    return QFile::encodeName(name).toStdString();
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments, int argc, char** argv) {
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Keeps the broadcast address list of IP Messenger and writes the settings file of\n"
        "each edition from it. See vorn(1) and, for scripts, vorngen(1)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("The address list to load at start-up instead of the file that the "
                       "settings name (FileName_Read); no setting is changed."),
        QStringLiteral("[file]"));

    CommandLine command;
    if (!parser.parse(arguments)) {
        command.exitStatus = UsageError(parser.errorText());
        return command;
    }
    // Answers --help, --help-all and --version and ends the process; parsed once already,
    // the arguments hold no error for it to report.
    parser.process(arguments);

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        command.exitStatus =
            UsageError(QStringLiteral("one file at most, not %1.").arg(files.size()));
        return command;
    }
    if (!files.isEmpty()) command.listFile = NameBytes(files.first(), argc, argv);
    return command;
}

void PrepareForAnswer(int argc, char** argv) {
#ifdef Q_OS_WIN
    (void)argc;
    (void)argv;
#else
    static const char* const kAnswers[] = {"-h", "--help", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return;  // files from here on
        for (const char* answer : kAnswers) {
            if (argument == answer) {
                qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
                return;
            }
        }
    }
#endif
}

}  // namespace vorn::gui
