// The windows on Windows: the settings in the registry itself, names in the ANSI code
// page, the system's open dialog, the system's faces. Run in a throw-away Wine prefix,
// whose settings key it may delete.

#include <windows.h>
// windows.h first: the dialog headers need its definitions.
#include <commdlg.h>
#include <dlgs.h>
#include <shellapi.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/application.h"
#include "app/opendialog.h"
#include "app/vornMain.h"
#include "gui/messagebox.h"
#include "gui/textcodec.h"
#include "settings/settingsstore.h"
#include "settings/setup.h"
#include "tests/support/qt/guitestsupport.h"

namespace {

// Runs the forms inside the test process and checks what they leave outside it: registry values,
// written files, the current directory, and the resources of the two built programs. A test that
// needs the forms makes a RegistryWorld, may install the box recorder, and calls Start before it
// touches SDIAppForm or Setup1. Opening a file blocks until the system's dialog closes, so
// WhenSystemDialog arms a timer first; its callback answers the dialog and reports through
// g_answer. The version and manifest tests open no form and share the rows of ProgramRows.
constexpr const char* kKey = "Software\\Mirtland\\Vorn";

// The ANSI code page's bytes of a text (what the program holds as a file name).
std::string Ansi(const QString& text) {
    // The first call, with no output buffer, returns the byte count, and the second fills a string
    // of just that size. The length is passed explicitly, so the result holds no terminating zero;
    // callers that compare with a REG_SZ add it. An empty text gives an empty string.
    const std::wstring wide = text.toStdWString();
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

struct StoredValue {
    DWORD type = REG_NONE;
    // The raw bytes, so the terminating zero of a REG_SZ counts as part of the data.
    std::string data;
    bool found = false;
};

// Reads one value under kKey. A missing key or a missing value both come back with found false, so
// check that before trusting type or data.
StoredValue Stored(const char* name) {
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    // Asked without a buffer, the call still gives the type and the size needed. The ANSI entry
    // point returns strings in the ANSI code page, which is why callers compare with Ansi().
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        RegQueryValueExA(key, name, nullptr, &value.type,
                         reinterpret_cast<BYTE*>(value.data.data()), &size);
        // The second call sets size to the bytes it really delivered, so the string is cut to
        // that.
        value.data.resize(size);
        value.found = true;
    }
    RegCloseKey(key);
    return value;
}

std::string Dword(DWORD number) {
    // The number's bytes as they lie in memory, low byte first on Windows: 1 becomes 01 00 00 00,
    // the form in which Stored returns a REG_DWORD.
    return std::string(reinterpret_cast<const char*>(&number), sizeof number);
}

void DeleteSettingsKey() {
    // Removes the parent of kKey with everything below it, not just the Vorn key. The result is
    // ignored, because on a first run there may be nothing to delete.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Mirtland");
}

// A working folder as the current directory, the settings key gone, and the three windows
// over the current user's registry itself.
class RegistryWorld {
public:
    // The old directory is noted before the change so the destructor can return to it. The key
    // goes before Start can build the forms, so they meet a registry without settings.
    RegistryWorld() {
        vorn::gui::InitialiseApplication();
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        DeleteSettingsKey();
    }
    ~RegistryWorld() {
        // The forms go first, while their folder is still current; deleting the key last also
        // removes anything written up to then. The recorder is cleared because its lambda holds
        // this object's address. The current directory must be left before dir_ is destroyed after
        // this body, since Windows does not remove a folder that is a process's current directory.
        forms_.reset();
        vorn::gui::SetBoxRecorder({});
        QDir::setCurrent(previous_);
        DeleteSettingsKey();
    }
    // Kept apart from the constructor so that a test can call RecordBoxes first and also catch
    // boxes shown while the forms are being built.
    void Start() { forms_ = std::make_unique<vorn::gui::Forms>(); }
    void RecordBoxes() {
        vorn::gui::SetBoxRecorder([this](const vorn::gui::BoxRecord& box) { boxes.append(box); });
    }
    QString path() const { return dir_.path(); }

