// The About box and the two kinds of message box, shown for real.

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <new>

#include "app/about/About.h"
#include "app/vornMain.h"
#include "gui/messagebox.h"
#include "tests/support/qt/guitestsupport.h"

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void contents();
    void accessibleNames();
    void labelsFitInsideThePanel();
    void escapeLeavesItOpenOkCloses();
    void centredFirstThenWhereItWas();
    void messageBoxAsShown_data();
    void messageBoxAsShown();
    void handlerErrorReachesErrorBoxAndProgramGoesOn();
};

void TestAboutBox::contents() {
    GuiWorld world;
    world.Start();
    QCOMPARE(AboutBox->windowTitle(), QStringLiteral("Vorn について"));
    QCOMPARE(AboutBox->size(), QSize(292, 173));
    QCOMPARE(AboutBox->Panel1->geometry(), QRect(6, 8, 281, 129));
    QCOMPARE(AboutBox->Panel1->frameShadow(), QFrame::Sunken);
    QCOMPARE(AboutBox->ProgramIcon->geometry(), QRect(24, 24, 41, 33));
    QCOMPARE(AboutBox->ProgramIcon->pixmap().size(), QSize(32, 32));
    QCOMPARE(AboutBox->Label1->text(), QStringLiteral("IP Messenger サポートソフト"));
    QCOMPARE(AboutBox->Label1->pos(), QPoint(80, 8));
    QCOMPARE(AboutBox->ProductName->text(), QStringLiteral("Vorn"));
    QCOMPARE(AboutBox->ProductName->font().pixelSize(), 24);
    QCOMPARE(AboutBox->Version->text(), QStringLiteral("Version 0.70"));
    QCOMPARE(AboutBox->Version->pos(), QPoint(80, 64));
    QCOMPARE(AboutBox->Copyright->pos(), QPoint(8, 88));
    QCOMPARE(AboutBox->Comments->pos(), QPoint(44, 104));
    QCOMPARE(AboutBox->Comments->width(), 192);
    QCOMPARE(AboutBox->OKButton->geometry(), QRect(120, 146, 65, 20));
    QVERIFY(AboutBox->OKButton->isDefault());
    QVERIFY(!AboutBox->Label2->text().isEmpty());
}

void TestAboutBox::accessibleNames() {
    GuiWorld world;
    world.Start();
    AboutBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    const QStringList focusable = FocusableAccessibleNames(AboutBox);
    QCOMPARE(focusable, QStringList({QStringLiteral("OKButton: OK")}));

    // What a screen reader reads out of the box when it opens: its labels, top to bottom.
    // The version is read with the product's name before it, as one label of three words,
    // which screen readers do not pass over as a caption; the label shows the version alone.
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(AboutBox->Panel1);
    QStringList read;
    for (int i = 0; i < panel->childCount(); ++i) {
        QAccessibleInterface* label = panel->child(i);
        if (label->role() == QAccessible::StaticText) read << label->text(QAccessible::Name);
    }
    QCOMPARE(read, QStringList({"IP Messenger サポートソフト", "Vorn", AboutBox->Label2->text(),
                                "Vorn Version 0.70", AboutBox->Copyright->text(),
                                AboutBox->Comments->text()}));
    QCOMPARE(AboutBox->Version->text(), QStringLiteral("Version 0.70"));
    QCOMPARE(QAccessible::queryAccessibleInterface(AboutBox)->text(QAccessible::Name),
             QStringLiteral("Vorn について"));
    AboutBox->hide();
}

void TestAboutBox::labelsFitInsideThePanel() {
    GuiWorld world;
    world.Start();
    AboutBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
    // Inside the bevel, each label whole: as high as its text needs at its width (a
    // wrapped one on as many lines as it takes), as wide as a one-line text.
    const QRect inside = AboutBox->Panel1->contentsRect();
    for (QLabel* label : {AboutBox->Label1, AboutBox->ProductName, AboutBox->Label2,
                          AboutBox->Version, AboutBox->Copyright, AboutBox->Comments}) {
        const QRect at = label->geometry();
        const QString where = label->objectName() + QStringLiteral(" at %1,%2 %3x%4 in %5x%6")
                                                        .arg(at.x())
                                                        .arg(at.y())
                                                        .arg(at.width())
                                                        .arg(at.height())
                                                        .arg(inside.width())
                                                        .arg(inside.height());
        QVERIFY2(inside.contains(at), qPrintable(where));
        if (label->wordWrap()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(where));
        } else {
            QVERIFY2(label->height() >= label->sizeHint().height(), qPrintable(where));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(where));
        }
    }
    QVERIFY(inside.contains(AboutBox->ProgramIcon->geometry()));
    AboutBox->hide();
}

