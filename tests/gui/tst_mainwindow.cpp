// The main window driven as a user would: start-up paths, loading, the save command,
// hints, and the end of the program.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "app/vornMain.h"
#include "generate/addresslist.h"
#include "gui/textcodec.h"
#include "settings/setup.h"
#include "tests/support/qt/guitestsupport.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using vorn::gui::BoxKind;

namespace {

std::string StoreWith(const std::string& readFile, const std::string& fileNameRead) {
    std::string lines = DefaultValueLines();
    auto replace = [&](const std::string& name, const std::string& value) {
        auto at = lines.find("\"" + name + "\"=");
        auto end = lines.find("\r\n", at);
        lines.erase(at, end + 2 - at);
        if (!value.empty()) lines.insert(at, "\"" + name + "\"=" + value + "\r\n");
    };
    replace("ReadFile", readFile);
    replace("FileName_Read", fileNameRead);
    return lines;
}

QStringList Entries(const vorn::AddressList& list) {
    QStringList out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out << QString::fromStdString(std::string(list[i]));
    }
    return out;
}

void EnableTargets(GuiWorld& world, bool win32, bool win16, bool mac, bool etc) {
    std::string lines = DefaultValueLines();
    auto set = [&](const char* name, bool on) {
        std::string key = std::string("\"") + name + "\"=dword:0000000";
        auto at = lines.find(key);
        lines[at + key.size()] = on ? '1' : '0';
    };
    set("WriteFile_Win32", win32);
    set("WriteFile_Win16", win16);
    set("WriteFile_Mac", mac);
    set("WriteFile_Etc", etc);
    world.WriteStore(lines);
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void firstRunWritesDefaultsAndShowsNothing();
    void windowLayout();
    void menuItems();
    void startupPaths_data();
    void startupPaths();
    void listFromCommandLine_data();
    void listFromCommandLine();
    void missingListFromCommandLineReportedAsAtStartup();
    void listFromCommandLineMakesItsFolderCurrent_data();
    void listFromCommandLineMakesItsFolderCurrent();
    void loadingRules_data();
    void loadingRules();
    void loadReplacesTypedText();
    void fileTooLargeForTextAreaIsRefused();
    void hugeFileGivesItsTextBeforeTheFirstNul();
    void firstRunTypeTwoAddressesAndSave();
    void saveWritesAllFourTargets();
    void saveReportsFailedTargetAndKeepsOldFile();
    void saveStopsAtUnreadableSetting();
    void saveWithoutSettingsKey();
    void longLineWrapsButStaysOneEntry();
    void bytesSurviveTheTextArea();
    void openDialogLoadsAndChangesDirectory();
    void openDialogCancelChangesNothing();
    void openDialogFilters();
    void openDialogMissingNameReportsIt();
    void openDialogCompletionLeavesNoListBehind();
    void hintsOfButtons();
    void hintsOfMenuItems();
    void altXEndsAtOnce();
    void accessibleNames();
    void toolBarAndButtonsForAssistiveTechnology();
    void statusLineHintsReachAssistiveTechnology();
    void f6MovesBetweenToolBarAndList_data();
    void f6MovesBetweenToolBarAndList();
    void tabKeepsTheDesignedOrder();
    void menuItemsForAssistiveTechnology();
    void menuItemsRunTheirCommandsForAssistiveTechnology();
};

void TestMainWindow::firstRunWritesDefaultsAndShowsNothing() {
    GuiWorld world;
    world.Start();
    QCOMPARE(QByteArray::fromStdString(world.ReadStore()), Golden("defaults.store.reg"));
    QVERIFY(world.boxes.isEmpty());
    QVERIFY(SDIAppForm->Memo1->toPlainText().isEmpty());
    QVERIFY(SDIAppForm->StatusBar->currentMessage().isEmpty());
}

