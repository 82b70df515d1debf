#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "gui/messagebox.h"
#include "registry/filehive.h"
#include "registry/registry.h"

// One isolated world for a window test: a store file in a temporary folder, a working
// folder that is the current directory, and boxes recorded instead of shown.
class GuiWorld {
public:
    GuiWorld();
    ~GuiWorld();

    // Creates the three windows as start-up does; with `listFile` as when the program is
    // given that file on its command line.
    void Start(const std::optional<std::string>& listFile = std::nullopt);
    // Destroys them, as at the end of the program.
    void Stop();

    QString workDir() const;
    std::string storePath() const { return hive_->path(); }
    vorn::FileHive& hive() { return *hive_; }

    QList<vorn::gui::BoxRecord> boxes;
    // Texts of the boxes only.
    QStringList boxTexts() const;

    // Writes a store file with these value lines under the settings key.
    void WriteStore(const std::string& valueLines);
    std::string ReadStore() const;

private:
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<vorn::FileHive> hive_;
    std::unique_ptr<vorn::ScopedHiveOverride> override_;
    std::unique_ptr<vorn::gui::Forms> forms_;
};

QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray Golden(const QString& name);

// A file name with characters beyond ASCII that the system's names can hold: Japanese
// (kanji and half-width katakana) on Linux and in a Japanese Windows locale (code page
// 932), Western European in code page 1252.
QString NonAsciiName();

// The full default store's value lines, as the first run writes them.
std::string DefaultValueLines();

class QWidget;

// What assistive technology reads of `window` through QAccessible: each control that can
// take the focus, as "objectName: accessible name", depth first.
QStringList FocusableAccessibleNames(QWidget* window);

// Runs `answer` on the next modal widget once it is shown, from the event loop.
void WhenModal(std::function<void(QWidget*)> answer);
