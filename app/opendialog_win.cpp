#include <windows.h>
// windows.h first: commdlg.h needs its definitions.
#include <commdlg.h>

#include <QDir>
#include <QWidget>
#include <string>
#include <vector>

#include "app/opendialog.h"

namespace vorn::gui {
namespace {

bool& UseSystem() {
    static bool use = true;
    return use;
}

// "label (pattern)" becomes label, NUL, pattern, NUL.
void AppendFilter(std::wstring& out, const QString& entry) {
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
    const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
    const QString pattern =
        open >= 0 && close > open ? entry.mid(open + 1, close - open - 1) : QStringLiteral("*.*");
    out += entry.toStdWString();
    out += L'\0';
    out += pattern.toStdWString();
    out += L'\0';
}

}  // namespace

bool UseSystemOpenDialog() {
    return UseSystem();
}

void SetUseSystemOpenDialog(bool use) {
    UseSystem() = use;
}

QString RunSystemOpenDialog(QWidget* owner, const QStringList& filters, const QString& directory,
                            const QString& fileName) {
    std::wstring filter;
    for (const QString& entry : filters) AppendFilter(filter, entry);
    filter += L'\0';
    const std::wstring initialDir = QDir::toNativeSeparators(directory).toStdWString();
    // Room for the longest path the system takes.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring name = fileName.toStdWString();
    if (name.size() < file.size()) std::copy(name.begin(), name.end(), file.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    // Modal to the owner's window when it is a window of the system's (not on Qt's
    // offscreen platform).
    HWND ownerWindow = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    ofn.hwndOwner = ownerWindow && IsWindow(ownerWindow) ? ownerWindow : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = initialDir.c_str();
    // No title or default extension of its own; the read-only box hidden. Without
    // OFN_NOCHANGEDIR the chosen file's folder becomes the current directory.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&ofn)) return {};
    return QString::fromWCharArray(file.data());
}

}  // namespace vorn::gui
