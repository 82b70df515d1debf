#include "app/appearance.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn::gui {
namespace {

// The sixteen colours the pictures are drawn in.
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kOlive(128, 128, 0);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kAqua(0, 255, 255);

const QStringList kJapaneseFaces = {
    QStringLiteral("IPAPGothic"),      QStringLiteral("IPA Pゴシック"),
    QStringLiteral("IPAGothic"),       QStringLiteral("Noto Sans CJK JP"),
    QStringLiteral("VL PGothic"),      QStringLiteral("TakaoPGothic"),
    QStringLiteral("Droid Sans Fallback"),
};

QPixmap Canvas(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The disabled image: the picture's outline in grey, embossed in white, as the classic
// tool buttons show it.
QPixmap Greyed(const QPixmap& source) {
    QImage mask = source.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage shape(mask.size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            QColor c = mask.pixelColor(x, y);
            if (c.alpha() > 0 && c.lightness() < 200) shape.setPixelColor(x, y, kGray);
        }
    }
    QPixmap out = Canvas(source.width());
    QPainter p(&out);
    QImage white = shape;
    for (int y = 0; y < white.height(); ++y) {
        for (int x = 0; x < white.width(); ++x) {
            if (white.pixelColor(x, y).alpha() > 0) white.setPixelColor(x, y, kWhite);
        }
    }
    p.drawImage(1, 1, white);
    p.drawImage(0, 0, shape);
    return out;
}

QIcon WithGreyed(const QPixmap& normal) {
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(Greyed(normal), QIcon::Disabled);
    return icon;
}

}  // namespace

void InstallFontSubstitutes() {
    QFont::insertSubstitutions(kFacePGothic, kJapaneseFaces);
    QFont::insertSubstitutions(kFaceSystem, kJapaneseFaces);
}

QFont FormFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QPixmap ProgramPixmap() {
    QPixmap pixmap = Canvas(32);
    QPainter p(&pixmap);
    // A screen on a stand, sending waves to both sides.
    p.setPen(kBlack);
    p.setBrush(kSilver);
    p.drawRect(7, 6, 17, 14);
    p.setBrush(kNavy);
    p.drawRect(9, 8, 13, 10);
    p.setPen(kAqua);
    p.drawLine(11, 11, 19, 11);
    p.drawLine(11, 14, 17, 14);
    p.setPen(kBlack);
    p.setBrush(kGray);
    p.drawRect(13, 21, 5, 3);
    p.setBrush(kSilver);
    p.drawRect(9, 24, 13, 3);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 0; r < 2; ++r) {
        p.setPen(QPen(r == 0 ? kTeal : kBlue, 1));
        QRect left(1 - 2 * r, 7 - 2 * r, 8 + 4 * r, 12 + 4 * r);
        p.drawArc(left.translated(-1, 0), 100 * 16, 160 * 16);
        QRect right(23 - 2 * r, 7 - 2 * r, 8 + 4 * r, 12 + 4 * r);
        p.drawArc(right.translated(1, 0), -80 * 16, 160 * 16);
    }
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    icon.addPixmap(ProgramPixmap());
    return icon;
}

QIcon OpenFolderIcon() {
    QPixmap pixmap = Canvas(20);
    QPainter p(&pixmap);
    p.setPen(kBlack);
    // The folder's back with its tab.
    p.setBrush(kOlive);
    p.drawPolygon(QPolygon({{2, 5}, {7, 5}, {8, 7}, {15, 7}, {15, 16}, {2, 16}}));
    // A sheet standing in it.
    p.setBrush(kWhite);
    p.drawRect(5, 3, 8, 8);
    // The opened front, tipped forward.
    p.setBrush(kYellow);
    p.drawPolygon(QPolygon({{2, 16}, {5, 9}, {18, 9}, {15, 16}}));
    return WithGreyed(pixmap);
}

QIcon FloppyIcon() {
    QPixmap pixmap = Canvas(20);
    QPainter p(&pixmap);
    p.setPen(kBlack);
    p.setBrush(kNavy);
    p.drawPolygon(QPolygon({{2, 2}, {16, 2}, {18, 4}, {18, 18}, {2, 18}}));
    // The metal shutter with its window.
    p.setBrush(kSilver);
    p.drawRect(6, 2, 8, 6);
    p.setBrush(kNavy);
    p.drawRect(11, 3, 2, 4);
    // The label.
    p.setBrush(kWhite);
    p.drawRect(4, 11, 12, 7);
    p.setPen(kGray);
    p.drawLine(6, 13, 14, 13);
    p.drawLine(6, 15, 14, 15);
    return WithGreyed(pixmap);
}

}  // namespace vorn::gui