void TestMainWindow::windowLayout() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QCOMPARE(SDIAppForm->windowTitle(), QStringLiteral("Vorn"));
    QCOMPARE(SDIAppForm->centralWidget()->size(), QSize(206, 229));
    QCOMPARE(SDIAppForm->StatusBar->height(), 20);
    QCOMPARE(SDIAppForm->SpeedPanel->geometry(), QRect(0, 0, 206, 28));
    QCOMPARE(SDIAppForm->OpenBtn->geometry(), QRect(1, 0, 28, 28));
    QCOMPARE(SDIAppForm->SaveBtn->geometry(), QRect(30, 0, 28, 28));
    QCOMPARE(SDIAppForm->Memo1->geometry(), QRect(4, 32, 198, 193));
    QCOMPARE(SDIAppForm->minimumSize(), SDIAppForm->maximumSize());  // not resizable
    QVERIFY(!(SDIAppForm->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(SDIAppForm->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(SDIAppForm->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!SDIAppForm->StatusBar->isEnabled());
    QCOMPARE(SDIAppForm->StatusBar->font().pixelSize(), 12);
    QCOMPARE(SDIAppForm->Memo1->font().pixelSize(), 13);
    // The named faces resolve to an installed Japanese face.
    QFontInfo info(SDIAppForm->StatusBar->font());
    QVERIFY2(info.family().contains(QStringLiteral("IPA")) ||
                 info.family().contains(QStringLiteral("Noto")),
             qPrintable(info.family()));
    // The open dialog is built when it is first needed.
    QVERIFY(SDIAppForm->OpenDialog == nullptr);
}

void TestMainWindow::menuItems() {
    GuiWorld world;
    world.Start();
    QCOMPARE(SDIAppForm->FileMenu->title(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QStringList names, captions, hints;
    for (QAction* action : SDIAppForm->FileMenu->actions()) {
        names << action->objectName();
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        hints << action->statusTip();
    }
    QCOMPARE(names, QStringList({"OpenItem", "SaveItem", "N1", "Option", "N2", "HelpAbout", "N3",
                                 "ExitItem"}));
    QCOMPARE(captions, QStringList({"ｱﾄﾞﾚｽﾌｧｲﾙを開く(&O)...", "設定ﾌｧｲﾙ作成(&S)", "-",
                                    "設定(&R)...", "-", "Vorn について(&A)...", "-", "終了(&X)"}));
    QCOMPARE(hints, QStringList({"IPｱﾄﾞﾚｽﾌｧｲﾙを開きます", "ﾌﾞﾛｰﾄﾞｷｬｽﾄ設定ﾌｧｲﾙを作成します", "",
                                 "各種の設定を行います", "", "バージョン情報等を表示します", "",
                                 "このｱﾌﾟﾘｹｰｼｮﾝを終了します"}));
    QCOMPARE(SDIAppForm->ExitItem->shortcut().toString(), QStringLiteral("Alt+X"));
    QCOMPARE(SDIAppForm->ExitItem->shortcut()[0], QKeyCombination(Qt::ALT | Qt::Key_X));
}

void TestMainWindow::startupPaths_data() {
    QTest::addColumn<QByteArray>("store");  // value lines; empty: no store at all
    QTest::addColumn<QString>("listName");  // a file written in the working folder
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("errors");  // the main window's, then the dialog's

    const QString list = QStringLiteral("iplist.txt");
    const QStringList two = {"192.168.1.255", "10.0.0.255"};
    auto store = [](const std::string& readFile, const std::string& name) {
        return QByteArray::fromStdString(StoreWith(readFile, name));
    };
    QTest::newRow("ReadFile off") << store("dword:00000000", "\"iplist.txt\"") << list
                                  << QStringList() << QStringList();
    QTest::newRow("ReadFile on") << store("dword:00000001", "\"iplist.txt\"") << list << two
                                 << QStringList();
    QTest::newRow("ReadFile 7 counts as on")
        << store("dword:00000007", "\"iplist.txt\"") << list << two << QStringList();
    QTest::newRow("ReadFile on, file missing")
        << store("dword:00000001", "\"missing.txt\"") << list << QStringList()
        << QStringList({"ﾌｧｲﾙ missing.txt は開けません."});
    QTest::newRow("ReadFile missing")
        << store("", "\"iplist.txt\"") << list << QStringList()
        << QStringList({"'ReadFile' の取得に失敗しました.", "'ReadFile' の取得に失敗しました."});
    QTest::newRow("ReadFile a string")
        << store("\"1\"", "\"iplist.txt\"") << list << QStringList()
        << QStringList({"'ReadFile' のﾃﾞｰﾀ型が不正です.", "'ReadFile' のﾃﾞｰﾀ型が不正です."});
    QTest::newRow("FileName_Read missing") << store("dword:00000001", "") << list << QStringList()
                                           << QStringList({"ﾌｧｲﾙ  は開けません."});
    // REG_EXPAND_SZ "%HOME%.txt" is taken literally.
    QTest::newRow("FileName_Read expandable, literal")
        << store("dword:00000001", "hex(2):25,48,4f,4d,45,25,2e,74,78,74,00")
        << QStringLiteral("%HOME%.txt") << two << QStringList();
}

void TestMainWindow::startupPaths() {
    QFETCH(QByteArray, store);
    QFETCH(QString, listName);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, errors);

    GuiWorld world;
    world.WriteStore(store.toStdString());
    WriteBytes(world.workDir() + "/" + listName, "192.168.1.255\r\n10.0.0.255\r\n");
    const std::string before = world.ReadStore();
    world.Start();

    QCOMPARE(Entries(SDIAppForm->AddressList()), entries);
    QStringList shown;
    for (const auto& box : world.boxes) {
        QCOMPARE(box.kind, BoxKind::Error);
        shown << box.text;
    }
    QCOMPARE(shown, errors);
    QCOMPARE(world.ReadStore(), before);  // start-up with a key never writes
    // The settings dialog was created after the error and is usable.
    QVERIFY(Setup1 != nullptr);
}

void TestMainWindow::listFromCommandLine_data() {
    QTest::addColumn<QByteArray>("store");  // value lines; empty: a first run
    QTest::addColumn<QStringList>("entries");

    auto store = [](const std::string& readFile, const std::string& name) {
        return QByteArray::fromStdString(StoreWith(readFile, name));
    };
    const QStringList given = {"172.16.255.255"};
    QTest::newRow("ReadFile off") << store("dword:00000000", "\"iplist.txt\"") << given;
    QTest::newRow("ReadFile on: the given file, not the stored one")
        << store("dword:00000001", "\"iplist.txt\"") << given;
    // The given file stands in for the automatic load alone: ReadFile is not even read.
    QTest::newRow("ReadFile missing") << store("", "\"iplist.txt\"") << given;
    QTest::newRow("first run") << QByteArray() << given;
}

void TestMainWindow::listFromCommandLine() {
    QFETCH(QByteArray, store);
    QFETCH(QStringList, entries);

    GuiWorld world;
    if (!store.isEmpty()) world.WriteStore(store.toStdString());
    WriteBytes(world.workDir() + "/iplist.txt", "192.168.1.255\r\n10.0.0.255\r\n");
    // A name beyond ASCII, in a folder of its own, as a file manager passes it.
    QDir(world.workDir()).mkpath(QStringLiteral("lists"));
    const QString given = QStringLiteral("lists/") + NonAsciiName();
    WriteBytes(world.workDir() + "/" + given, "172.16.255.255\n");
    const std::string before = world.ReadStore();
    world.Start(QFile::encodeName(given).toStdString());

    QCOMPARE(Entries(SDIAppForm->AddressList()), entries);
    // The list's folder is entered, as the open dialog's choice enters it.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(),
             QFileInfo(world.workDir() + "/lists").canonicalFilePath());
    if (store.isEmpty()) {
        // A first run stores its defaults as always, and no more.
        QCOMPARE(QByteArray::fromStdString(world.ReadStore()), Golden("defaults.store.reg"));
        QVERIFY(world.boxes.isEmpty());
    } else {
        QCOMPARE(world.ReadStore(), before);  // no setting changes
    }
    // The dialog shows the stored name, not the given one.
    QCOMPARE(Setup1->InFileName->text(), QStringLiteral("iplist.txt"));
    if (store == StoreWith("", "\"iplist.txt\"").c_str()) {
        // Only the dialog, which reads every value, meets the missing one.
        QCOMPARE(world.boxTexts(), QStringList({"'ReadFile' の取得に失敗しました."}));
    } else if (!store.isEmpty()) {
        QVERIFY(world.boxes.isEmpty());
    }
}

void TestMainWindow::missingListFromCommandLineReportedAsAtStartup() {
    // The automatic load of a missing file, and the same name given on the command line:
    // the same box, before the window is shown, and an empty list.
    QList<vorn::gui::BoxRecord> automatic, given;
    {
        GuiWorld world;
        world.WriteStore(StoreWith("dword:00000001", "\"missing.txt\""));
        world.Start();
        QVERIFY(SDIAppForm->AddressList().size() == 0);
        automatic = world.boxes;
    }
    {
        GuiWorld world;
        world.WriteStore(StoreWith("dword:00000000", "\"iplist.txt\""));
        WriteBytes(world.workDir() + "/iplist.txt", "192.168.1.255\r\n");
        world.Start(std::string("missing.txt"));
        QVERIFY(SDIAppForm->AddressList().size() == 0);
        QVERIFY(!SDIAppForm->isVisible());
        given = world.boxes;
    }
    QCOMPARE(given.size(), 1);
    QCOMPARE(given.first().kind, BoxKind::Error);
    QCOMPARE(given.first().text, QStringLiteral("ﾌｧｲﾙ missing.txt は開けません."));
    QCOMPARE(automatic.size(), 1);
    QCOMPARE(automatic.first().kind, given.first().kind);
    QCOMPARE(automatic.first().text, given.first().text);
}

void TestMainWindow::listFromCommandLineMakesItsFolderCurrent_data() {
    QTest::addColumn<QByteArray>("folder");  // below the working folder; empty: none
    QTest::addColumn<bool>("absolute");      // the name given as a full path
    QTest::addColumn<bool>("present");       // whether the list file exists
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("a folder below") << QByteArray("lists") << false << true << QStringList();
    QTest::newRow("a full path") << QByteArray("lists") << true << true << QStringList();
    QTest::newRow("two folders down, one up")
        << QByteArray("a/b/../c") << false << true << QStringList();
    QTest::newRow("no folder in the name") << QByteArray() << false << true << QStringList();
    // As in the open dialog: the choice enters the folder whether or not the file loads.
    QTest::newRow("a list that does not load")
        << QByteArray("lists") << false << false
        << QStringList({QStringLiteral("ﾌｧｲﾙ lists/iplist.txt は開けません.")});
#ifndef Q_OS_WIN
    // A folder's name that is no text in the locale's encoding is entered by its bytes.
    QTest::newRow("bytes beyond UTF-8")
        << QByteArray("\x93\x8c\x8b\x9e") << false << true << QStringList();
#endif
}

void TestMainWindow::listFromCommandLineMakesItsFolderCurrent() {
    QFETCH(QByteArray, folder);
    QFETCH(bool, absolute);
    QFETCH(bool, present);
    QFETCH(QStringList, boxes);

    GuiWorld world;
    EnableTargets(world, true, false, false, true);
    // The program is started in the working folder; the list lies elsewhere.
    const std::string work = QFile::encodeName(world.workDir()).toStdString();
    const std::string relative =
        folder.isEmpty() ? "iplist.txt" : folder.toStdString() + "/iplist.txt";
    const std::filesystem::path list = std::filesystem::path(work) / relative;
    std::filesystem::create_directories(list.parent_path());
    if (present) {
        std::ofstream file(list, std::ios::binary);
        file << "192.168.1.255\r\n10.0.0.255\r\n";
        file.flush();
        QVERIFY(file.good());
    }
    world.Start(absolute ? list.string() : relative);
    QCOMPARE(world.boxTexts(), boxes);

    QVERIFY(std::filesystem::equivalent(std::filesystem::current_path(), list.parent_path()));
    SDIAppForm->SaveItem->trigger();
    QCOMPARE(world.boxTexts().last(), QStringLiteral("設定ファイルを出力しました"));
    // The relative client files land beside the list, and nothing in the starting folder.
    const QString kind = present ? QStringLiteral("example") : QStringLiteral("empty");
    QCOMPARE(ReadBytes(QStringLiteral("ipmsg32.reg")), Golden(kind + ".win32.reg"));
    QCOMPARE(ReadBytes(QStringLiteral("ip.lst")), Golden(kind + ".etc.lst"));
    if (!folder.isEmpty()) {
        QVERIFY(!QFile::exists(world.workDir() + QStringLiteral("/ipmsg32.reg")));
        QVERIFY(!QFile::exists(world.workDir() + QStringLiteral("/ip.lst")));
    }
}

void TestMainWindow::loadingRules_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    const QStringList two = {"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << two;
    QTest::newRow("LF only") << QByteArray("a\nb\n") << two;
    QTest::newRow("CR only") << QByteArray("a\rb\r") << two;
    QTest::newRow("no final break") << QByteArray("a\r\nb") << two;
    QTest::newRow("one more empty line")
        << QByteArray("a\r\nb\r\n\r\n") << QStringList({"a", "b", ""});
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList({"a", "", "b"});
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd", 10) << two;
    QTest::newRow("empty lines inside") << QByteArray("\n\na\n") << QStringList({"", "", "a"});
    QTest::newRow("CR CR LF is two breaks")
        << QByteArray("a\r\r\nb\r") << QStringList({"a", "", "b"});
}

void TestMainWindow::loadingRules() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    GuiWorld world;
    world.Start();
    WriteBytes(world.workDir() + "/list.txt", bytes);
    SDIAppForm->LoadList("list.txt");
    QCOMPARE(Entries(SDIAppForm->AddressList()), entries);
    // The text area shows the file's breaks as it shows the same text with each break CR LF.
    const QString shown = SDIAppForm->Memo1->document()->toRawText();
    const std::string raw = bytes.toStdString();
    SDIAppForm->Memo1->setPlainText(
        vorn::gui::DecodeBytes(vorn::NormaliseLineBreaks(raw.substr(0, raw.find('\0')))));
    QCOMPARE(SDIAppForm->Memo1->document()->toRawText(), shown);
}

void TestMainWindow::loadReplacesTypedText() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    SDIAppForm->Memo1->setFocus();
    QTest::keyClicks(SDIAppForm->Memo1, QStringLiteral("typed"));
    WriteBytes(world.workDir() + "/list.txt", "1.2.3.4\r\n");
    SDIAppForm->LoadList("list.txt");
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("1.2.3.4\n"));
}

