// The text area: a 65,534-line list loaded into the main window's Memo1 and read back for
// a run, beside a bare QPlainTextEdit of the same size and settings taking the same text;
// and the marks of the lines that are no address, loading such a list and typing after it,
// beside the same window without them.

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "app/linemarks.h"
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
    // The main window as it was before its text area marked lines.
    std::unique_ptr<TSDIAppForm> unmarked;
    std::string listPath;
    QString listText;
    std::string markedListPath;  // every fourth line no address

    GuiFixture() {
        use = std::make_unique<ScopedHiveOverride>(hive);
        form = std::make_unique<TSDIAppForm>();
        form->show();
        unmarked = std::make_unique<TSDIAppForm>();
        delete unmarked->Memo1->findChild<gui::LineMarks*>();
        unmarked->show();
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

        // Typing errors among the addresses, one line in four, so that lines in view are
        // marked wherever the view stands: a blank after the address, a number above 255, a
        // letter, an empty line.
        std::string marked;
        const std::vector<std::string> lines = AddressLines(65534);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i % 4 != 1) {
                marked += lines[i];
            } else if ((i / 4) % 4 < 3) {
                marked += lines[i] + " 6x"[(i / 4) % 4];
            }
            marked += "\r\n";
        }
        markedListPath = dir.File("marked.txt");
        WriteFileOrDie(markedListPath, marked);
    }
};

// What the text area's user types to add a line at the end: a line that is no address
// (above 255), a line break, and as many backspaces again, each key handled with what it
// brings about, the painting of the text area included, before the next.
constexpr const char kTypedLine[] = "192.168.1.256";
constexpr int kTypedKeys = 2 * (sizeof kTypedLine - 1 + 1);

void Key(QWidget* widget, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

void TypeLineAtEnd(QPlainTextEdit* memo) {
    for (const char* c = kTypedLine; *c; ++c) {
        const int key = *c == '.' ? Qt::Key_Period : Qt::Key_0 + (*c - '0');
        Key(memo, key, QString(QLatin1Char(*c)));
    }
    Key(memo, Qt::Key_Return, QStringLiteral("\r"));
    for (int i = 0; i < kTypedKeys / 2; ++i) {
        Key(memo, Qt::Key_Backspace, QStringLiteral("\b"));
    }
}

// The text area holding the list with errors, its cursor at the end and the end in view.
void LoadForTyping(TSDIAppForm& form, const std::string& path) {
    form.LoadList(path);
    form.Memo1->moveCursor(QTextCursor::End);
    QApplication::processEvents();
}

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
    CaseOptions readBack;
    readBack.aim = 1.25;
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
        },
        readBack);

    CaseOptions aim;
    aim.aim = 1.1;
    AddCase(
        "text area, marked: load 65534 lines",
        "the same load into the main window without the marks",
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            for (auto _ : state) {
                f.form->LoadList(f.markedListPath);
                QApplication::processEvents();
            }
        },
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            for (auto _ : state) {
                f.unmarked->LoadList(f.markedListPath);
                QApplication::processEvents();
            }
        },
        aim);
    CaseOptions perKey = aim;
    perKey.perUnit = kTypedKeys;
    perKey.unit = "key";
    AddCase(
        "text area, marked: type after 65534 lines",
        "the same keys in the main window without the marks",
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            LoadForTyping(*f.form, f.markedListPath);
            for (auto _ : state) TypeLineAtEnd(f.form->Memo1);
        },
        [](benchmark::State& state) {
            GuiFixture& f = Fixture();
            LoadForTyping(*f.unmarked, f.markedListPath);
            for (auto _ : state) TypeLineAtEnd(f.unmarked->Memo1);
        },
        perKey);
}

}  // namespace vorn::bench
