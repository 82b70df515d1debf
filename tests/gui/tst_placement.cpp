// Where the windows appear on a desktop with a window manager, which gives them frames: the
// designed positions are those of the frames' top-left corners.

#include <QTest>

#include "app/vornMain.h"
#include "settings/setup.h"
#include "tests/support/qt/guitestsupport.h"

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void framesAtTheirDesignedPlaces();
};

void TestPlacement::framesAtTheirDesignedPlaces() {
    GuiWorld world;
    world.Start();
    SDIAppForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));
    // Once the window manager has framed the window, the frame is known.
    QTRY_VERIFY_WITH_TIMEOUT(SDIAppForm->frameGeometry().top() < SDIAppForm->geometry().top(),
                             10000);
    QTRY_COMPARE(SDIAppForm->frameGeometry().topLeft(), QPoint(505, 207));

    QPoint setupFrame, setupClient;
    WhenModal([&](QWidget*) {
        QTRY_VERIFY_WITH_TIMEOUT(Setup1->frameGeometry().top() < Setup1->geometry().top(), 10000);
        setupFrame = Setup1->frameGeometry().topLeft();
        setupClient = Setup1->geometry().topLeft();
        Setup1->close();
    });
    SDIAppForm->Option->trigger();
    QCOMPARE(setupFrame, QPoint(185, 319));
    QVERIFY(setupClient != setupFrame);
    QVERIFY(world.boxes.isEmpty());
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