void TestMainWindow::fileTooLargeForTextAreaIsRefused() {
    GuiWorld world;
    // 2 MiB of lone LFs is within the limit as bytes but twice the limit as CR LF text.
    WriteBytes(world.workDir() + "/lf.txt", QByteArray(2 * 1024 * 1024 + 1, '\n'));
    // Exactly the limit is accepted; a byte more is not.
    WriteBytes(world.workDir() + "/fits.txt", QByteArray(4 * 1024 * 1024, 'x'));
    WriteBytes(world.workDir() + "/over.txt", QByteArray(4 * 1024 * 1024 + 1, 'x'));
    world.Start();
    SDIAppForm->Memo1->setPlainText(QStringLiteral("kept"));

    vorn::gui::Guarded([&] { SDIAppForm->LoadList("lf.txt"); });
    QCOMPARE(world.boxTexts(), QStringList({"文字列の大きさが ﾒﾓ の制限を越えました."}));
    QCOMPARE(world.boxes.first().kind, BoxKind::Error);
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("kept"));

    world.boxes.clear();
    vorn::gui::Guarded([&] { SDIAppForm->LoadList("over.txt"); });
    QCOMPARE(world.boxTexts(), QStringList({"文字列の大きさが ﾒﾓ の制限を越えました."}));
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("kept"));

    world.boxes.clear();
    vorn::gui::Guarded([&] { SDIAppForm->LoadList("fits.txt"); });
    QVERIFY(world.boxes.isEmpty());
    QCOMPARE(SDIAppForm->AddressList().size(), std::size_t(1));
}

