// A whole session leaves nothing in the user's configuration folder but the settings store.

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include "app/about/About.h"
#include "app/application.h"
#include "app/vornMain.h"
#include "gui/messagebox.h"
#include "settings/setup.h"
#include "tests/support/qt/guitestsupport.h"

namespace {
// Set before the application object exists, so that everything in the process sees it.
QTemporaryDir* scratch = nullptr;

QString ConfigDir() {
    return scratch->path() + QStringLiteral("/config");
}

QStringList FilesBelow(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isDir()) files << QDir(dir).relativeFilePath(it.filePath());
    }
    files.sort();
    return files;
}
}  // namespace

class TestConfigFolder : public QObject {
    Q_OBJECT

private slots:
    void sessionLeavesOnlyTheStore();
};

void TestConfigFolder::sessionLeavesOnlyTheStore() {
    QDir().mkpath(scratch->path() + QStringLiteral("/work"));
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(scratch->path() + QStringLiteral("/work"));
    QList<vorn::gui::BoxRecord> boxes;
    vorn::gui::SetBoxRecorder([&](const vorn::gui::BoxRecord& box) { boxes.append(box); });

    vorn::gui::InitialiseApplication();
    {
        vorn::gui::Forms forms;
        SDIAppForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(SDIAppForm));

        bool sawOpenDialog = false;
        WhenModal([&](QWidget* modal) {
            sawOpenDialog = qobject_cast<QFileDialog*>(modal) != nullptr;
            static_cast<QDialog*>(modal)->reject();
        });
        SDIAppForm->OpenItem->trigger();
        QVERIFY(sawOpenDialog);

        bool sawSettings = false;
        WhenModal([&](QWidget* modal) {
            sawSettings = modal == Setup1;
            modal->close();  // the close box: nothing stored
        });
        SDIAppForm->Option->trigger();
        QVERIFY(sawSettings);

        SDIAppForm->ExitItem->trigger();
        QVERIFY(!SDIAppForm->isVisible());
    }  // the windows go as at the end of the program
    QCoreApplication::processEvents();

    vorn::gui::SetBoxRecorder({});
    QDir::setCurrent(previousDir);
    QVERIFY(boxes.isEmpty());
    QCOMPARE(FilesBelow(ConfigDir()), QStringList({QStringLiteral("Mirtland/Vorn.reg")}));
}

int main(int argc, char** argv) {
    QTemporaryDir dir;
    scratch = &dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigDir()));
    QApplication app(argc, argv);
    TestConfigFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configfolder.moc"
