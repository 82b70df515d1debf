#include "tests/support/qt/guitestsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>
#include <QWidget>

#include "app/opendialog.h"
#include "gui/appearance.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Run for a locale of a given ANSI code page (VORN_EXPECT_ACP), a test refuses to run in
// any other: a Windows variant must not pass by testing the wrong code page.
const bool kCodePageChecked = [] {
    const char* expected = std::getenv("VORN_EXPECT_ACP");
    if (expected && *expected && std::strtoul(expected, nullptr, 10) != GetACP()) {
        std::fprintf(stderr, "the ANSI code page is %u, not %s\n", GetACP(), expected);
        std::exit(3);
    }
    return true;
}();

}  // namespace
#endif

QString NonAsciiName() {
#ifdef Q_OS_WIN
    switch (GetACP()) {
        case 932:
            return QStringLiteral("東京ﾘｽﾄ.txt");
        case 1252:
            return QStringLiteral("café-liste.txt");
        default:
            return QStringLiteral("list.txt");
    }
#else
    return QStringLiteral("東京ﾘｽﾄ.txt");
#endif
}

GuiWorld::GuiWorld() {
    vorn::gui::InitialiseApplication();
    vorn::gui::SetUseSystemOpenDialog(false);  // the tests drive Qt's dialog
#ifdef Q_OS_WIN
    // Qt's offscreen platform draws with the fonts of one folder (the IPA faces under
    // Wine), where the Windows faces that the forms name are missing: there they stand in
    // for them as on Linux, so that texts measure as the layout expects.
    for (const QString& face : {vorn::gui::kFacePGothic, vorn::gui::kFaceSystem}) {
        if (!QFontDatabase::hasFamily(face)) {
            QFont::insertSubstitutions(face,
                                       {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
        }
    }
#endif
    QDir(dir_.path()).mkpath(QStringLiteral("work"));
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(workDir());
    hive_ = std::make_unique<vorn::FileHive>(
        (dir_.path() + QStringLiteral("/config/Mirtland/Vorn.reg")).toStdString());
    override_ = std::make_unique<vorn::ScopedHiveOverride>(*hive_);
    vorn::gui::SetBoxRecorder([this](const vorn::gui::BoxRecord& box) { boxes.append(box); });
}

GuiWorld::~GuiWorld() {
    Stop();
    vorn::gui::SetBoxRecorder({});
    override_.reset();
    QDir::setCurrent(previousDir_);
}

void GuiWorld::Start(const std::optional<std::string>& listFile) {
    forms_ = std::make_unique<vorn::gui::Forms>(listFile);
}
void GuiWorld::Stop() {
    forms_.reset();
}

QString GuiWorld::workDir() const {
    return dir_.path() + QStringLiteral("/work");
}

QStringList GuiWorld::boxTexts() const {
    QStringList texts;
    for (const auto& box : boxes) texts << box.text;
    return texts;
}

void GuiWorld::WriteStore(const std::string& valueLines) {
    const QString path = QString::fromStdString(storePath());
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteBytes(path, QByteArray::fromStdString("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\"
                                               "Mirtland\\Vorn]\r\n" +
                                               valueLines + "\r\n"));
}

std::string GuiWorld::ReadStore() const {
    return ReadBytes(QString::fromStdString(storePath())).toStdString();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

QByteArray Golden(const QString& name) {
    QByteArray bytes = ReadBytes(QStringLiteral(VORN_GOLDEN_DIR "/") + name);
    if (bytes.isEmpty()) qFatal("golden file %s missing", qPrintable(name));
    return bytes;
}

std::string DefaultValueLines() {
    std::string lines;
    for (const vorn::SettingDef& def : vorn::kSettings) {
        lines += '"' + std::string(def.name) + "\"=";
        if (def.kind == vorn::SettingKind::Switch) {
            lines += def.defaultOn ? "dword:00000001" : "dword:00000000";
        } else {
            lines += '"' + std::string(def.defaultName) + '"';
        }
        lines += "\r\n";
    }
    return lines;
}

namespace {

void CollectFocusable(QAccessibleInterface* node, QStringList& out) {
    if (!node || !node->isValid()) return;
    if (node->state().focusable) {
        const QObject* object = node->object();
        out << (object ? object->objectName() : QStringLiteral("(no object)")) +
                   QStringLiteral(": ") + node->text(QAccessible::Name);
    }
    for (int i = 0; i < node->childCount(); ++i) CollectFocusable(node->child(i), out);
}

}  // namespace

QStringList FocusableAccessibleNames(QWidget* window) {
    QStringList out;
    CollectFocusable(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

void WhenModal(std::function<void(QWidget*)> answer) {
    // A modal dialog is answered only once it has been up for a few polls: answering it
    // while exec() is still showing it would close it before exec() starts waiting.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    auto seen = std::make_shared<std::pair<QWidget*, int>>(nullptr, 0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            *seen = {nullptr, 0};
            return;
        }
        if (seen->first != modal) *seen = {modal, 0};
        if (++seen->second < 3) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}