void TestMainWindow::hugeFileGivesItsTextBeforeTheFirstNul() {
    GuiWorld world;
    world.Start();
    const QString path = world.workDir() + "/huge.txt";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("10.0.0.255\r\n"), qint64(12));
        QVERIFY(file.resize(qint64(2) * 1024 * 1024 * 1024));  // sparse: NUL bytes from here
    }
    // The bytes this process has read so far, as the kernel counts them: the text ends at
    // its first NUL, and nothing past the piece that holds it is read.
    auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly)) return qint64(-1);
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar: ")) return line.mid(7).toLongLong();
        }
        return qint64(-1);
    };
    const qint64 before = bytesRead();
    vorn::gui::Guarded([&] { SDIAppForm->LoadList(path.toStdString()); });
    const qint64 after = bytesRead();
    if (before >= 0 && after >= 0) {
        QVERIFY2(after - before < 2 * 1024 * 1024, "a huge file must not be read past its text");
    }
    QVERIFY(world.boxes.isEmpty());
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("10.0.0.255\n"));
}

void TestMainWindow::firstRunTypeTwoAddressesAndSave() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QTest::mouseClick(SDIAppForm->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClicks(SDIAppForm->Memo1, QStringLiteral("192.168.1.255"));
    QTest::keyClick(SDIAppForm->Memo1, Qt::Key_Return);
    QTest::keyClicks(SDIAppForm->Memo1, QStringLiteral("10.0.0.255"));
    QTest::mouseClick(SDIAppForm->SaveBtn, Qt::LeftButton);

    QCOMPARE(ReadBytes(world.workDir() + "/ipmsg32.reg"), Golden("example.win32.reg"));
    QCOMPARE(world.boxes.size(), 1);
    QCOMPARE(world.boxes.first().kind, BoxKind::Message);
    QCOMPARE(world.boxes.first().text, QStringLiteral("設定ファイルを出力しました"));
    // Only the Win32 target is on at first.
    QVERIFY(!QFile::exists(world.workDir() + "/ipmsg16.reg"));
    QVERIFY(!QFile::exists(world.workDir() + "/ip.bcast"));
    QVERIFY(!QFile::exists(world.workDir() + "/ip.lst"));
}

void TestMainWindow::saveWritesAllFourTargets() {
    GuiWorld world;
    EnableTargets(world, true, true, true, true);
    world.Start();
    SDIAppForm->Memo1->setPlainText(QStringLiteral("192.168.1.255\n10.0.0.255\n"));
    SDIAppForm->SaveItem->trigger();
    QCOMPARE(ReadBytes(world.workDir() + "/ipmsg32.reg"), Golden("example.win32.reg"));
    QCOMPARE(ReadBytes(world.workDir() + "/ipmsg16.reg"), Golden("example.win16.reg"));
    QCOMPARE(ReadBytes(world.workDir() + "/ip.bcast"), Golden("example.mac.bcast"));
    QCOMPARE(ReadBytes(world.workDir() + "/ip.lst"), Golden("example.etc.lst"));
    QCOMPARE(world.boxTexts(), QStringList({"設定ファイルを出力しました"}));
}

void TestMainWindow::saveReportsFailedTargetAndKeepsOldFile() {
    GuiWorld world;
    EnableTargets(world, true, false, false, true);
    const QString old = world.workDir() + "/ipmsg32.reg";
    WriteBytes(old, "old content");
    QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    world.Start();
    SDIAppForm->Memo1->setPlainText(QStringLiteral("192.168.1.255\n10.0.0.255"));
    SDIAppForm->SaveBtn->click();

    QCOMPARE(ReadBytes(old), QByteArray("old content"));
    QCOMPARE(ReadBytes(world.workDir() + "/ip.lst"), Golden("example.etc.lst"));
    QCOMPARE(world.boxes.size(), 1);
    const QString text = world.boxes.first().text;
    QVERIFY2(!text.contains(QStringLiteral("設定ファイルを出力しました")), qPrintable(text));
    QVERIFY(text.startsWith(QStringLiteral("次の設定ファイルを出力できませんでした")));
    QVERIFY(text.contains(QStringLiteral("Win32: ipmsg32.reg")));
    QVERIFY(text.contains(QStringLiteral("読み取り専用")));
    QVERIFY(!text.contains(QStringLiteral("Etc")));
}

void TestMainWindow::saveStopsAtUnreadableSetting() {
    GuiWorld world;
    std::string lines = DefaultValueLines();
    lines.replace(lines.find("\"WriteFile_Win16\"=dword:00000000"), 32,
                  "\"WriteFile_Win16\"=dword:00000001");
    auto at = lines.find("\"WriteFile_Mac\"");
    lines.erase(at, lines.find("\r\n", at) + 2 - at);
    world.WriteStore(lines);
    world.Start();
    world.boxes.clear();  // the settings dialog reported the missing value at start-up
    SDIAppForm->Memo1->setPlainText(QStringLiteral("192.168.1.255\n10.0.0.255"));
    SDIAppForm->SaveBtn->click();
    QCOMPARE(ReadBytes(world.workDir() + "/ipmsg32.reg"), Golden("example.win32.reg"));
    QCOMPARE(ReadBytes(world.workDir() + "/ipmsg16.reg"), Golden("example.win16.reg"));
    QCOMPARE(world.boxes.size(), 1);
    QCOMPARE(world.boxes.first().kind, BoxKind::Error);
    QCOMPARE(world.boxes.first().text, QStringLiteral("'WriteFile_Mac' の取得に失敗しました."));
    QVERIFY(!QFile::exists(world.workDir() + "/ip.bcast"));
}

