// What Qt draws itself (the open dialog's buttons and labels, the text area's context menu)
// in the language of the desktop, while the program's own texts stay as they are in every
// language. The test runs once per language; VORN_EXPECT_LANGUAGE says which ("ja", "en").

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/about/About.h"
#include "app/vornMain.h"
#include "gui/messagebox.h"
#include "settings/setup.h"
#include "tests/support/qt/guitestsupport.h"

namespace {

bool Japanese() {
    return qgetenv("VORN_EXPECT_LANGUAGE") == "ja";
}

// The visible texts of a menu's actions, separators left out, without the shortcut that
// Qt's own menus add after a tab.
QStringList ActionTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

}  // namespace

class TestQtTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openDialogSpeaksTheDesktopsLanguage();
    void contextMenuSpeaksTheDesktopsLanguage();
    void programTextsStayAsTheyAre();
};

void TestQtTexts::initTestCase() {
    const QByteArray expected = qgetenv("VORN_EXPECT_LANGUAGE");
    QVERIFY2(expected == "ja" || expected == "en", "VORN_EXPECT_LANGUAGE is ja or en");
}

void TestQtTexts::openDialogSpeaksTheDesktopsLanguage() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QString cancel, nameLabel, typeLabel;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
            if (auto* button = buttons->button(QDialogButtonBox::Cancel)) cancel = button->text();
        }
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) {
            nameLabel = label->text();
        }
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))) {
            typeLabel = label->text();
        }
        dialog->reject();
    });
    SDIAppForm->OpenBtn->click();
    if (Japanese()) {
        QCOMPARE(cancel, QStringLiteral("キャンセル"));
        QVERIFY2(nameLabel.startsWith(QStringLiteral("ファイル名")), qPrintable(nameLabel));
        QVERIFY2(typeLabel.startsWith(QStringLiteral("ファイルの種類")), qPrintable(typeLabel));
    } else {
        QCOMPARE(cancel, QStringLiteral("Cancel"));
        QCOMPARE(nameLabel, QStringLiteral("File &name:"));
        QCOMPARE(typeLabel, QStringLiteral("Files of type:"));
    }
}

void TestQtTexts::contextMenuSpeaksTheDesktopsLanguage() {
    GuiWorld world;
    world.Start();
    const std::unique_ptr<QMenu> menu(SDIAppForm->Memo1->createStandardContextMenu());
    const QStringList texts = ActionTexts(*menu);
    QVERIFY2(!texts.isEmpty(), "the text area has a context menu");
    if (Japanese()) {
        QCOMPARE(texts.first(), QStringLiteral("元に戻す(&U)"));
        QVERIFY2(texts.contains(QStringLiteral("すべてを選択")), qPrintable(texts.join('|')));
    } else {
        QCOMPARE(texts.first(), QStringLiteral("&Undo"));
        QVERIFY2(texts.contains(QStringLiteral("Select All")), qPrintable(texts.join('|')));
    }
}

void TestQtTexts::programTextsStayAsTheyAre() {
    GuiWorld world;
    world.Start();
    QCOMPARE(SDIAppForm->FileMenu->title(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QCOMPARE(ActionTexts(*SDIAppForm->FileMenu),
             QStringList({QStringLiteral("ｱﾄﾞﾚｽﾌｧｲﾙを開く(&O)..."),
                          QStringLiteral("設定ﾌｧｲﾙ作成(&S)"), QStringLiteral("設定(&R)..."),
                          QStringLiteral("Vorn について(&A)..."), QStringLiteral("終了(&X)")}));
    QCOMPARE(SDIAppForm->ExitItem->shortcut().toString(QKeySequence::NativeText),
             QStringLiteral("Alt+X"));
    QCOMPARE(AboutBox->OKButton->text(), QStringLiteral("OK"));
    QCOMPARE(Setup1->Button1->text(), QStringLiteral("設定"));

    // A message box as shown, its one button included.
    vorn::gui::SetBoxRecorder({});
    QStringList shown;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        const QList<QAbstractButton*> buttons = box->buttons();
        shown << box->windowTitle() << box->text();
        for (QAbstractButton* button : buttons) shown << button->text();
        box->button(QMessageBox::Ok)->click();
    });
    vorn::gui::ShowMessage(QStringLiteral("設定ファイルを出力しました"));
    QCOMPARE(shown,
             QStringList({QStringLiteral("Vorn"), QStringLiteral("設定ファイルを出力しました"),
                          QStringLiteral("OK")}));
}

QTEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