    // Boxes in the order shown, filled only after RecordBoxes. A test that counts the boxes of a
    // second action clears the list in between.
    QList<vorn::gui::BoxRecord> boxes;

private:
    QTemporaryDir dir_;
    QString previous_;
    std::unique_ptr<vorn::gui::Forms> forms_;
};

// The system's open dialog, as a test sees and answers it.
struct SystemDialogState {
    QStringList filters;  // the entries of its type list
    // Counts from zero, as the combo box does; -1 means that the dialog has not been answered or
    // that nothing was selected.
    int filterIndex = -1;
    QString folder;  // the folder it shows
    QString name;    // the name field's text
};

// Text of a window as a QString.
QString WindowText(HWND window) {
    wchar_t text[MAX_PATH * 2] = {};
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return QString::fromWCharArray(text);
}

// The open dialog's own window, once the thread shows one.
HWND FindSystemDialog() {
    HWND found = nullptr;
    // Only windows of the calling thread are visited. That suffices because the timer callback
    // runs on the thread whose message loop the dialog is running.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // #32770 is the window class of every standard dialog, so the first visible one is
            // taken, whichever it is. The visibility test passes over a dialog that exists but is
            // not yet on screen.
            if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The next time the system's open dialog is shown, records what it shows and then types
// `typed` into its name field and presses OK, or presses Cancel when `typed` is empty. A
// thread timer answers it: the dialog's own message loop runs it.
struct PendingAnswer {
    QString typed;
    // Borrowed from the test, so the object must live until the timer has answered.
    SystemDialogState* seen = nullptr;
    int polls = 0;
};
// A timer callback has no parameter for user data, so the pending answer is global, and only one
// can be pending at a time.
PendingAnswer g_answer;

void CALLBACK AnswerSystemDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = FindSystemDialog();
    // The count rises only on ticks that find the dialog, because || stops at the first true
    // operand. Ticks one and two return and the third goes on, so at 50 ms a tick the dialog has
    // been visible for roughly 100 ms and has had time to fill its controls.
    if (!dialog || ++g_answer.polls < 3) return;
    // Stopped before any message is sent, so that a later tick cannot answer a second time.
    KillTimer(nullptr, timer);
    SystemDialogState& seen = *g_answer.seen;
    HWND types = GetDlgItem(dialog, cmb1);
    const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t item[256] = {};
        // This message carries no buffer size, so an entry must fit in 255 characters plus its
        // terminator.
        SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        seen.filters << QString::fromWCharArray(item);
    }
    seen.filterIndex = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
    wchar_t folder[MAX_PATH * 2] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, std::size(folder), reinterpret_cast<LPARAM>(folder));
    seen.folder = QString::fromWCharArray(folder);
    // The name field is normally a combo box, cmb13; a dialog that has none uses the plain edit
    // control edt1 instead.
    HWND name = GetDlgItem(dialog, cmb13);
    if (!name) name = GetDlgItem(dialog, edt1);
    seen.name = WindowText(name);
    if (g_answer.typed.isEmpty()) {
        // Posted, not sent: the callback returns first, and the dialog then handles the click in
        // its own loop instead of closing underneath this function.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return;
    }
    // wchar_t has 16 bits on Windows, so the UTF-16 units of the QString can be passed as they
    // are.
    SetWindowTextW(name, reinterpret_cast<const wchar_t*>(g_answer.typed.utf16()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// Call this before the action that opens the dialog, since that action returns only after the
// dialog has closed. Each call starts the poll count at zero again.
void WhenSystemDialog(const QString& typed, SystemDialogState& seen) {
    g_answer = PendingAnswer{typed, &seen, 0};
    // Without a window the system picks the timer's id and passes it to the callback, which uses
    // it to stop the timer, so the return value is not needed here.
    SetTimer(nullptr, 0, 50, AnswerSystemDialog);
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot named with _data supplies the
// rows for the slot of the same name without it. A failed check returns from the slot at once, so
// cleanup belongs in destructors such as RegistryWorld's.
class TestWindows : public QObject {
    Q_OBJECT

private slots:
    void firstRunWritesTheTenValuesWithTheirTypes();
    void typedListIsWrittenAndSettingsDialogStoresTypes();
    void systemFacesAreUsedAsNamed();
    void systemOpenDialogLoadsAndChangesDirectory();
    void programsCarryTheirVersion_data();
    void programsCarryTheirVersion();
    void programsCarryTheirManifest_data();
    void programsCarryTheirManifest();
};

void TestWindows::firstRunWritesTheTenValuesWithTheirTypes() {
    RegistryWorld world;
    world.RecordBoxes();
    world.Start();
    QVERIFY(world.boxes.isEmpty());
    // The values and types of the store's table of defaults.
    struct Expected {
        const char* name;
        DWORD type;
        std::string data;
    };
    std::vector<Expected> expected;
    // The expectation is built from the program's own table, so a setting added there is checked
    // here without a change to this test.
    for (const vorn::SettingDef& def : vorn::kSettings) {
        if (def.kind == vorn::SettingKind::Switch) {
            expected.push_back({def.name, REG_DWORD, Dword(def.defaultOn ? 1 : 0)});
        } else {
            // The stored string includes its terminating zero, so a default name of 5 characters
            // is expected as 6 bytes.
            expected.push_back({def.name, REG_SZ, std::string(def.defaultName) + '\0'});
        }
    }
    for (const auto& e : expected) {
        const StoredValue value = Stored(e.name);
        QVERIFY2(value.found, e.name);
        QCOMPARE(value.type, e.type);
        QCOMPARE(QByteArray::fromStdString(value.data), QByteArray::fromStdString(e.data));
    }
}

void TestWindows::typedListIsWrittenAndSettingsDialogStoresTypes() {
    RegistryWorld world;
    world.RecordBoxes();
    world.Start();
    SDIAppForm->Memo1->setFocus();
    QTest::keyClicks(SDIAppForm->Memo1, QStringLiteral("192.168.1.255"));
    QTest::keyClick(SDIAppForm->Memo1, Qt::Key_Return);
    QTest::keyClicks(SDIAppForm->Memo1, QStringLiteral("10.0.0.255"));
    QTest::keyClick(SDIAppForm->Memo1, Qt::Key_Return);
    // The file name is relative, so the output lands in the world's folder, which the constructor
    // made the current directory.
    SDIAppForm->SaveItem->trigger();
    QCOMPARE(ReadBytes(world.path() + QStringLiteral("/ipmsg32.reg")),
             Golden(QStringLiteral("example.win32.reg")));
    QCOMPARE(world.boxes.size(), 1);
    QCOMPARE(world.boxes[0].text, QStringLiteral("設定ファイルを出力しました"));

    // The dialog stores a name beyond ASCII in the ANSI code page, as the file system's ANSI
    // entry points take it; the next run writes the file of that name.
    const QString name = QStringLiteral("etc-") + NonAsciiName();
    Setup1->CheckBoxOutEtc->setChecked(true);
    Setup1->OutFileEtc->setText(name);
    Setup1->Button1->click();
    const StoredValue etc = Stored("FileName_Etc");
    QCOMPARE(etc.type, static_cast<DWORD>(REG_SZ));
    QCOMPARE(QByteArray::fromStdString(etc.data), QByteArray::fromStdString(Ansi(name) + '\0'));
    const StoredValue writeEtc = Stored("WriteFile_Etc");
    QCOMPARE(writeEtc.type, static_cast<DWORD>(REG_DWORD));
    QCOMPARE(QByteArray::fromStdString(writeEtc.data), QByteArray::fromStdString(Dword(1)));

    // Emptied so that the count of one below belongs to the second save alone.
    world.boxes.clear();
    SDIAppForm->SaveItem->trigger();
    QCOMPARE(world.boxes.size(), 1);
    QCOMPARE(world.boxes[0].text, QStringLiteral("設定ファイルを出力しました"));
    QCOMPARE(ReadBytes(world.path() + QLatin1Char('/') + name),
             Golden(QStringLiteral("example.etc.lst")));
}

void TestWindows::systemFacesAreUsedAsNamed() {
    // Windows has the forms' faces itself: no substitutes are put in their place.
    vorn::gui::InitialiseApplication();
    QVERIFY(QFont::substitutes(QStringLiteral("ＭＳ Ｐゴシック")).isEmpty());
    QVERIFY(QFont::substitutes(QStringLiteral("System")).isEmpty());
    RegistryWorld world;
    world.Start();
    // family() gives the family that the font asks for, not the one the system matched to it, so
    // this checks the name the form sets.
    QCOMPARE(SDIAppForm->StatusBar->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
}

void TestWindows::systemOpenDialogLoadsAndChangesDirectory() {
    // Under Wine the system's dialogs are X windows.
    const bool underWine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (underWine && qEnvironmentVariableIsEmpty("DISPLAY")) {
        QSKIP(
            "Wine shows the system's open dialog only on an X display (VORN_WINE_DISPLAY, "
            "as scripts/test-windows.sh gives it)");
    }
    RegistryWorld world;
    world.RecordBoxes();
    world.Start();
    // The timer recognises only a window of the standard dialog class; a dialog drawn by Qt would
    // never be answered and the click would not return.
    vorn::gui::SetUseSystemOpenDialog(true);
    const QString folder = world.path() + QStringLiteral("/dir-") + NonAsciiName();
    QVERIFY(QDir().mkpath(folder));
    WriteBytes(folder + QStringLiteral("/list.txt"), "192.168.1.255\n10.0.0.255\n");
    // Text that the load must replace, so a load that did nothing would show in the comparison
    // below.
    SDIAppForm->Memo1->setPlainText(QStringLiteral("typed"));

    // The first time: the two entries, the first selected, the current folder, no name.
    SystemDialogState first;
    WhenSystemDialog(QDir::toNativeSeparators(folder + QStringLiteral("/list.txt")), first);
    // Returns only after the timer has pressed OK, so `first` is complete on the next line.
    SDIAppForm->OpenItemClick();
    QCOMPARE(first.filters, QStringList({QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.TXT)"),
                                         QStringLiteral("すべてのﾌｧｲﾙ (*.*)")}));
    QCOMPARE(first.filterIndex, 0);
    // Separators and case are evened out before comparing, because Windows may report the same
    // folder in another spelling.
    QCOMPARE(QDir::fromNativeSeparators(first.folder).toLower(), world.path().toLower());
    QVERIFY2(first.name.isEmpty(), qPrintable(first.name));
    QVERIFY(world.boxes.isEmpty());
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("192.168.1.255\n10.0.0.255\n"));
    // The chosen file's folder is the current directory: relative output names land there.
    QCOMPARE(QDir::currentPath().toLower(), folder.toLower());
    SDIAppForm->SaveItem->trigger();
    QCOMPARE(ReadBytes(folder + QStringLiteral("/ipmsg32.reg")),
             Golden(QStringLiteral("example.win32.reg")));

    // The next time it starts there with the name filled in; Cancel changes nothing.
    SystemDialogState second;
    // An empty text makes the timer press Cancel.
    WhenSystemDialog(QString(), second);
    SDIAppForm->Memo1->setPlainText(QStringLiteral("typed"));
    SDIAppForm->OpenItemClick();
    QCOMPARE(second.name, QStringLiteral("list.txt"));
    QCOMPARE(QDir::fromNativeSeparators(second.folder).toLower(), folder.toLower());
    QCOMPARE(SDIAppForm->Memo1->toPlainText(), QStringLiteral("typed"));
    QCOMPARE(QDir::currentPath().toLower(), folder.toLower());
}

// The two programs as built, each with what Explorer shows of it.
void ProgramRows() {
    // Both _data slots call this, so the two tests cover the same programs. A test fetches only
    // the columns it needs; the manifest test leaves out description and hasIcon.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("vorn") << QStringLiteral(VORN_PROGRAM_FILE) << QStringLiteral("vorn")
                          << QStringLiteral("Vorn - IP Messenger サポートソフト") << true;
    QTest::newRow("vorngen") << QStringLiteral(VORN_VORNGEN_FILE) << QStringLiteral("vorngen")
                             << QStringLiteral(
                                    "vorngen - IP Messenger の設定ファイルをコマンドラインで作成")
                             << false;
}

void TestWindows::programsCarryTheirVersion_data() {
    ProgramRows();
}

void TestWindows::programsCarryTheirVersion() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(bool, hasIcon);
    const std::wstring file = program.toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    QVERIFY2(size > 0, qPrintable(program));
    std::vector<char> info(size);
    QVERIFY(GetFileVersionInfoW(file.c_str(), 0, size, info.data()));

    // VerQueryValueW returns pointers into info and copies nothing, so info must outlive fixed and
    // the strings read below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    QVERIFY(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Only the first two parts are compared with the numeric fields, major in the high word and
    // minor in the low: a version starting 2.5 needs 2 and 5. VORN_VERSION must therefore have at
    // least two numeric parts.
    const QStringList version = QStringLiteral(VORN_VERSION).split(QLatin1Char('.'));
    QCOMPARE(HIWORD(fixed->dwFileVersionMS), version[0].toUInt());
    QCOMPARE(LOWORD(fixed->dwFileVersionMS), version[1].toUInt());
    QCOMPARE(HIWORD(fixed->dwProductVersionMS), version[0].toUInt());
    QCOMPARE(LOWORD(fixed->dwProductVersionMS), version[1].toUInt());
    QCOMPARE(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const auto text = [&](const wchar_t* key) {
        // The string table is looked up under this one language and code page. A table under
        // another, or a missing key, gives an empty string, which fails the comparison with any
        // text that is not empty.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + key;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
            return QString();
        }
        return QString::fromWCharArray(value);
    };
    QCOMPARE(text(L"ProductName"), QStringLiteral("Vorn"));
    QCOMPARE(text(L"ProductVersion"), QStringLiteral(VORN_VERSION));
    QCOMPARE(text(L"FileVersion"), QStringLiteral(VORN_VERSION));
    QCOMPARE(text(L"FileDescription"), description);
    QCOMPARE(text(L"InternalName"), name);
    QCOMPARE(text(L"OriginalFilename"), name + QStringLiteral(".exe"));

    if (!hasIcon) return;
    // The icon Explorer shows, at its large and small size.
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;
    // Index -1 with no output arrays asks only for the number of icons in the file, which must be
    // one.
    QCOMPARE(ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0), 1u);
    // The result counts the handles extracted, one large and one small, hence 2 for a single icon.
    QCOMPARE(ExtractIconExW(file.c_str(), 0, &largeIcon, &smallIcon, 1), 2u);
    ICONINFO iconInfo{};
    // GetIconInfo makes new bitmaps for its caller, so the colour and mask bitmaps are deleted
    // below in addition to the two icons.
    QVERIFY(GetIconInfo(largeIcon, &iconInfo));
    BITMAP bitmap{};
    GetObjectW(iconInfo.hbmColor, sizeof bitmap, &bitmap);
    QCOMPARE(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
    DeleteObject(iconInfo.hbmColor);
    DeleteObject(iconInfo.hbmMask);
    DestroyIcon(largeIcon);
    DestroyIcon(smallIcon);
}

void TestWindows::programsCarryTheirManifest_data() {
    ProgramRows();
}

// The manifest that the loader reads (RT_MANIFEST, id 1): the systems it is written for, the
// common controls of version 6, per-monitor DPI awareness, and the ANSI code page left as
// the system has it.
void TestWindows::programsCarryTheirManifest() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    const std::wstring file = program.toStdWString();
    // Mapped as data, the program's code does not run and its imports are not loaded, but its
    // resources can be read.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY2(module != nullptr, qPrintable(program));
    // Frees the module on every way out, including the early return of a failed check. HMODULE is
    // itself a pointer, so the pointer is taken off the type that unique_ptr manages.
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> unload(
        module, &FreeLibrary);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    QVERIFY2(resource != nullptr, "no manifest of id 1");
    HGLOBAL loaded = LoadResource(module, resource);
    QVERIFY(loaded != nullptr);
    // Copies the bytes, with the length taken from the resource because the text has no terminator
    // to rely on.
    const QByteArray manifest(static_cast<const char*>(LockResource(loaded)),
                              static_cast<qsizetype>(SizeofResource(module, resource)));

    QStringList supportedOs;
    QStringList dependencies;
    QString dpiAware;
    QString dpiAwareness;
    QString executionLevel;
    QString identity;
    bool codePageSet = false;
    QXmlStreamReader xml(manifest);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // A missing attribute gives an empty string, so an identity without a publicKeyToken
        // simply ends in a blank.
        const auto attribute = [&](const char* key) {
            return xml.attributes().value(QLatin1String(key)).toString();
        };
        // The local name, without any namespace prefix, so the prefixes chosen in the manifest do
        // not matter. It is a view into the reader and must not be used once readElementText has
        // moved the reader on.
        const QStringView element = xml.name();
        if (element == u"supportedOS") {
            supportedOs << attribute("Id").toLower();
        } else if (element == u"assemblyIdentity") {
            const QString entry = attribute("name") + QLatin1Char(' ') + attribute("version") +
                                  QLatin1Char(' ') + attribute("publicKeyToken");
            // The first assemblyIdentity in document order is taken as the program's own and each
            // later one as a dependency, so the manifest has to name the program before its
            // dependencies.
            if (identity.isEmpty()) {
                identity = entry;
            } else {
                dependencies << entry;
            }
        } else if (element == u"dpiAware") {
            dpiAware = xml.readElementText().trimmed();
        } else if (element == u"dpiAwareness") {
            dpiAwareness = xml.readElementText().trimmed();
        } else if (element == u"activeCodePage") {
            // The element's presence alone counts, whatever its value.
            codePageSet = true;
        } else if (element == u"requestedExecutionLevel") {
            executionLevel = attribute("level");
        }
    }
    // A parse error also ends the loop, so this comes before the checks on values that might have
    // been only partly collected.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(identity.startsWith(QStringLiteral("Mirtland.Vorn.") + name + QLatin1Char(' ') +
                                 QStringLiteral(VORN_VERSION) + QLatin1Char('.')),
             qPrintable(identity));
    // Windows 10 and 11 share one entry; 8.1, 8 and 7 have one each.
    for (const char* id :
         {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
          "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {
        QVERIFY2(supportedOs.contains(QLatin1String(id)), id);
    }
    // The whole list is compared, so a second dependency fails as surely as a missing one.
    QCOMPARE(
        dependencies,
        QStringList{QStringLiteral("Microsoft.Windows.Common-Controls 6.0.0.0 6595b64144ccf1df")});
    // The element may list several modes in order of preference; only the first is compared, so
    // "PerMonitorV2, PerMonitor" passes.
    QCOMPARE(dpiAwareness.split(QLatin1Char(',')).first().trimmed(),
             QStringLiteral("PerMonitorV2"));
    QCOMPARE(dpiAware, QStringLiteral("true/pm"));
    QCOMPARE(executionLevel, QStringLiteral("asInvoker"));
    QVERIFY2(!codePageSet, "the ANSI code page is the system's own");
}

// Supplies the application object and event loop support that the widgets and the simulated key
// presses need, before any slot runs.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