void TestMainWindow::saveWithoutSettingsKey() {
    GuiWorld world;
    world.Start();
    QVERIFY(QFile::remove(QString::fromStdString(world.storePath())));
    world.boxes.clear();
    SDIAppForm->SaveBtn->click();
    QCOMPARE(world.boxTexts(), QStringList({"レジストリを読み込むことができませんでした"}));
    QCOMPARE(world.boxes.first().kind, BoxKind::Message);
    QVERIFY(!QFile::exists(world.workDir() + "/ipmsg32.reg"));
}

void TestMainWindow::longLineWrapsButStaysOneEntry() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    const QString longLine = QStringLiteral("192.168.1.255 ") + QString(80, QLatin1Char('x'));
    SDIAppForm->Memo1->setPlainText(longLine + QStringLiteral("\n10.0.0.255"));
    QApplication::processEvents();
    QTextBlock first = SDIAppForm->Memo1->document()->firstBlock();
    QVERIFY2(first.layout()->lineCount() > 1, "the long line should be wrapped on screen");
    QCOMPARE(Entries(SDIAppForm->AddressList()), QStringList({longLine, "10.0.0.255"}));
}

void TestMainWindow::bytesSurviveTheTextArea() {
    GuiWorld world;
    EnableTargets(world, true, false, false, true);
    world.Start();
    // Shift-JIS, a stray continuation byte, a cut-off UTF-8 sequence, a no-break space,
    // an encoded surrogate, a line and a paragraph separator, and U+FDD0 and U+FDD1:
    // none of it may change on the way, nor split a line.
    QString fixture = QStringLiteral(VORN_FIXTURE_DIR "/mixed-bytes.txt");
#ifdef Q_OS_WIN
    // On Windows the text area holds characters of the ANSI code page: in a double-byte one
    // the list is in it (Shift-JIS with second bytes 0x5C, half-width katakana, NEC's
    // special characters); a code page of single bytes takes any byte.
    if (GetACP() == 932) fixture = QStringLiteral(VORN_FIXTURE_DIR "/shift-jis.txt");
#endif
    const QByteArray bytes = ReadBytes(fixture);
    QVERIFY(!bytes.isEmpty());
    WriteBytes(world.workDir() + "/list.txt", bytes);
    SDIAppForm->LoadList("list.txt");
    SDIAppForm->SaveBtn->click();

    QList<QByteArray> lines = bytes.split('\n');
    if (lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    QCOMPARE(SDIAppForm->AddressList().size(), std::size_t(lines.size()));
    QByteArray expected = "255.255.255.255";
    for (const QByteArray& line : lines) expected += "," + line;
    expected += "\r\n";
    QCOMPARE(ReadBytes(world.workDir() + "/ip.lst"), expected);
    QVERIFY(ReadBytes(world.workDir() + "/ipmsg32.reg").contains("\"\"=\"" + lines[1] + "\""));
}

void TestMainWindow::openDialogLoadsAndChangesDirectory() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QDir(world.workDir()).mkpath(QStringLiteral("lists"));
    const QString folder = QFileInfo(world.workDir() + "/lists").canonicalFilePath();
    WriteBytes(folder + "/office.TXT", "192.168.1.255\r\n10.0.0.255\r\n");
    SDIAppForm->Memo1->setPlainText(QStringLiteral("typed"));

    QString startDir, dialogName, filter, title;
    QStringList filters;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        dialogName = dialog->objectName();
        startDir = dialog->directory().absolutePath();
        filter = dialog->selectedNameFilter();
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        // Typed into the file name field, as a user may.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog->reject();
            return;
        }
        name->setText(folder + "/office.TXT");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    SDIAppForm->OpenBtn->click();

    QCOMPARE(dialogName, QStringLiteral("OpenDialog"));
    QCOMPARE(filter, QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.TXT)"));
    QCOMPARE(filters, QStringList({QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.TXT)"),
                                   QStringLiteral("すべてのﾌｧｲﾙ (*.*)")}));
    QVERIFY2(!title.isEmpty() && title != QStringLiteral("Open"), qPrintable(title));
    QCOMPARE(startDir, QFileInfo(world.workDir()).absoluteFilePath());
    QCOMPARE(Entries(SDIAppForm->AddressList()), QStringList({"192.168.1.255", "10.0.0.255"}));
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), folder);
    // Relative output names now land in the chosen file's folder.
    SDIAppForm->SaveBtn->click();
    QCOMPARE(ReadBytes(folder + "/ipmsg32.reg"), Golden("example.win32.reg"));
    QVERIFY(world.boxTexts().contains(QStringLiteral("設定ファイルを出力しました")));

    // The next showing starts in that folder with the name chosen last time filled in.
    QString offered;
    WhenModal([&](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        offered = name ? name->text() : QStringLiteral("(no name field)");
        startDir = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
        static_cast<QDialog*>(modal)->reject();
    });
    SDIAppForm->OpenItem->trigger();
    QCOMPARE(offered, QStringLiteral("office.TXT"));
    QCOMPARE(QFileInfo(startDir).canonicalFilePath(), folder);
}

void TestMainWindow::openDialogCancelChangesNothing() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    SDIAppForm->Memo1->setPlainText(QStringLiteral("a\nb"));
    const QString dir = QDir::currentPath();
    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    SDIAppForm->OpenItem->trigger();
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("a\nb"));
    QCOMPARE(QDir::currentPath(), dir);
    QVERIFY(world.boxes.isEmpty());
}

namespace {
// The names that the open dialog lists in its current folder, sorted.
QStringList ListedNames(QFileDialog* dialog) {
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    if (!view) return {QStringLiteral("(no list)")};
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        names << view->model()->index(row, 0, root).data().toString();
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}
}  // namespace

void TestMainWindow::openDialogFilters() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    for (const char* name : {"iplist", "hosts", "a.txt", "B.TXT", "x.lst"}) {
        WriteBytes(world.workDir() + "/" + name, "1.2.3.4\r\n");
    }
    QStringList shownFirst, shownAll, shownAgain;
    QString chosenFilter;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* types = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!dialog || !types) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        const auto closeAtEnd = qScopeGuard([dialog] { dialog->reject(); });  // also on a failure
        // The folder is read in the background: wait until every entry has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(dialog).size(), 2, 10000);
        shownFirst = ListedNames(dialog);
        // The user picks the second entry from the list of file types.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        chosenFilter = dialog->selectedNameFilter();
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(dialog).size(), 5, 10000);
        shownAll = ListedNames(dialog);
        QTest::keyClick(types, Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(dialog).size(), 2, 10000);
        shownAgain = ListedNames(dialog);
    });
    SDIAppForm->OpenBtn->click();
    QCOMPARE(shownFirst, QStringList({"a.txt", "B.TXT"}));
    QCOMPARE(chosenFilter, QStringLiteral("すべてのﾌｧｲﾙ (*.*)"));
    QCOMPARE(shownAll, QStringList({"a.txt", "B.TXT", "hosts", "iplist", "x.lst"}));
    QCOMPARE(shownAgain, shownFirst);
    QVERIFY(world.boxes.isEmpty());
}

