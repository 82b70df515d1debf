// The settings dialog: what it reads at start-up, what its button stores, and what
// closing it otherwise keeps.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <future>
#include <thread>

#include "app/vornMain.h"
#include "gui/textcodec.h"
#include "os/os.h"
#include "settings/setup.h"
#include "tests/support/memoryhive.h"
#include "tests/support/qt/guitestsupport.h"

using vorn::gui::BoxKind;

namespace {

// The controls in the store's order, as their displayed values.
QStringList Shown() {
    const QWidget* controls[] = {Setup1->CheckBoxInFile,   Setup1->InFileName,
                                 Setup1->CheckBoxOutWin32, Setup1->OutFileWin32,
                                 Setup1->CheckBoxOutWin16, Setup1->OutFileWin16,
                                 Setup1->CheckBoxOutMac,   Setup1->OutFileMac,
                                 Setup1->CheckBoxOutEtc,   Setup1->OutFileEtc};
    QStringList out;
    for (const QWidget* w : controls) {
        if (auto* box = qobject_cast<const QCheckBox*>(w)) {
            out << (box->isChecked() ? "1" : "0");
        } else {
            out << static_cast<const QLineEdit*>(w)->text();
        }
    }
    return out;
}

const QStringList kDefaults = {"0",           "iplist.txt", "1",        "ipmsg32.reg", "0",
                               "ipmsg16.reg", "0",          "ip.bcast", "0",           "ip.lst"};

void EditAll() {
    Setup1->CheckBoxInFile->setChecked(true);
    Setup1->InFileName->setText(QStringLiteral("list.txt"));
    Setup1->CheckBoxOutWin32->setChecked(false);
    Setup1->OutFileWin32->setText(QString());
    Setup1->CheckBoxOutWin16->setChecked(true);
    Setup1->OutFileWin16->setText(QStringLiteral("out/16.reg"));
    Setup1->CheckBoxOutMac->setChecked(true);
    Setup1->OutFileMac->setText(QStringLiteral(" mac.bcast "));
    Setup1->CheckBoxOutEtc->setChecked(true);
    Setup1->OutFileEtc->setText(NonAsciiName());
}

// The store after EditAll(); the Etc name in the bytes the system's file names take.
const std::string kEditedStore =
    "\"ReadFile\"=dword:00000001\r\n"
    "\"FileName_Read\"=\"list.txt\"\r\n"
    "\"WriteFile_Win32\"=dword:00000000\r\n"
    "\"FileName_Win32\"=\"\"\r\n"
    "\"WriteFile_Win16\"=dword:00000001\r\n"
    "\"FileName_Win16\"=\"out/16.reg\"\r\n"
    "\"WriteFile_Mac\"=dword:00000001\r\n"
    "\"FileName_Mac\"=\" mac.bcast \"\r\n"
    "\"WriteFile_Etc\"=dword:00000001\r\n"
    "\"FileName_Etc\"=\"" +
    vorn::gui::EncodeText(NonAsciiName()) + "\"\r\n";

std::string StoreFile(const std::string& values) {
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Mirtland\\Vorn]\r\n" + values + "\r\n";
}

}  // namespace

class TestSetupDialog : public QObject {
    Q_OBJECT

private slots:
    void layoutAndTexts();
    void tabOrder();
    void readsStoredValues();
    void keyThatCannotBeOpenedLeavesDesignValues();
    void unreadableValueStopsTheLoading();
    void buttonStoresAllTenAndNextRunUsesThem();
    void buttonRestoresAMissingValue();
    void closeBoxStoresNothingAndKeepsEdits();
    void partialWriteFailure();
    void keyThatCannotBeCreatedIsReported();
    void readOnlyStoreIsReadButNotWritten();
    void lockHeldByAnotherProgramIsReported();
    void escapeDoesNothingEnterOnButtonStores();
    void placeOfShowings();
    void accessibleNamesAndLabels();
    void groupCaptionsComeWithTheirControls();
    void groupFrameRunsThroughCaption();
    void namesOfAnyLength();
};