void TestAboutBox::escapeLeavesItOpenOkCloses() {
    GuiWorld world;
    world.Start();
    for (int showing = 0; showing < 2; ++showing) {
        bool openAfterEscape = false;
        QWidget* focus = nullptr;
        WhenModal([&](QWidget* modal) {
            QCOMPARE(modal, static_cast<QWidget*>(AboutBox));
            QTest::keyClick(AboutBox, Qt::Key_Escape);
            openAfterEscape = AboutBox->isVisible();
            focus = QApplication::focusWidget();
            QTest::keyClick(AboutBox->OKButton, Qt::Key_Return);
        });
        SDIAppForm->HelpAbout->trigger();
        QVERIFY(openAfterEscape);
        QCOMPARE(focus, static_cast<QWidget*>(AboutBox->OKButton));
        QVERIFY(!AboutBox->isVisible());
        QCOMPARE(AboutBox->result(), int(QDialog::Accepted));
    }
    QVERIFY(world.boxes.isEmpty());
}

void TestAboutBox::centredFirstThenWhereItWas() {
    GuiWorld world;
    world.Start();
    QPoint centre, again;
    WhenModal([&](QWidget*) {
        centre = AboutBox->frameGeometry().center();
        AboutBox->move(10, 20);
        AboutBox->close();
    });
    SDIAppForm->HelpAbout->trigger();
    WhenModal([&](QWidget*) {
        again = AboutBox->pos();
        AboutBox->accept();
    });
    SDIAppForm->HelpAbout->trigger();
    const QPoint screenCentre = AboutBox->screen()->availableGeometry().center();
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2, "first showing is centred");
    QCOMPARE(again, QPoint(10, 20));
}

void TestAboutBox::messageBoxAsShown_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("message") << false << QStringLiteral("設定ファイルを出力しました")
                             << int(QMessageBox::NoIcon);
    QTest::newRow("error") << true << QStringLiteral("ﾌｧｲﾙ x は開けません.")
                           << int(QMessageBox::Critical);
}

void TestAboutBox::messageBoxAsShown() {
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QString caption, shownText;
    int shownIcon = -1, buttons = 0;
    QPoint centre;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        caption = box->windowTitle();
        shownText = box->text();
        shownIcon = box->icon();
        buttons = box->buttons().size();
        centre = box->frameGeometry().center();
        box->button(QMessageBox::Ok)->click();
    });
    if (error) {
        vorn::gui::ShowError(QStringLiteral("ﾌｧｲﾙ x は開けません"));
    } else {
        vorn::gui::ShowMessage(text);
    }
    QCOMPARE(caption, QStringLiteral("Vorn"));
    QCOMPARE(shownText, text);
    QCOMPARE(shownIcon, icon);
    QCOMPARE(buttons, 1);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((centre - screenCentre).manhattanLength() <= 2);
}

void TestAboutBox::handlerErrorReachesErrorBoxAndProgramGoesOn() {
    GuiWorld world;
    world.Start();
    vorn::gui::Guarded([] { throw std::runtime_error("boom"); });
    vorn::gui::Guarded([] { throw 42; });
    vorn::gui::Guarded([] { throw std::bad_alloc(); });
    QCOMPARE(world.boxes.size(), 3);
    QCOMPARE(world.boxes[0].kind, vorn::gui::BoxKind::Error);
    QCOMPARE(world.boxes[0].text, QStringLiteral("boom."));
    QCOMPARE(world.boxes[1].kind, vorn::gui::BoxKind::Error);
    // Memory that ran out is said in words.
    QCOMPARE(world.boxes[2].text, QStringLiteral("メモリが足りません."));
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