void TestMainWindow::openDialogMissingNameReportsIt() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    SDIAppForm->Memo1->setPlainText(QStringLiteral("kept"));
    const QString expectedPath = QDir::currentPath() + QStringLiteral("/missing.txt");
    bool typed = false;
    WhenModal([&](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        // Typed as a user would, then Enter, which presses the dialog's Open button.
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QStringLiteral("missing.txt"));
        typed = true;
        QTest::keyClick(name, Qt::Key_Return);
        if (modal->isVisible()) static_cast<QDialog*>(modal)->reject();  // the test fails below
    });
    SDIAppForm->OpenBtn->click();
    QVERIFY(typed);
    QVERIFY(!SDIAppForm->OpenDialog->isVisible());
    QCOMPARE(world.boxTexts(), QStringList({QStringLiteral("ﾌｧｲﾙ ") + expectedPath +
                                            QStringLiteral(" は開けません.")}));
    QCOMPARE(world.boxes.first().kind, BoxKind::Error);
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("kept"));
}

void TestMainWindow::openDialogCompletionLeavesNoListBehind() {
#ifdef Q_OS_WIN
    QSKIP(
        "Qt's open dialog and its completion list are the Linux program's; Windows has the "
        "system's dialog");
#endif
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowActive(SDIAppForm));
    WriteBytes(world.workDir() + "/office.TXT", "192.168.1.255\r\n");
    WriteBytes(world.workDir() + "/home.TXT", "10.0.0.255\r\n");
    // Alt+F opens the menu, as the last step below expects of it.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(SDIAppForm->FileMenu->isVisible());
    SDIAppForm->FileMenu->hide();
    bool offered = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!dialog || !name || !name->completer()) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        const auto closeOnFailure = qScopeGuard([dialog] {
            if (dialog->isVisible()) dialog->reject();
        });
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(dialog).size(), 2, 10000);
        // A prefix, as typed: the completion list offers the one name it fits.
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QStringLiteral("off"));
        QAbstractItemView* list = name->completer()->popup();
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 10000);
        offered = true;
        // The user takes it with Down and confirms it with Enter, keys that go where the
        // keyboard sends them while the list is up: to the list.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Down);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        if (dialog->isVisible()) QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    });
    SDIAppForm->OpenBtn->click();
    QVERIFY(offered);
    QVERIFY(!SDIAppForm->OpenDialog->isVisible());
    QCOMPARE(Entries(SDIAppForm->AddressList()), QStringList({"192.168.1.255"}));
    QVERIFY(world.boxes.isEmpty());
    // Nothing of the dialog is left on the screen, and the next key reaches the main
    // window, which a window manager makes active again (without one, this does): Alt+F
    // opens its menu.
    if (!QApplication::activeWindow()) {
        SDIAppForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(SDIAppForm));
    }
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(SDIAppForm->FileMenu->isVisible());
    QVERIFY(!SDIAppForm->OpenDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                 ->completer()
                 ->popup()
                 ->isVisible());
    SDIAppForm->FileMenu->hide();
}

void TestMainWindow::hintsOfButtons() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QCOMPARE(SDIAppForm->OpenBtn->toolTip(), QStringLiteral("リストを開く"));
    QCOMPARE(SDIAppForm->SaveBtn->toolTip(), QStringLiteral("設定ﾌｧｲﾙ作成"));
    QVERIFY(SDIAppForm->Memo1->toolTip().isEmpty());
    QVERIFY(SDIAppForm->SpeedPanel->toolTip().isEmpty());

    QTest::mouseMove(SDIAppForm->SaveBtn);
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QStringLiteral("設定ﾌｧｲﾙ作成"));
    QTest::mouseMove(SDIAppForm->OpenBtn);
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QString());
    QTest::mouseMove(SDIAppForm->SaveBtn);
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QStringLiteral("設定ﾌｧｲﾙ作成"));
    QTest::mouseMove(SDIAppForm->Memo1->viewport());
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QString());
}

void TestMainWindow::hintsOfMenuItems() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QMenu* menu = SDIAppForm->FileMenu;
    SDIAppForm->menuBar()->setActiveAction(menu->menuAction());  // opened from the menu bar
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const struct {
        QAction* item;
        const char* hint;
    } rows[] = {
        {SDIAppForm->OpenItem, "IPｱﾄﾞﾚｽﾌｧｲﾙを開きます"},
        {SDIAppForm->SaveItem, "ﾌﾞﾛｰﾄﾞｷｬｽﾄ設定ﾌｧｲﾙを作成します"},
        {SDIAppForm->Option, "各種の設定を行います"},
        {SDIAppForm->HelpAbout, "バージョン情報等を表示します"},
        {SDIAppForm->ExitItem, "このｱﾌﾟﾘｹｰｼｮﾝを終了します"},
    };
    for (const auto& row : rows) {
        menu->setActiveAction(row.item);  // highlighted
        QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QString::fromUtf8(row.hint));
    }
    menu->setActiveAction(SDIAppForm->N3);  // a separator has no hint
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QString());
    menu->setActiveAction(SDIAppForm->ExitItem);
    QTRY_VERIFY(!SDIAppForm->StatusBar->currentMessage().isEmpty());
    menu->hide();
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QString());
}

void TestMainWindow::altXEndsAtOnce() {
    GuiWorld world;
    WriteBytes(world.workDir() + "/iplist.txt", "1.2.3.4\r\n");
    std::string lines = StoreWith("dword:00000001", "\"iplist.txt\"");
    world.WriteStore(lines);
    world.Start();
    const std::string store = world.ReadStore();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowActive(SDIAppForm));
    QTest::mouseClick(SDIAppForm->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClicks(SDIAppForm->Memo1, QStringLiteral("edited"));
    QTest::keyClick(SDIAppForm, Qt::Key_X, Qt::AltModifier);
    QVERIFY(!SDIAppForm->isVisible());
    QVERIFY(world.boxes.isEmpty());  // nothing asked
    QCOMPARE(ReadBytes(world.workDir() + "/iplist.txt"), QByteArray("1.2.3.4\r\n"));
    QCOMPARE(world.ReadStore(), store);
}

