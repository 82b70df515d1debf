// The program's Japanese messages as the boxes show them, with a user's file name in them:
// the same text on every system and in every locale. The names are the user's bytes (UTF-8
// on Linux, the ANSI code page on Windows); the program's own texts are UTF-8.

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "app/vornMain.h"
#include "gui/messagebox.h"
#include "settings/settingsstore.h"
#include "settings/setup.h"
#include "tests/support/qt/guitestsupport.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The bytes the program holds for a file name.
std::string UserBytes(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// Runs `action`, which shows one box, and returns the box's caption and text as shown.
QStringList ShownBox(const std::function<void()>& action) {
    QStringList shown;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        shown << box->windowTitle() << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    action();
    return shown;
}

}  // namespace

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void messagesReachTheBoxAsWritten_data();
    void messagesReachTheBoxAsWritten();
};

void TestMessages::messagesReachTheBoxAsWritten_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    const QString missing = QStringLiteral("missing-") + NonAsciiName();
    QTest::newRow("closing message") << 0 << QStringLiteral("設定ファイルを出力しました");
    QTest::newRow("registry refused") << 1 << QStringLiteral("レジストリに書き込めません");
    QTest::newRow("list file with the user's name")
        << 2 << QStringLiteral("ﾌｧｲﾙ %1 は開けません.").arg(missing);
    QTest::newRow("failed target with the user's name")
        << 3
        << QStringLiteral(
               "次の設定ファイルを出力できませんでした\nWin32: %1/x.reg\n    "
               "ファイルまたはフォルダが見つかりません")
               .arg(missing);
}

void TestMessages::messagesReachTheBoxAsWritten() {
    QFETCH(int, which);
    QFETCH(QString, text);
    GuiWorld world;
    world.Start();
    vorn::gui::SetBoxRecorder({});  // the real boxes
    const std::string missing = UserBytes(QStringLiteral("missing-") + NonAsciiName());
    const QStringList shown = ShownBox([&] {
        vorn::gui::BoxMessages messages;
        switch (which) {
            case 0:
                SDIAppForm->SaveItemClick();
                break;
            case 1:
                messages.ShowMessage(vorn::kMsgCannotWriteRegistry);
                break;
            case 2:
                vorn::gui::Guarded([&] { SDIAppForm->LoadList(missing); });
                break;
            default:
                // A name in a folder that does not exist, through the settings dialog.
                Setup1->OutFileWin32->setText(QStringLiteral("missing-") + NonAsciiName() +
                                              QStringLiteral("/x.reg"));
                Setup1->Button1->click();
                SDIAppForm->SaveItemClick();
                break;
        }
    });
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("Vorn"));
    // Character for character; the system's description of an error may follow in brackets.
    QVERIFY2(shown[1] == text || shown[1].startsWith(text + QStringLiteral(" (")),
             qPrintable(shown[1]));
}

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
