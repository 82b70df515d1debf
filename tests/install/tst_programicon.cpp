// The pictures of the windows as the desktop shows them: the program's icon that
// appearance.cpp draws, the renderings of the desktop icon that ProgramIcon() adds and the
// installed PNGs, which must all be the same picture; and the pixel art of the icons,
// which must stay sharp on a high-density screen. Runs at the scale of QT_SCALE_FACTOR.

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QtTest>
#include <functional>

#include "app/application.h"
#include "gui/appearance.h"

namespace {

QString HicolorPng(int size) {
    return QStringLiteral(VORN_DATA_DIR "/icons/hicolor/%1x%1/apps/org.mirtland.Vorn.png")
        .arg(size);
}

// The device pixels of a picture, whatever scale it is meant for.
QImage Argb(const QPixmap& pixmap, QImage::Format format = QImage::Format_ARGB32) {
    QImage image = pixmap.toImage().convertToFormat(format);
    image.setDevicePixelRatio(1.0);
    return image;
}

// True when every factor × factor block of the image is one colour: a picture enlarged by
// whole pixels, not smoothed.
bool MadeOfBlocks(const QImage& image, int factor, QString& where) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(x - x % factor, y - y % factor)) {
                where = QStringLiteral("pixel %1,%2").arg(x).arg(y);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

class TestProgramIcon : public QObject {
    Q_OBJECT

private:
    // Device pixels per pixel of the program's icon on this screen.
    int factor_ = 1;
    // The program's icon, one pixel of the picture each.
    QImage picture_;

private slots:
    void initTestCase();
    void pixmapIsThirtyTwoInSixteenColours();
    void pixmapIsSharpAtTheScreensScale();
    void pixmapIsMirrorSymmetricAndInsideItsSquare();
    void desktopIconShowsTheSamePicture();
    void windowIconHasEveryThemeSize_data();
    void windowIconHasEveryThemeSize();
    void toolButtonPicturesStaySharpWhenEnlarged_data();
    void toolButtonPicturesStaySharpWhenEnlarged();
    void iconsAnswerAlikeBeforeAndAfterTheirImagesAreMade_data();
    void iconsAnswerAlikeBeforeAndAfterTheirImagesAreMade();
    void applicationNamesItsDesktopEntry();
};

void TestProgramIcon::initTestCase() {
    const QPixmap pixmap = vorn::gui::ProgramPixmap();
    factor_ = qRound(pixmap.devicePixelRatio());
    QVERIFY(factor_ >= 1);
    QCOMPARE(factor_, qMax(1, qCeil(qGuiApp->devicePixelRatio())));
    picture_ = Argb(pixmap).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void TestProgramIcon::pixmapIsThirtyTwoInSixteenColours() {
    const QPixmap pixmap = vorn::gui::ProgramPixmap();
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(32, 32));
    // The sixteen colours of the classic palette, plus transparency.
    const QSet<QRgb> palette = {
        0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
        0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
        0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
    };
    const QImage image = Argb(pixmap);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            QVERIFY2(palette.contains(pixel), qPrintable(QStringLiteral("pixel %1,%2 is #%3")
                                                             .arg(x)
                                                             .arg(y)
                                                             .arg(pixel, 8, 16, QLatin1Char('0'))));
        }
    }
}

void TestProgramIcon::pixmapIsSharpAtTheScreensScale() {
    // The About box draws the pixmap as it is: on a screen of two device pixels per pixel
    // it must be the picture enlarged by whole pixels, or Qt would smooth it.
    const QImage image = Argb(vorn::gui::ProgramPixmap());
    QCOMPARE(image.size(), QSize(32, 32) * factor_);
    QString where;
    QVERIFY2(MadeOfBlocks(image, factor_, where), qPrintable(where));
}

void TestProgramIcon::pixmapIsMirrorSymmetricAndInsideItsSquare() {
    // A screen in the middle with waves on both sides: the waves and the frame on the left
    // mirror those on the right (the lines on the screen need not), and no wave runs over
    // the border (which would cut it off).
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 10; ++x) {
            QVERIFY2(
                picture_.pixel(x, y) == picture_.pixel(31 - x, y),
                qPrintable(
                    QStringLiteral("pixel %1,%2 differs from its mirror image").arg(x).arg(y)));
        }
        QCOMPARE(qAlpha(picture_.pixel(0, y)), 0);
        QCOMPARE(qAlpha(picture_.pixel(y, 0)), 0);
        QCOMPARE(qAlpha(picture_.pixel(y, 31)), 0);
    }
}

void TestProgramIcon::desktopIconShowsTheSamePicture() {
    // The desktop icon is antialiased at 32 x 32, so its pixels differ from the window
    // icon's only where an edge crosses them: every solid pixel of the one is drawn in the
    // other, and every empty pixel of the one is all but empty in the other.
    QImage desktop(HicolorPng(32));
    QVERIFY2(!desktop.isNull(), qPrintable(HicolorPng(32)));
    desktop = desktop.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(desktop.size(), picture_.size());
    QStringList differing;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int a = qAlpha(picture_.pixel(x, y));
            const int b = qAlpha(desktop.pixel(x, y));
            if ((a == 255 && b < 96) || (a == 0 && b > 160)) {
                differing << QStringLiteral("%1,%2").arg(x).arg(y);
            }
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1Char(' '))));
}

