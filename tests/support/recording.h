#pragma once

#include <string>
#include <vector>

#include "text/messagesink.h"

namespace vorntest {

// Keeps every message instead of showing it.
class RecordingMessages final : public vorn::MessageSink {
public:
    void ShowMessage(const vorn::Message& text) override { shown.push_back(text.utf8()); }
    std::vector<std::string> shown;
};

}  // namespace vorntest