void TestSetupDialog::layoutAndTexts() {
    GuiWorld world;
    world.Start();
    QCOMPARE(Setup1->windowTitle(), QStringLiteral("Vorn 設定"));
    QCOMPARE(Setup1->size(), QSize(312, 408));
    QCOMPARE(Setup1->minimumSize(), Setup1->maximumSize());
    QVERIFY(
        !(Setup1->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // As the user sees it: the check boxes are fitted to their captions when the dialog is
    // first shown.
    Setup1->show();
    const struct {
        QWidget* w;
        QRect rect;
        const char* text;
    } rows[] = {
        {Setup1->GroupBox1, {8, 8, 290, 81}, "読み込みﾌｧｲﾙの設定"},
        {Setup1->CheckBoxInFile, {27, 32, 260, 17}, "起動時に自動でIPｱﾄﾞﾚｽﾌｧｲﾙを読み込む"},
        {Setup1->Label1, {136, 58, 43, 13}, "ﾌｧｲﾙ名"},
        {Setup1->InFileName, {187, 55, 100, 20}, nullptr},
        {Setup1->GroupBox2, {8, 104, 290, 273}, "書き出しﾌｧｲﾙの設定"},
        {Setup1->CheckBoxOutWin32, {27, 120, 260, 17}, "Win32版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する"},
        {Setup1->Label2, {136, 146, 43, 13}, "ﾌｧｲﾙ名"},
        {Setup1->OutFileWin32, {187, 143, 100, 20}, nullptr},
        {Setup1->CheckBoxOutWin16, {27, 188, 260, 17}, "Win16版 ipmsg用のﾚｼﾞｽﾄﾘﾌｧｲﾙを作成する"},
        {Setup1->Label3, {136, 214, 43, 13}, "ﾌｧｲﾙ名"},
        {Setup1->OutFileWin16, {187, 211, 100, 20}, nullptr},
        {Setup1->CheckBoxOutMac, {27, 256, 260, 17}, "Mac版 ipmsg用の設定ﾌｧｲﾙを作成する"},
        {Setup1->Label4, {136, 283, 43, 13}, "ﾌｧｲﾙ名"},
        {Setup1->OutFileMac, {187, 279, 100, 20}, nullptr},
        {Setup1->CheckBoxOutEtc, {27, 324, 260, 17}, "Java版・X版 ipmsg用の設定ﾌｧｲﾙを作成する"},
        {Setup1->Label5, {136, 350, 43, 13}, "ﾌｧｲﾙ名"},
        {Setup1->OutFileEtc, {187, 347, 100, 20}, nullptr},
        {Setup1->Button1, {120, 384, 75, 20}, "設定"},
    };
    for (const auto& row : rows) {
        if (auto* box = qobject_cast<QCheckBox*>(row.w)) {
            // A check box may grow to the frame so that its caption is not cut.
            QCOMPARE(box->pos(), row.rect.topLeft());
            QCOMPARE(box->height(), row.rect.height());
            QVERIFY(box->width() >= row.rect.width() && box->geometry().right() < 8 + 290 - 1);
#ifdef Q_OS_WIN
            // Under Wine, Qt's offscreen platform measures the faces that stand in for the
            // Windows ones a few pixels wider than Linux does: the box may end at the
            // frame's inner edge instead.
            QVERIFY2(box->width() >= box->sizeHint().width() ||
                         box->geometry().right() + 1 == 8 + 290 - 2,
                     qPrintable(box->objectName()));
#else
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->objectName()));
#endif
        } else {
            QCOMPARE(row.w->geometry(), row.rect);
        }
        if (!row.text) continue;
        QString text;
        if (auto* g = qobject_cast<QGroupBox*>(row.w)) text = g->title();
        if (auto* b = qobject_cast<QAbstractButton*>(row.w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(row.w)) text = l->text();
        QCOMPARE(text, QString::fromUtf8(row.text));
    }
    QVERIFY(!Setup1->Button1->isDefault());
    QVERIFY(!Setup1->Button1->autoDefault());
    QVERIFY(!Setup1->CheckBoxOutMac->isTristate());
    QCOMPARE(Setup1->GroupBox1->font().pixelSize(), 12);
    QCOMPARE(Setup1->CheckBoxInFile->font().pixelSize(), 13);
    QCOMPARE(Setup1->Label1->font().pixelSize(), 13);
    Setup1->hide();
}

void TestSetupDialog::tabOrder() {
    GuiWorld world;
    world.Start();
    Setup1->show();
    QVERIFY(QTest::qWaitForWindowActive(Setup1));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Setup1->Button1));
    Setup1->CheckBoxOutWin32->setFocus();
    QStringList order;
    for (int i = 0; i < 11; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"CheckBoxOutWin32", "CheckBoxOutWin16", "OutFileWin32",
                                 "OutFileWin16", "CheckBoxOutMac", "OutFileMac", "Button1",
                                 "CheckBoxOutEtc", "OutFileEtc", "InFileName", "CheckBoxInFile"}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CheckBoxOutWin32"));
    // F6, which moves between the main window's panes, moves nothing here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CheckBoxOutWin32"));
    Setup1->hide();
}

