#include "gui/appearance.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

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
    QStringLiteral("IPAPGothic"),          QStringLiteral("IPA Pゴシック"),
    QStringLiteral("IPAGothic"),           QStringLiteral("Noto Sans CJK JP"),
    QStringLiteral("VL PGothic"),          QStringLiteral("TakaoPGothic"),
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

// Pixel art enlarged by whole pixels, each pixel becoming a square of factor × factor.
// Qt smooths a picture that it has to enlarge for a high-density screen, which blurs pixel
// art; enlarged copies let it pick one of the right size instead.
QPixmap Enlarged(const QPixmap& source, int factor) {
    if (factor == 1) return source;
    return source.scaled(source.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Enough for the usual scales of 1, 1.25, 1.5, 2 and 3 device pixels per pixel.
constexpr int kLargestEnlargement = 3;

QIcon WithGreyed(const QPixmap& normal) {
    QIcon icon;
    const QPixmap greyed = Greyed(normal);
    for (int factor = 1; factor <= kLargestEnlargement; ++factor) {
        icon.addPixmap(Enlarged(normal, factor), QIcon::Normal);
        icon.addPixmap(Enlarged(greyed, factor), QIcon::Disabled);
    }
    return icon;
}

// The program's icon as drawn, 32 × 32.
QPixmap ProgramPicture() {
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
    // Two waves on each side, set pixel by pixel so that the sides mirror each other exactly
    // and stay inside the picture: from the wave's top row down, the column of its left
    // pixel. data/icons/org.mirtland.Vorn.svg draws the same picture for the desktop.
    const auto wave = [&p](const QColor& colour, int top, std::initializer_list<int> columns) {
        p.setPen(colour);
        int y = top;
        for (int x : columns) {
            p.drawPoint(x, y);
            p.drawPoint(31 - x, y);
            ++y;
        }
    };
    wave(kTeal, 8, {6, 5, 5, 4, 4, 4, 4, 4, 5, 5, 6});
    wave(kBlue, 6, {4, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4});
    return pixmap;
}

// An icon whose images are made when they are first asked for. The sizes it has are known
// at once (a window manager asks for each of them); `shown`, when given, is the one image
// asked for while the window is first shown (a normal one at one device pixel per pixel),
// made up front. Any other request makes the whole icon, as `make` makes it, which then
// answers that and every later request: the images are those of the icon made up front.
class MadeWhenAskedEngine final : public QIconEngine {
public:
    using Sizes = QList<QSize>;
    MadeWhenAskedEngine(std::function<QIcon()> make, Sizes normal, Sizes disabled,
                        QPixmap shown = {})
        : make_(std::move(make)),
          normal_(std::move(normal)),
          disabled_(std::move(disabled)),
          shown_(std::move(shown)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Whole().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (IsShown(size, mode, state)) return size;
        return Whole().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (IsShown(size, mode, state)) return shown_;
        return Whole().pixmap(size, 1.0, mode, state);
    }
    // `size` in device pixels, `scale` of them per pixel.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (scale == 1.0 && IsShown(size, mode, state)) return shown_;
        return Whole().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (whole_) return whole_->availableSizes(mode, state);
        if (state != QIcon::Off) return {};
        if (mode == QIcon::Normal) return normal_;
        if (mode == QIcon::Disabled) return disabled_;
        return {};
    }
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new MadeWhenAskedEngine(*this); }

private:
    bool IsShown(const QSize& size, QIcon::Mode mode, QIcon::State state) const {
        return !whole_ && !shown_.isNull() && mode == QIcon::Normal && state == QIcon::Off &&
               size == shown_.size();
    }
    const QIcon& Whole() {
        if (!whole_) whole_ = make_();
        return *whole_;
    }

    std::function<QIcon()> make_;
    Sizes normal_, disabled_;
    QPixmap shown_;
    std::optional<QIcon> whole_;
};

// A tool button's picture, normal and greyed, at one, two and three device pixels per pixel;
// the picture itself is what the button first shows.
QIcon PixelArtIcon(const QPixmap& picture) {
    MadeWhenAskedEngine::Sizes sizes;
    for (int factor = 1; factor <= kLargestEnlargement; ++factor) {
        sizes.append(picture.size() * factor);
    }
    return QIcon(
        new MadeWhenAskedEngine([picture] { return WithGreyed(picture); }, sizes, sizes, picture));
}

}  // namespace

void InstallFontSubstitutes() {
#ifndef Q_OS_WIN
    QFont::insertSubstitutions(kFacePGothic, kJapaneseFaces);
    QFont::insertSubstitutions(kFaceSystem, kJapaneseFaces);
#endif
}

QFont FormFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QPixmap ProgramPixmap() {
    // 32 × 32 pixels; on a high-density screen made of as many device pixels per pixel as
    // the densest screen has, rounded up, so that it is drawn sharp there.
    const int factor = std::clamp(static_cast<int>(std::ceil(qGuiApp->devicePixelRatio())), 1,
                                  kLargestEnlargement);
    QPixmap pixmap = Enlarged(ProgramPicture(), factor);
    pixmap.setDevicePixelRatio(factor);
    return pixmap;
}

QIcon ProgramIcon() {
    // The picture itself at 32 x 32, and the desktop icon's renderings of it at the other
    // sizes, so that the window manager and the task bar find a sharp image at any size.
    // Nothing is shown of it where there is no title bar or task bar; elsewhere the
    // platform asks for the sizes that it shows.
    const auto make = [] {
        QIcon icon;
        icon.addPixmap(ProgramPicture());
        for (int size : kProgramIconSizes) {
            if (size == 32) continue;
            icon.addFile(QStringLiteral(":/icons/%1x%1/apps/org.mirtland.Vorn.png").arg(size),
                         QSize(size, size));
        }
        return icon;
    };
    MadeWhenAskedEngine::Sizes sizes{QSize(32, 32)};
    for (int size : kProgramIconSizes) {
        if (size != 32) sizes.append(QSize(size, size));
    }
    return QIcon(new MadeWhenAskedEngine(make, sizes, {}));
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
    p.end();
    return PixelArtIcon(pixmap);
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
    p.end();
    return PixelArtIcon(pixmap);
}

}  // namespace vorn::gui
