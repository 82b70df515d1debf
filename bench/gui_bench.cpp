// The text area: a 65,534-line list loaded into the main window's Memo1 and read back for
// a run, beside a bare QPlainTextEdit of the same size and settings taking the same text.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <memory>

#include "app/vornMain.h"
#include "benchsupport.h"
#include "cases.h"
#include "registry/filehive.h"
#include "registry/registry.h"

namespace vorn::bench {
namespace {

struct GuiFixture {
    ScratchDir dir;
    FileHive hive{dir.File("config/Mirtland/Vorn.reg")};
    std::unique_ptr<ScopedHiveOverride> use;
    std::unique_ptr<TSDIAppForm> form;
    std::unique_ptr<QPlainTextEdit> bare;
    std::string listPath;
    QString listText;

    GuiFixture() {
        use = std::make_unique<ScopedHiveOverride>(hive);
        form = std::make_unique<TSDIAppForm>();
        form->show();
        bare = std::make_unique<QPlainTextEdit>();
        bare->setFont(form->Memo1->font());
        bare->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        bare->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        bare->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bare->resize(form->Memo1->size());
        bare->show();
        QApplication::processEvents();

        std::string bytes;
        for (const std::string& line : AddressLines(65534)) bytes += line + "\r\n";
        listPath = dir.File("list.txt");
        WriteFileOrDie(listPath, bytes);
        listText = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
};

std::unique_ptr<GuiFixture>& FixtureSlot() {
    static std::unique_ptr<GuiFixture> fixture;
    return fixture;
}

GuiFixture& Fixture() {
    auto& slot = FixtureSlot();
    if (!slot) slot = std::make_unique<GuiFixture>();
    return *slot;
}

}  // namespace

void ReleaseGuiCases() {
    FixtureSlot().reset();
}

void RegisterGuiCases() {
    AddCase(
        "text area: load 65534 lines (file -> Memo1)",
        "QPlainTextEdit::setPlainText of the same text, already a QString",
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            for (auto _ : state) {
                f.form->LoadList(f.listPath);
                QApplication::processEvents();
            }
        },
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            for (auto _ : state) {
                f.bare->setPlainText(f.listText);
                QApplication::processEvents();
            }
        });
    AddCase(
        "text area: read back 65534 lines for a run",
        "QPlainTextEdit::toPlainText of the same text",
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            f.form->LoadList(f.listPath);
            for (auto _ : state) {
                AddressList list = f.form->AddressList();
                if (list.size() != 65534) state.SkipWithError("wrong number of lines");
                benchmark::DoNotOptimize(list);
            }
        },
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            f.bare->setPlainText(f.listText);
            for (auto _ : state) benchmark::DoNotOptimize(f.bare->toPlainText());
        });
}

}  // namespace vorn::bench