void TestSetupDialog::readsStoredValues() {
    GuiWorld world;
    world.WriteStore(kEditedStore);
    world.Start();
    QCOMPARE(Shown(), QStringList({"1", "list.txt", "0", "", "1", "out/16.reg", "1", " mac.bcast ",
                                   "1", NonAsciiName()}));
    // On a first run the dialog reads the defaults the main window has just written.
    GuiWorld fresh;
    fresh.Start();
    QCOMPARE(Shown(), kDefaults);
    QVERIFY(fresh.boxes.isEmpty());
}

void TestSetupDialog::keyThatCannotBeOpenedLeavesDesignValues() {
    vorntest::MemoryHive hive;
    hive.RefuseOpen(true);
    GuiWorld world;
    vorn::ScopedHiveOverride useMemory(hive);
    world.Start();
    QCOMPARE(Shown(), kDefaults);
    QVERIFY(world.boxes.isEmpty());
}

void TestSetupDialog::unreadableValueStopsTheLoading() {
    GuiWorld world;
    std::string lines = kEditedStore;
    auto at = lines.find("\"WriteFile_Mac\"");
    lines.erase(at, lines.find("\r\n", at) + 2 - at);
    world.WriteStore(lines);
    world.Start();
    // The main window first fails to load list.txt, then the dialog meets the gap.
    QCOMPARE(world.boxTexts(),
             QStringList({"ﾌｧｲﾙ list.txt は開けません.", "'WriteFile_Mac' の取得に失敗しました."}));
    QCOMPARE(world.boxes.last().kind, BoxKind::Error);
    QCOMPARE(Shown(), QStringList({"1", "list.txt", "0", "", "1", "out/16.reg", "0", "ip.bcast",
                                   "0", "ip.lst"}));
}

void TestSetupDialog::buttonStoresAllTenAndNextRunUsesThem() {
    GuiWorld world;
    world.Start();
    WhenModal([](QWidget* modal) {
        QCOMPARE(modal, static_cast<QWidget*>(Setup1));
        EditAll();
        Setup1->CheckBoxOutWin16->setChecked(false);
        Setup1->CheckBoxOutMac->setChecked(false);
        QTest::mouseClick(Setup1->Button1, Qt::LeftButton);
    });
    SDIAppForm->Option->trigger();
    QVERIFY(!Setup1->isVisible());
    std::string expected = kEditedStore;
    expected.replace(expected.find("\"WriteFile_Win16\"=dword:00000001"), 32,
                     "\"WriteFile_Win16\"=dword:00000000");
    expected.replace(expected.find("\"WriteFile_Mac\"=dword:00000001"), 30,
                     "\"WriteFile_Mac\"=dword:00000000");
    QCOMPARE(world.ReadStore(), StoreFile(expected));
    QVERIFY(world.boxes.isEmpty());

    // The next run uses what was stored: only the Etc target, under its new name.
    SDIAppForm->Memo1->setPlainText(QStringLiteral("192.168.1.255\n10.0.0.255"));
    SDIAppForm->SaveBtn->click();
    QCOMPARE(ReadBytes(world.workDir() + "/" + NonAsciiName()), Golden("example.etc.lst"));
    QVERIFY(!QFile::exists(world.workDir() + "/ipmsg32.reg"));
    QCOMPARE(world.boxTexts(), QStringList({"設定ファイルを出力しました"}));
}

