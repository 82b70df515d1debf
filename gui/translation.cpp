#include "gui/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vorn::gui {

namespace {

QString TranslationFolder() {
#ifdef Q_OS_WIN
    // The packages put Qt's DLLs and their translations beside the program.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

}  // namespace

QString InstallQtTranslation() {
    // One translator for the application's life, however often start-up runs in a process.
    static QTranslator* installed = nullptr;
    if (installed) return installed->filePath();
    auto translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          TranslationFolder())) {
        delete translator;
        return {};
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return installed->filePath();
}

}  // namespace vorn::gui
