// The system's open dialog, GetOpenFileNameW, behind Qt's face of it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: commdlg.h needs its definitions.
#include <commdlg.h>

#include <QDir>
#include <QWidget>
#include <algorithm>
#include <optional>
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

// Shows GetOpenFileNameW, modal to `owner` when it is one of the system's windows (null or
// anything else, such as a window of Qt's offscreen platform, makes the dialog stand
// alone). `filter` is the dialog's list of file types: pairs of a label and its pattern,
// each ended by NUL, the list by another NUL; the first is selected. Returns the chosen
// file's full path, nothing when the user cancels.
std::optional<std::wstring> ChooseFileToOpen(void* owner, const std::wstring& filter,
                                             const std::wstring& directory,
                                             const std::wstring& fileName) {
    // Room for the longest path the system takes.
    std::vector<wchar_t> file(32768, L'\0');
    if (fileName.size() < file.size()) std::copy(fileName.begin(), fileName.end(), file.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    HWND ownerWindow = static_cast<HWND>(owner);
    ofn.hwndOwner = ownerWindow && IsWindow(ownerWindow) ? ownerWindow : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = directory.c_str();
    // No title or default extension of its own; the read-only box hidden. Without
    // OFN_NOCHANGEDIR the chosen file's folder becomes the current directory.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    return std::wstring(file.data());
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
    // The owner's window as the system knows it (on Qt's offscreen platform, none of the
    // system's).
    void* ownerWindow = owner ? reinterpret_cast<void*>(owner->window()->winId()) : nullptr;
    const std::optional<std::wstring> chosen =
        ChooseFileToOpen(ownerWindow, filter, initialDir, fileName.toStdWString());
    return chosen ? QString::fromStdWString(*chosen) : QString();
}

}  // namespace vorn::gui
