#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"

namespace vorntest {

// Keeps every message instead of showing it.
class RecordingMessages final : public vorn::MessageSink {
public:
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

}  // namespace vorntest
