#pragma once

// The program's two kinds of box: its own messages (caption "Vorn", the text, one OK
// button, no icon) and the standard error box (the same with the stop icon and the error
// period rule). Both are modal and centred on the screen. Widgets show boxes only through
// here, so that tests can record them instead.

#include <QString>
#include <exception>
#include <functional>
#include <string>

#include "text/messagesink.h"

namespace vorn::gui {

enum class BoxKind { Message, Error };

struct BoxRecord {
    BoxKind kind;
    QString text;  // as shown, the period included
};

// While a recorder is set, boxes are handed to it instead of being shown.
using BoxRecorder = std::function<void(const BoxRecord&)>;
void SetBoxRecorder(BoxRecorder recorder);

void ShowMessage(const QString& text);
// Adds the period unless the message's last byte sorts at or below "." (0x2E).
void ShowError(const QString& message);
QString WithErrorPeriod(const QString& message);

// A message of the program's as a box shows it. Messages are UTF-8; where file names are
// bytes of any kind, a byte that is not UTF-8 stays visible through the text codec.
QString MessageText(const vorn::Message& message);

// Runs a command handler; an error it raises ends it and reaches the standard error box,
// and the program goes on. No exception ever crosses the event loop.
void Guarded(const std::function<void()>& handler);

// Hands the core's messages to ShowMessage.
class BoxMessages final : public vorn::MessageSink {
public:
    void ShowMessage(const vorn::Message& text) override;
};

}  // namespace vorn::gui