void TestSetupDialog::buttonRestoresAMissingValue() {
    GuiWorld world;
    std::string lines = DefaultValueLines();
    auto at = lines.find("\"WriteFile_Mac\"");
    lines.erase(at, lines.find("\r\n", at) + 2 - at);
    world.WriteStore(lines);
    world.Start();
    Setup1->Button1Click();
    QVERIFY(world.boxes.size() == 1);  // the read failure at start-up, nothing more
    // The value is back, with the state its control showed (the design-time "off").
    QVERIFY(world.ReadStore().find("\"WriteFile_Mac\"=dword:00000000") != std::string::npos);
}

void TestSetupDialog::closeBoxStoresNothingAndKeepsEdits() {
    GuiWorld world;
    world.Start();
    const std::string before = world.ReadStore();
    WhenModal([](QWidget*) {
        EditAll();
        Setup1->close();  // the close box
    });
    SDIAppForm->Option->trigger();
    QVERIFY(!Setup1->isVisible());
    QCOMPARE(world.ReadStore(), before);
    // The next showing offers the edits; a run still uses the stored values.
    QStringList shownAgain;
    WhenModal([&](QWidget*) {
        shownAgain = Shown();
        Setup1->close();
    });
    SDIAppForm->Option->trigger();
    QCOMPARE(shownAgain, QStringList({"1", "list.txt", "0", "", "1", "out/16.reg", "1",
                                      " mac.bcast ", "1", NonAsciiName()}));
    SDIAppForm->SaveBtn->click();
    QVERIFY(QFile::exists(world.workDir() + "/ipmsg32.reg"));
}

void TestSetupDialog::partialWriteFailure() {
    vorntest::MemoryHive hive;
    GuiWorld world;
    vorn::ScopedHiveOverride useMemory(hive);
    world.Start();  // first run into memory: the ten defaults
    hive.RefuseWritesAfter(3);
    WhenModal([](QWidget*) {
        EditAll();
        Setup1->Button1->click();
    });
    SDIAppForm->Option->trigger();
    QVERIFY(!Setup1->isVisible());
    QCOMPARE(world.boxes.size(), 1);
    QCOMPARE(world.boxes.first().kind, BoxKind::Message);
    QCOMPARE(world.boxes.first().text, QStringLiteral("レジストリに書き込めません"));
    const std::string key = "Software\\Mirtland\\Vorn";
    QCOMPARE(hive.Value(key, "ReadFile")->data, vorn::RegValue::Dword(1).data);
    QCOMPARE(hive.Value(key, "FileName_Read")->data, std::string("list.txt", 9));
    QCOMPARE(hive.Value(key, "WriteFile_Win32")->data, vorn::RegValue::Dword(0).data);
    QCOMPARE(hive.Value(key, "FileName_Win32")->data, std::string("ipmsg32.reg", 12));  // old
    QCOMPARE(hive.Value(key, "WriteFile_Etc")->data, vorn::RegValue::Dword(0).data);    // old
    // The edits stay for the next showing.
    QCOMPARE(Setup1->OutFileEtc->text(), NonAsciiName());
}

void TestSetupDialog::keyThatCannotBeCreatedIsReported() {
    vorntest::MemoryHive hive;
    GuiWorld world;
    vorn::ScopedHiveOverride useMemory(hive);
    world.Start();
    hive.RefuseOpen(true);
    hive.RefuseWritesAfter(0);
    WhenModal([](QWidget*) { Setup1->Button1->click(); });
    SDIAppForm->Option->trigger();
    QVERIFY(!Setup1->isVisible());
    QCOMPARE(world.boxTexts(), QStringList({"レジストリに書き込めません"}));
    QCOMPARE(world.boxes.first().kind, BoxKind::Message);
    QCOMPARE(hive.writes(), 0);
}