void TestMainWindow::accessibleNames() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    const QStringList focusable = FocusableAccessibleNames(SDIAppForm);
    for (const QString& control : focusable) {
        QVERIFY2(!control.endsWith(QStringLiteral(": ")), qPrintable(control));
    }
    QVERIFY2(focusable.contains(QStringLiteral("Memo1: アドレスリスト")),
             qPrintable(focusable.join(QStringLiteral(" / "))));
    // The tool buttons show pictures only: they are read by the words of their tool tips.
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    QCOMPARE(name(SDIAppForm->OpenBtn), QStringLiteral("リストを開く"));
    QCOMPARE(name(SDIAppForm->SaveBtn), QStringLiteral("設定ﾌｧｲﾙ作成"));
}

void TestMainWindow::toolBarAndButtonsForAssistiveTechnology() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(SDIAppForm->SpeedPanel);
    QCOMPARE(panel->role(), QAccessible::ToolBar);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("ツールバー"));
    QVERIFY(panel->state().focusable);  // it holds the focus at start
    QCOMPARE(panel->childCount(), 2);
    // Each button is described by what it does, in the words of the menu item that does the
    // same, not by its name again; the tool tips stay as they are.
    const struct {
        QToolButton* button;
        QAction* item;
    } rows[] = {{SDIAppForm->OpenBtn, SDIAppForm->OpenItem},
                {SDIAppForm->SaveBtn, SDIAppForm->SaveItem}};
    for (const auto& row : rows) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(row.button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->parent()->object(), SDIAppForm->SpeedPanel);
        QCOMPARE(button->text(QAccessible::Name), row.button->toolTip());
        QCOMPARE(button->text(QAccessible::Description), row.item->statusTip());
        QVERIFY(button->text(QAccessible::Description) != button->text(QAccessible::Name));
    }
    QCOMPARE(SDIAppForm->OpenBtn->toolTip(), QStringLiteral("リストを開く"));
    // The tool bar, where the focus starts, and the list tell the key that goes between
    // them.
    QCOMPARE(panel->text(QAccessible::Description),
             QStringLiteral("F6 キーでアドレスリストへ移動します"));
    QCOMPARE(
        QAccessible::queryAccessibleInterface(SDIAppForm->Memo1)->text(QAccessible::Description),
        QStringLiteral("F6 キーでツールバーへ戻ります"));
}

void TestMainWindow::statusLineHintsReachAssistiveTechnology() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    // A screen reader reads a status bar by its text: the hint in the line, whatever it is.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(SDIAppForm->StatusBar);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QAccessibleTextInterface* text = status->textInterface();
    QVERIFY(text != nullptr);
    const auto shown = [text] { return text->text(0, text->characterCount()); };
    QCOMPARE(shown(), QString());

    QTest::mouseMove(SDIAppForm->SaveBtn);
    QTRY_COMPARE(SDIAppForm->StatusBar->currentMessage(), QStringLiteral("設定ﾌｧｲﾙ作成"));
    QCOMPARE(shown(), QStringLiteral("設定ﾌｧｲﾙ作成"));
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("設定ﾌｧｲﾙ作成"));
    QCOMPARE(text->text(2, 4), QStringLiteral("ﾌｧ"));

    // A menu item's hint, then the closed menu's empty line.
    QMenu* menu = SDIAppForm->FileMenu;
    SDIAppForm->menuBar()->setActiveAction(menu->menuAction());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(SDIAppForm->ExitItem);
    QTRY_COMPARE(shown(), QStringLiteral("このｱﾌﾟﾘｹｰｼｮﾝを終了します"));
    menu->hide();
    QTRY_COMPARE(text->characterCount(), 0);
    QVERIFY(status->text(QAccessible::Name).isEmpty());
    // Read only: no cursor or selection to move.
    QCOMPARE(text->selectionCount(), 0);
}

namespace {

// Where the keyboard's focus is, as assistive technology asks for it: the focused
// descendant of the main window's interface.
QObject* AccessibleFocus() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(SDIAppForm);
    QAccessibleInterface* focus = window->focusChild();
    return focus ? focus->object() : nullptr;
}

}  // namespace

void TestMainWindow::f6MovesBetweenToolBarAndList_data() {
    QTest::addColumn<bool>("startInList");   // clicked into the list first
    QTest::addColumn<QList<int>>("keys");    // F6, or Shift+F6 as -F6
    QTest::addColumn<QStringList>("focus");  // after each key

    const int f6 = Qt::Key_F6;
    QTest::newRow("F6 in and out")
        << false << QList<int>{f6, f6, f6} << QStringList{"Memo1", "SpeedPanel", "Memo1"};
    QTest::newRow("Shift+F6 in and out")
        << false << QList<int>{-f6, -f6} << QStringList{"Memo1", "SpeedPanel"};
    QTest::newRow("F6 in, Shift+F6 out")
        << false << QList<int>{f6, -f6} << QStringList{"Memo1", "SpeedPanel"};
    QTest::newRow("clicked into the list, F6 out to the tool bar")
        << true << QList<int>{f6, f6} << QStringList{"SpeedPanel", "Memo1"};
}

void TestMainWindow::f6MovesBetweenToolBarAndList() {
    QFETCH(bool, startInList);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, focus);
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowActive(SDIAppForm));
    // The design's start: the tool bar holds the focus.
    QCOMPARE(QApplication::focusWidget(), SDIAppForm->SpeedPanel);
    QCOMPARE(AccessibleFocus(), SDIAppForm->SpeedPanel);
    if (startInList) {
        QTest::mouseClick(SDIAppForm->Memo1->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), SDIAppForm->Memo1);
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Qt::KeyboardModifiers shift = keys[i] < 0 ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(std::abs(keys[i])), shift);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus[i]);
        QCOMPARE(AccessibleFocus(), QApplication::focusWidget());
        QVERIFY(
            QAccessible::queryAccessibleInterface(QApplication::focusWidget())->state().focused);
        QCOMPARE(SDIAppForm->Memo1->toPlainText(), QString());  // nothing typed
    }
    QVERIFY(world.boxes.isEmpty());
}

