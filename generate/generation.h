#pragma once

// The generation run: writes every enabled client file from the address list and reports
// the outcome in one message.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generate/addresslist.h"
#include "generate/clientfiles.h"
#include "os/bytesink.h"
#include "settings/settingsstore.h"
#include "text/messagesink.h"

namespace vorn {

inline constexpr const char* kMsgRegistryUnreadable = "レジストリを読み込むことができませんでした";
inline constexpr const char* kMsgFilesWritten = "設定ファイルを出力しました";
inline constexpr const char* kMsgSomeFilesFailed = "次の設定ファイルを出力できませんでした";

struct TargetResult {
    // Unchanged: the file held the new bytes already and was left as it was.
    enum class State { Disabled, Written, Unchanged, Failed };

    ClientFile target = ClientFile::Win32;
    State state = State::Disabled;
    std::string fileName;  // as read from the settings (empty when disabled)
    IoError error;         // why it failed
    std::uint64_t bytes = 0;
    std::uint64_t addresses = 0;  // the addresses the file carries, its fixed one included
};

struct RunResult {
    bool keyOpened = false;
    std::vector<TargetResult> targets;  // the targets processed, in order
    Message message;                    // the closing message shown

    bool Succeeded() const;
};

// Opens an output file for writing: os/'s, replaced whole, unless a test says otherwise.
using OutputOpener =
    std::function<std::unique_ptr<OutputSink>(const std::string& name, IoError& error)>;

struct RunOptions {
    // A regular file that holds the new bytes already is not opened for writing at all:
    // its inode and times stay, for the tools that copy files that changed.
    bool ifChanged = false;
    // The settings key, opened by the caller, that the run takes every value from, so
    // that what the caller read of it (the list's name) and the run's values are of one
    // version; null: the run opens its own.
    TRegistry* settings = nullptr;
};

// One generation run over `lines`, with the settings as they stand in the store. The
// closing message goes to `messages`; `onTarget` hears of each target as it is finished.
// A settings value that cannot be read throws vorn::Error: the targets before it stay
// written and no closing message is shown.
RunResult RunGeneration(const AddressList& lines, MessageSink& messages,
                        const std::function<void(const TargetResult&)>& onTarget = {},
                        const OutputOpener& opener = {}, const RunOptions& options = {});

// The user's words for why a file could not be used.
Message DescribeFailure(const IoError& error);
// The same for the settings store, whose file is refused past its size.
Message DescribeStoreFailure(const IoError& error);

}  // namespace vorn