// A store file marked read-only is read as any other: the main window loads the list it
// names, the dialog shows its values; only the dialog's button fails, with its message.
void TestSetupDialog::readOnlyStoreIsReadButNotWritten() {
    GuiWorld world;
    world.WriteStore(kEditedStore);
    WriteBytes(world.workDir() + "/list.txt", "192.168.1.255\r\n10.0.0.255\r\n");
    const QString store = QString::fromStdString(world.storePath());
    QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const std::string before = world.ReadStore();
    world.Start();
    QCOMPARE(SDIAppForm->AddressList().size(), std::size_t{2});
    QCOMPARE(Shown(), QStringList({"1", "list.txt", "0", "", "1", "out/16.reg", "1", " mac.bcast ",
                                   "1", NonAsciiName()}));
    QVERIFY(world.boxes.isEmpty());

    WhenModal([](QWidget*) {
        Setup1->CheckBoxOutMac->setChecked(false);
        Setup1->Button1->click();
    });
    SDIAppForm->Option->trigger();
    QVERIFY(!Setup1->isVisible());
    QCOMPARE(world.boxTexts(), QStringList({"レジストリに書き込めません"}));
    QCOMPARE(world.boxes.first().kind, BoxKind::Message);
    QCOMPARE(world.ReadStore(), before);
    QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Another program keeps the store's folder locked: the button's write waits a bounded
// time (here shortened), then says that the store cannot be written, and stores nothing.
void TestSetupDialog::lockHeldByAnotherProgramIsReported() {
    GuiWorld world;
    world.Start();  // the first run's store
    const std::string before = world.ReadStore();
    vorn::FileHive shortWait(world.storePath(), std::chrono::milliseconds(200),
                             std::chrono::milliseconds(50));
    vorn::ScopedHiveOverride useShortWait(shortWait);
    const std::string folder = vorn::os::ParentDirectory(world.storePath());
    std::promise<bool> locked;
    std::promise<void> release;
    std::thread other([&] {
        vorn::os::DirectoryLock lock(folder);
        locked.set_value(lock.locked());
        release.get_future().wait();
    });
    const auto letGo = qScopeGuard([&] {
        release.set_value();
        other.join();
    });
    QVERIFY(locked.get_future().get());
    WhenModal([](QWidget*) {
        EditAll();
        Setup1->Button1->click();
    });
    SDIAppForm->Option->trigger();
    QVERIFY(!Setup1->isVisible());
    QCOMPARE(world.boxTexts(), QStringList({"レジストリに書き込めません"}));
    QCOMPARE(world.boxes.first().kind, BoxKind::Message);
    QCOMPARE(world.ReadStore(), before);
}

void TestSetupDialog::escapeDoesNothingEnterOnButtonStores() {
    GuiWorld world;
    world.Start();
    bool stillOpen = false;
    WhenModal([&](QWidget*) {
        Setup1->OutFileMac->setText(QStringLiteral("changed.bcast"));
        QTest::keyClick(Setup1->OutFileMac, Qt::Key_Escape);
        QTest::keyClick(Setup1, Qt::Key_Escape);
        stillOpen = Setup1->isVisible();
        // Enter in an edit field does nothing either: Button1 is no default button.
        QTest::keyClick(Setup1->OutFileMac, Qt::Key_Return);
        stillOpen = stillOpen && Setup1->isVisible();
        Setup1->Button1->setFocus();
        QTest::keyClick(Setup1->Button1, Qt::Key_Return);
    });
    SDIAppForm->Option->trigger();
    QVERIFY(stillOpen);
    QVERIFY(!Setup1->isVisible());
    QVERIFY(world.ReadStore().find("\"FileName_Mac\"=\"changed.bcast\"") != std::string::npos);
}

void TestSetupDialog::placeOfShowings() {
    GuiWorld world;
    world.Start();
    QPoint first, second;
    WhenModal([&](QWidget*) {
        first = Setup1->pos();
        Setup1->move(300, 200);
        Setup1->close();
    });
    SDIAppForm->Option->trigger();
    WhenModal([&](QWidget*) {
        second = Setup1->pos();
        Setup1->close();
    });
    SDIAppForm->Option->trigger();
    QCOMPARE(first, QPoint(185, 319));
    QCOMPARE(second, QPoint(300, 200));
}

void TestSetupDialog::accessibleNamesAndLabels() {
    GuiWorld world;
    world.Start();
    Setup1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Setup1));
    const QStringList focusable = FocusableAccessibleNames(Setup1);
    QVERIFY(!focusable.isEmpty());
    for (const QString& control : focusable) {
        QVERIFY2(!control.endsWith(QStringLiteral(": ")), qPrintable(control));
    }
    // Controls with visible text are read by it.
    QVERIFY(focusable.contains(QStringLiteral("Button1: 設定")));
    QVERIFY(focusable.contains(
        QStringLiteral("CheckBoxOutEtc: Java版・X版 ipmsg用の設定ﾌｧｲﾙを作成する")));

    // Each field by what its file is for, and labelled by its "ﾌｧｲﾙ名", which a screen
    // reader reads for the field: the label's name says whose file it is.
    const struct {
        QLineEdit* field;
        QLabel* label;
        const char* name;
        const char* labelName;
    } fields[] = {
        {Setup1->InFileName, Setup1->Label1, "アドレスリストのファイル名", "アドレスリスト ﾌｧｲﾙ名"},
        {Setup1->OutFileWin32, Setup1->Label2, "Win32版のファイル名", "Win32版 ﾌｧｲﾙ名"},
        {Setup1->OutFileWin16, Setup1->Label3, "Win16版のファイル名", "Win16版 ﾌｧｲﾙ名"},
        {Setup1->OutFileMac, Setup1->Label4, "Mac版のファイル名", "Mac版 ﾌｧｲﾙ名"},
        {Setup1->OutFileEtc, Setup1->Label5, "Java版・X版のファイル名", "Java版・X版 ﾌｧｲﾙ名"},
    };
    QSet<QString> labelNames;
    for (const auto& row : fields) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(row.field);
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(row.label);
        QVERIFY(field && label);
        QCOMPARE(field->text(QAccessible::Name), QString::fromUtf8(row.name));
        QCOMPARE(focusable.count(row.field->objectName() + QStringLiteral(": ") +
                                 QString::fromUtf8(row.name)),
                 1);
        QList<QAccessibleInterface*> labelsOfField, labelledByLabel;
        for (const auto& [other, relation] : field->relations(QAccessible::Label)) {
            labelsOfField << other;
        }
        for (const auto& [other, relation] : label->relations(QAccessible::Labelled)) {
            labelledByLabel << other;
        }
        QVERIFY2(labelsOfField.contains(label), qPrintable(row.field->objectName()));
        QCOMPARE(labelledByLabel, QList<QAccessibleInterface*>({field}));
        QCOMPARE(label->role(), QAccessible::StaticText);
        QCOMPARE(label->text(QAccessible::Name), QString::fromUtf8(row.labelName));
        labelNames << label->text(QAccessible::Name);
        // The label keeps its look: no "&", no underlined shortcut.
        QCOMPARE(row.label->text(), QStringLiteral("ﾌｧｲﾙ名"));
    }
    QCOMPARE(labelNames.size(), qsizetype(std::size(fields)));  // the five told apart
}

