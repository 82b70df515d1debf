#pragma once

#include "text/message.h"

namespace vorn {

// Where the program's own messages go: a message box in the windows, standard error in
// the command-line tool, a list in the tests. The caller waits until it returns.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const Message& text) = 0;
};

}  // namespace vorn