void TestMainWindow::tabKeepsTheDesignedOrder() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowActive(SDIAppForm));
    // The list is not in the Tab order and the buttons take no focus: Tab, Shift+Tab and
    // Ctrl+Tab leave the focus where it is, on the tool bar or in the list.
    for (QWidget* start : {static_cast<QWidget*>(SDIAppForm->SpeedPanel),
                           static_cast<QWidget*>(SDIAppForm->Memo1)}) {
        start->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), start);
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Tab, Qt::NoModifier},
            {Qt::Key_Backtab, Qt::ShiftModifier},
            {Qt::Key_Tab, Qt::ControlModifier},
        };
        for (const auto& [key, modifiers] : keys) {
            QTest::keyClick(start, key, modifiers);
            QCOMPARE(QApplication::focusWidget(), start);
        }
    }
    QCOMPARE(SDIAppForm->Memo1->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(SDIAppForm->OpenBtn->focusPolicy(), Qt::NoFocus);
    QCOMPARE(SDIAppForm->SaveBtn->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::menuItemsForAssistiveTechnology() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QMenu* menu = SDIAppForm->FileMenu;
    SDIAppForm->menuBar()->setActiveAction(menu->menuAction());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAccessibleInterface* menuInterface = QAccessible::queryAccessibleInterface(menu);
    QCOMPARE(menuInterface->role(), QAccessible::PopupMenu);
    QCOMPARE(menuInterface->childCount(), 8);

    // Each item read by its caption without the "&", described by its hint, with its
    // shortcut; the key binding as AT-SPI readers take it: "mnemonic;path;accelerator".
    const struct {
        QAction* item;
        const char* name;
        const char* description;
        const char* accelerator;
        QStringList keyBinding;
    } rows[] = {
        {SDIAppForm->OpenItem,
         "ｱﾄﾞﾚｽﾌｧｲﾙを開く(O)...",
         "IPｱﾄﾞﾚｽﾌｧｲﾙを開きます",
         "Alt+O",
         {"O", "", ""}},
        {SDIAppForm->SaveItem,
         "設定ﾌｧｲﾙ作成(S)",
         "ﾌﾞﾛｰﾄﾞｷｬｽﾄ設定ﾌｧｲﾙを作成します",
         "Alt+S",
         {"S", "", ""}},
        {SDIAppForm->N1, "", "", "", {}},
        {SDIAppForm->Option, "設定(R)...", "各種の設定を行います", "Alt+R", {"R", "", ""}},
        {SDIAppForm->N2, "", "", "", {}},
        {SDIAppForm->HelpAbout,
         "Vorn について(A)...",
         "バージョン情報等を表示します",
         "Alt+A",
         {"A", "", ""}},
        {SDIAppForm->N3, "", "", "", {}},
        {SDIAppForm->ExitItem, "終了(X)", "このｱﾌﾟﾘｹｰｼｮﾝを終了します", "Alt+X", {"X", "", "Alt+X"}},
    };
    for (int i = 0; i < menuInterface->childCount(); ++i) {
        const auto& row = rows[i];
        QAccessibleInterface* item = menuInterface->child(i);
        QVERIFY(item);
        QCOMPARE(item->object(), row.item);
        QCOMPARE(item, QAccessible::queryAccessibleInterface(row.item));
        QCOMPARE(item->parent(), menuInterface);
        QCOMPARE(menuInterface->indexOfChild(item), i);
        const QString what = row.item->objectName();
        QCOMPARE(item->role(),
                 row.item->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem);
        QCOMPARE(item->text(QAccessible::Name), QString::fromUtf8(row.name));
        QCOMPARE(item->text(QAccessible::Description), QString::fromUtf8(row.description));
        QCOMPARE(item->text(QAccessible::Accelerator), QString::fromUtf8(row.accelerator));
        QAccessibleActionInterface* actions = item->actionInterface();
        QVERIFY2(actions, qPrintable(what));
        if (row.item->isSeparator()) {
            QVERIFY(actions->actionNames().isEmpty());
            QVERIFY(item->state().disabled);
            continue;
        }
        QCOMPARE(actions->actionNames(), QStringList({QAccessibleActionInterface::pressAction()}));
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                 row.keyBinding);
        QVERIFY(!item->state().disabled);
        QVERIFY(item->childCount() == 0);
        // Where the menu shows it, on the screen.
        QRect shown = menu->actionGeometry(row.item);
        shown.moveTopLeft(menu->mapToGlobal(shown.topLeft()));
        QCOMPARE(item->rect(), shown);
        // Highlighted, it is the focused item.
        QVERIFY2(!item->state().focused, qPrintable(what));
        menu->setActiveAction(row.item);
        QVERIFY2(item->state().focused, qPrintable(what));
    }

    // The menu bar's item opens the menu, its one child, with Alt and its letter.
    QAccessibleInterface* barItem = QAccessible::queryAccessibleInterface(menu->menuAction());
    QCOMPARE(barItem->role(), QAccessible::MenuItem);
    QCOMPARE(barItem->text(QAccessible::Name), QStringLiteral("ﾌｧｲﾙ(F)"));
    QCOMPARE(barItem->text(QAccessible::Description), QString());  // the menu has no hint
    QCOMPARE(barItem->parent()->object(), SDIAppForm->menuBar());
    QCOMPARE(barItem->childCount(), 1);
    QCOMPARE(barItem->child(0), menuInterface);
    QCOMPARE(barItem->indexOfChild(menuInterface), 0);
    QCOMPARE(barItem->actionInterface()->actionNames(),
             QStringList({QAccessibleActionInterface::showMenuAction()}));
    QCOMPARE(barItem->actionInterface()->keyBindingsForAction(
                 QAccessibleActionInterface::showMenuAction()),
             QStringList({"Alt+F", "", ""}));
    menu->hide();
}

void TestMainWindow::menuItemsRunTheirCommandsForAssistiveTechnology() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    QMenu* menu = SDIAppForm->FileMenu;
    // The menu bar's item opens and closes the menu.
    QAccessibleInterface* barItem = QAccessible::queryAccessibleInterface(menu->menuAction());
    barItem->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    barItem->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(!menu->isVisible());
    // Pressing an item runs its command: 設定ﾌｧｲﾙ作成 runs a generation, which says so.
    QAccessibleInterface* save = QAccessible::queryAccessibleInterface(SDIAppForm->SaveItem);
    save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(world.boxTexts(), QStringList({"設定ファイルを出力しました"}));
    // A disabled item does nothing.
    SDIAppForm->SaveItem->setEnabled(false);
    QVERIFY(save->state().disabled);
    save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(world.boxTexts().size(), 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