void TestProgramIcon::windowIconHasEveryThemeSize_data() {
    QTest::addColumn<int>("size");
    for (int size : vorn::gui::kProgramIconSizes) {
        QTest::addRow("%dx%d", size, size) << size;
    }
}

void TestProgramIcon::windowIconHasEveryThemeSize() {
    QFETCH(int, size);
    const QIcon icon = vorn::gui::ProgramIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
    QCOMPARE(pixmap.size(), QSize(size, size));
    if (size == 32) {
        QCOMPARE(Argb(pixmap), picture_);
    } else {
        // The same rendering that the icon theme installs (compared as a pixmap holds it).
        QCOMPARE(Argb(pixmap, QImage::Format_ARGB32_Premultiplied),
                 QImage(HicolorPng(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TestProgramIcon::toolButtonPicturesStaySharpWhenEnlarged_data() {
    QTest::addColumn<std::function<QIcon()>>("make");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<int>("ratio");
    for (int ratio : {2, 3}) {
        QTest::addRow("open folder x%d", ratio)
            << std::function<QIcon()>(vorn::gui::OpenFolderIcon) << QIcon::Normal << ratio;
        QTest::addRow("open folder greyed x%d", ratio)
            << std::function<QIcon()>(vorn::gui::OpenFolderIcon) << QIcon::Disabled << ratio;
        QTest::addRow("floppy x%d", ratio)
            << std::function<QIcon()>(vorn::gui::FloppyIcon) << QIcon::Normal << ratio;
        QTest::addRow("floppy greyed x%d", ratio)
            << std::function<QIcon()>(vorn::gui::FloppyIcon) << QIcon::Disabled << ratio;
    }
}

void TestProgramIcon::toolButtonPicturesStaySharpWhenEnlarged() {
    QFETCH(std::function<QIcon()>, make);
    QFETCH(QIcon::Mode, mode);
    QFETCH(int, ratio);
    const QIcon icon = make();
    const QImage normal = Argb(icon.pixmap(QSize(20, 20), 1.0, mode));
    QCOMPARE(normal.size(), QSize(20, 20));
    const QImage enlarged = Argb(icon.pixmap(QSize(20, 20), ratio, mode));
    QCOMPARE(enlarged.size(), QSize(20, 20) * ratio);
    QCOMPARE(enlarged,
             normal.scaled(normal.size() * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void TestProgramIcon::iconsAnswerAlikeBeforeAndAfterTheirImagesAreMade_data() {
    QTest::addColumn<std::function<QIcon()>>("make");
    QTest::addRow("program") << std::function<QIcon()>(vorn::gui::ProgramIcon);
    QTest::addRow("open folder") << std::function<QIcon()>(vorn::gui::OpenFolderIcon);
    QTest::addRow("floppy") << std::function<QIcon()>(vorn::gui::FloppyIcon);
}

void TestProgramIcon::iconsAnswerAlikeBeforeAndAfterTheirImagesAreMade() {
    // The icons make their images when first asked for: `fresh` is asked as a window first
    // asks (its sizes, then its first size's normal image), `made` has made every image
    // (asked for a greyed one first). Both must tell the same sizes and show the same
    // images, normal and greyed, at every size and scale.
    QFETCH(std::function<QIcon()>, make);
    QIcon fresh = make();
    const QList<QSize> normal = fresh.availableSizes(QIcon::Normal);
    const QList<QSize> disabled = fresh.availableSizes(QIcon::Disabled);
    QVERIFY(!normal.isEmpty());
    const QImage first = Argb(fresh.pixmap(normal.first(), 1.0));
    QIcon made = make();
    made.pixmap(QSize(64, 64), 1.0, QIcon::Disabled);
    QCOMPARE(made.availableSizes(QIcon::Normal), normal);
    QCOMPARE(made.availableSizes(QIcon::Disabled), disabled);
    QCOMPARE(made.actualSize(normal.first()), fresh.actualSize(normal.first()));
    QCOMPARE(Argb(made.pixmap(normal.first(), 1.0)), first);
    for (const QSize& size : normal) {
        for (qreal scale : {1.0, 2.0}) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                QCOMPARE(Argb(fresh.pixmap(size, scale, mode)),
                         Argb(made.pixmap(size, scale, mode)));
            }
        }
    }
}

void TestProgramIcon::applicationNamesItsDesktopEntry() {
    vorn::gui::InitialiseApplication();
    const QString entry = QGuiApplication::desktopFileName();
    QCOMPARE(entry, QStringLiteral("org.mirtland.Vorn"));
    QVERIFY(QFile::exists(QStringLiteral(VORN_DATA_DIR "/") + entry + ".desktop"));
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(256, 256)));
}

QTEST_MAIN(TestProgramIcon)
#include "tst_programicon.moc"
