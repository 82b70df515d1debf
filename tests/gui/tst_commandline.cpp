// The window program's command line: --help and --version answer and end the program
// before any window is made or a setting is touched; arguments it does not take are a usage
// error; a file named on it reaches the main window as the system named it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/commandline.h"

#ifdef Q_OS_UNIX
#include <unistd.h>

#include "tests/support/process.h"
#endif

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// The program on its own, with settings, a home and a runtime folder of its own.
Run RunProgram(const QStringList& arguments, const QString& home, bool noDisplay = false) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);  // private to the user: 0700
#ifdef Q_OS_WIN
    (void)noDisplay;  // a window program on Windows needs no display server
#else
    // Help and version come where no display is reachable: no platform is named here.
    if (noDisplay) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            env.remove(QString::fromLatin1(name));
        }
    }
#endif
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
#ifdef Q_OS_UNIX
    // Ends with the test, however the test ends.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] { vorntest::TieToParent(parent); });
#endif
    process.start(QStringLiteral(VORN_PROGRAM_FILE), arguments);
    Run run;
    if (!process.waitForStarted(60000)) return run;
    process.closeWriteChannel();
    // A program that made its window would wait for the user: it is ended here, and the
    // test fails on its status.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(still running: the window started)");
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Line ends as the platform writes them to a stream: CR LF on Windows.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).remove(QLatin1Char('\r'));
    return run;
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutAWindow_data();
    void answersWithoutAWindow();
    void fileNames_data();
    void fileNames();
};

void TestCommandLine::answersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("outHas");  // lines of standard output, each somewhere
    QTest::addColumn<QString>("err");         // standard error, whole

    const QString version = QStringLiteral("vorn " VORN_VERSION);
    const QStringList help = {QStringLiteral("Usage: "), QStringLiteral("[options] [file]"),
                              QStringLiteral("--help"), QStringLiteral("-v, --version"),
                              QStringLiteral("FileName_Read")};
    const QString hint = QStringLiteral("Try 'vorn --help' for more information.\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << QString();
    QTest::newRow("--help with a file")
        << QStringList{"list.txt", "--help"} << 0 << help << QString();
    // Qt's own options too, which every Qt program takes.
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0
                                << QStringList{"--help", "--platform"} << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringList{version + "\n"}
                               << QString();
    QTest::newRow("-v") << QStringList{"-v"} << 0 << QStringList{version + "\n"} << QString();
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << 2 << QStringList()
        << QStringLiteral("vorn: Unknown option 'frobnicate'.\n") + hint;
    QTest::newRow("unknown option after a file")
        << QStringList{"list.txt", "-x"} << 2 << QStringList()
        << QStringLiteral("vorn: Unknown option 'x'.\n") + hint;
    QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << 2 << QStringList()
                               << QStringLiteral("vorn: one file at most, not 2.\n") + hint;
}

void TestCommandLine::answersWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, outHas);
    QFETCH(QString, err);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    // An answer that ends the program with status 0 needs no display.
    const Run run = RunProgram(arguments, home.path(), status == 0);
    QCOMPARE(run.err, err);
    QCOMPARE(run.status, status);
    for (const QString& part : outHas) {
        QVERIFY2(run.out.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + run.out));
    }
    if (outHas.isEmpty()) QCOMPARE(run.out, QString());
    if (outHas.size() == 1 && outHas.first().endsWith(QLatin1Char('\n'))) {
        QCOMPARE(run.out, outHas.first());  // the version: that one line
    }
#ifndef Q_OS_WIN
    // Nothing of the settings: a first run would have created them.
    QVERIFY2(!QFile::exists(home.path() + QStringLiteral("/config/Mirtland")),
             "the settings were created");
#endif
}

void TestCommandLine::fileNames_data() {
    QTest::addColumn<QByteArrayList>("argv");  // as main() receives them, the program first
    QTest::addColumn<bool>("given");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("none") << QByteArrayList{"vorn"} << false << QByteArray();
    QTest::newRow("a name") << QByteArrayList{"vorn", "lists/iplist.txt"} << true
                            << QByteArray("lists/iplist.txt");
    QTest::newRow("an empty name") << QByteArrayList{"vorn", ""} << true << QByteArray();
    // After "--", a name that starts with "-" is a name; so is "--" itself.
    QTest::newRow("after --") << QByteArrayList{"vorn", "--", "-list.txt"} << true
                              << QByteArray("-list.txt");
    QTest::newRow("-- after --") << QByteArrayList{"vorn", "--", "--"} << true << QByteArray("--");
    QTest::newRow("a lone -") << QByteArrayList{"vorn", "-"} << true << QByteArray("-");
#ifndef Q_OS_WIN
    // A name that is no text in the locale's encoding keeps its bytes.
    QTest::newRow("bytes beyond UTF-8") << QByteArrayList{"vorn", "\x93\x8c\x8b\x9e.txt"} << true
                                        << QByteArray("\x93\x8c\x8b\x9e.txt");
    QTest::newRow("bytes beyond UTF-8 after --")
        << QByteArrayList{"vorn", "--", "\xff.txt"} << true << QByteArray("\xff.txt");
    QTest::newRow("UTF-8") << QByteArrayList{"vorn", "東京ﾘｽﾄ.txt"} << true
                           << QByteArray("東京ﾘｽﾄ.txt");
#endif
}

void TestCommandLine::fileNames() {
    QFETCH(QByteArrayList, argv);
    QFETCH(bool, given);
    QFETCH(QByteArray, name);

    QStringList arguments;
    std::vector<char*> pointers;
    for (QByteArray& arg : argv) {
        arguments << QString::fromLocal8Bit(arg);
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const vorn::gui::CommandLine command =
        vorn::gui::ReadCommandLine(arguments, static_cast<int>(argv.size()), pointers.data());
    QVERIFY(!command.exitStatus);
    QCOMPARE(command.listFile.has_value(), given);
    if (given) QCOMPARE(QByteArray::fromStdString(*command.listFile), name);
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