void TestSetupDialog::groupCaptionsComeWithTheirControls() {
    GuiWorld world;
    world.Start();
    Setup1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Setup1));
    const QString reading = QStringLiteral("読み込みﾌｧｲﾙの設定");
    const QString writing = QStringLiteral("書き出しﾌｧｲﾙの設定");
    QCOMPARE(Setup1->GroupBox1->title(), reading);
    QCOMPARE(Setup1->GroupBox2->title(), writing);
    // Every control that takes the focus inside a frame is described by the frame's
    // caption, so that a screen reader tells it with the control's own name; the button,
    // outside the frames, has no such description.
    const struct {
        QWidget* control;
        const QString& group;
    } rows[] = {
        {Setup1->CheckBoxInFile, reading},   {Setup1->InFileName, reading},
        {Setup1->CheckBoxOutWin32, writing}, {Setup1->OutFileWin32, writing},
        {Setup1->CheckBoxOutWin16, writing}, {Setup1->OutFileWin16, writing},
        {Setup1->CheckBoxOutMac, writing},   {Setup1->OutFileMac, writing},
        {Setup1->CheckBoxOutEtc, writing},   {Setup1->OutFileEtc, writing},
    };
    for (const auto& row : rows) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(row.control);
        QVERIFY(control->state().focusable);
        QCOMPARE(control->text(QAccessible::Description), row.group);
        QVERIFY(!control->text(QAccessible::Name).isEmpty());
        QVERIFY(control->text(QAccessible::Name) != row.group);
    }
    QVERIFY(QAccessible::queryAccessibleInterface(Setup1->Button1)
                ->text(QAccessible::Description)
                .isEmpty());
    // The frames themselves are groupings named by their captions.
    QCOMPARE(QAccessible::queryAccessibleInterface(Setup1->GroupBox2)->role(),
             QAccessible::Grouping);
    QCOMPARE(QAccessible::queryAccessibleInterface(Setup1->GroupBox2)->text(QAccessible::Name),
             writing);
}

