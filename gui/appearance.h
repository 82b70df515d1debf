#pragma once

// Fonts and pictures of the windows.

#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace vorn::gui {

// The forms name the Windows faces "ＭＳ Ｐゴシック" and "System". Windows has them and uses
// them as they are; elsewhere they are mapped to installed Japanese faces (IPA P Gothic
// first) so that every text renders.
void InstallFontSubstitutes();

// A face of the forms at a character height in pixels (96 dots per inch).
QFont FormFont(const QString& family, int pixelHeight);

inline const QString kFacePGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kFaceSystem = QStringLiteral("System");

// The program's icon, 32 × 32 in sixteen colours. ProgramPixmap() is made of whole device
// pixels for the densest screen, so that it stays sharp there; ProgramIcon() adds the
// desktop icon's renderings of the same picture at the other sizes of the icon theme.
inline constexpr int kProgramIconSizes[] = {VORN_ICON_SIZES};  // from data/icons/sizes
QPixmap ProgramPixmap();
QIcon ProgramIcon();

// The tool buttons' pictures, 20 × 20, each with a greyed image for the disabled state.
QIcon OpenFolderIcon();
QIcon FloppyIcon();

}  // namespace vorn::gui
