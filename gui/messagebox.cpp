#include "gui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QShowEvent>
#include <utility>

#include "generate/generation.h"
#include "gui/formdialog.h"
#include "gui/textcodec.h"

namespace vorn::gui {
namespace {

BoxRecorder& Recorder() {
    static BoxRecorder recorder;
    return recorder;
}

// A message box that places itself in the middle of the screen once it knows its size.
class CentredBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CentreOnScreen(this);
    }
};

QString Utf8Text(std::string_view utf8) {
#ifdef Q_OS_WIN
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
#else
    return DecodeBytes(utf8);
#endif
}

void Show(BoxKind kind, const QString& text) {
    if (Recorder()) {
        Recorder()(BoxRecord{kind, text});
        return;
    }
    CentredBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                   QStringLiteral("Vorn"), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(kind == BoxKind::Error ? QStringLiteral("ErrorBox")
                                             : QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    // The button's text is the program's own, whatever language Qt's texts are in.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void SetBoxRecorder(BoxRecorder recorder) {
    Recorder() = std::move(recorder);
}

void ShowMessage(const QString& text) {
    Show(BoxKind::Message, text);
}

QString WithErrorPeriod(const QString& message) {
    std::string bytes = EncodeText(message);
    if (!bytes.empty() && static_cast<unsigned char>(bytes.back()) > '.') {
        return message + QLatin1Char('.');
    }
    return message;
}

void ShowError(const QString& message) {
    Show(BoxKind::Error, WithErrorPeriod(message));
}

void Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // Said in words, not by the exception's name.
        ShowError(MessageText(DescribeFailure(IoError(IoFailure::OutOfMemory))));
    } catch (const std::exception& e) {
        ShowError(Utf8Text(e.what()));  // vorn::Error's messages, and the library's ASCII
    } catch (...) {
        ShowError(QStringLiteral("予期しないエラーが発生しました"));
    }
}

QString MessageText(const vorn::Message& message) {
    return Utf8Text(message.utf8());
}

void BoxMessages::ShowMessage(const vorn::Message& text) {
    vorn::gui::ShowMessage(MessageText(text));
}

}  // namespace vorn::gui