void TestSetupDialog::groupFrameRunsThroughCaption() {
    GuiWorld world;
    world.Start();
    Setup1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Setup1));
    const QImage shot = Setup1->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    for (QGroupBox* group : {Setup1->GroupBox1, Setup1->GroupBox2}) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        QStyle* style = group->style();
        const QRect frame =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        const QRect caption =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QString name = group->objectName();
        // The frame's top line through the caption's vertical middle.
        QVERIFY2(qAbs(frame.top() - (caption.top() + caption.height() / 2)) <= 1,
                 qPrintable(name + QStringLiteral(": frame top %1, caption %2..%3")
                                       .arg(frame.top())
                                       .arg(caption.top())
                                       .arg(caption.bottom())));
        // Above every control inside the box.
        const int lineY = group->y() + frame.top();
        for (QWidget* control : Setup1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control == group || !group->geometry().contains(control->pos())) continue;
            QVERIFY2(lineY < control->y(),
                     qPrintable(name + QStringLiteral(": line at %1, %2 at %3")
                                           .arg(lineY)
                                           .arg(control->objectName())
                                           .arg(control->y())));
        }
        // As drawn: between the frame's left edge and the caption, the line is there, on the
        // row of the caption's middle (give or take the line's width).
        const int x = group->x() + (frame.left() + caption.left()) / 2;
        const QColor background = shot.pixelColor(QPoint(x, group->y() + frame.top() + 4) * scale);
        bool drawn = false;
        for (int dy = -1; dy <= 1; ++dy) {
            drawn = drawn || shot.pixelColor(QPoint(x, lineY + dy) * scale) != background;
        }
        QVERIFY2(drawn, qPrintable(name + QStringLiteral(": no line at %1,%2").arg(x).arg(lineY)));
    }
}

void TestSetupDialog::namesOfAnyLength() {
    // Longer than an edit field takes by default (32,767 characters).
    const std::string stored(40000, 's');
    const QString typed = QString(50000, QLatin1Char('t')) + QStringLiteral(".lst");
    std::string lines = DefaultValueLines();
    lines.replace(lines.find("\"ip.lst\""), 8, "\"" + stored + "\"");
    GuiWorld world;
    world.WriteStore(lines);
    world.Start();
    QCOMPARE(Setup1->OutFileEtc->text().size(), qsizetype(stored.size()));
    WhenModal([&](QWidget*) {
        Setup1->InFileName->setText(typed);
        Setup1->InFileName->setFocus();
        Setup1->InFileName->end(false);
        QTest::keyClicks(Setup1->InFileName, QStringLiteral("x"));
        QTest::mouseClick(Setup1->Button1, Qt::LeftButton);
    });
    SDIAppForm->Option->trigger();
    lines.replace(lines.find("\"iplist.txt\""), 12, "\"" + typed.toStdString() + "x\"");
    QCOMPARE(world.ReadStore(), StoreFile(lines));
    QVERIFY(world.boxes.isEmpty());
}

QTEST_MAIN(TestSetupDialog)
#include "tst_setupdialog.moc"
