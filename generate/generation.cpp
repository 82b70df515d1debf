#include "generate/generation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "os/filesystem.h"
#include "os/os.h"
#include "registry/filehive.h"
#include "registry/registry.h"
#include "settings/settingsstore.h"
#include "text/escape.h"

namespace vorn {
namespace {

// Compares what a writer writes with a file's bytes as they come, reading the file as far
// as they go: the whole file is never held.
class ComparingSink final : public ByteSink {
public:
    explicit ComparingSink(os::InputFile& file) : file_(file) {}

    void Write(std::string_view bytes) override {
        while (same_ && !bytes.empty()) {
            if (have_ == used_ && !Fill()) {
                same_ = false;
                return;
            }
            const std::size_t n = std::min(bytes.size(), have_ - used_);
            if (std::memcmp(bytes.data(), buffer_.data() + used_, n) != 0) same_ = false;
            used_ += n;
            bytes.remove_prefix(n);
            size_ += n;
        }
    }

    // Whether the file held exactly the bytes written, and no more.
    bool Same() { return same_ && have_ == used_ && !Fill(); }
    std::uint64_t size() const { return size_; }

private:
    bool Fill() {
        IoError error;
        const long long n = file_.Read(buffer_.data(), buffer_.size(), error);
        if (n <= 0) return false;
        have_ = static_cast<std::size_t>(n);
        used_ = 0;
        return true;
    }

    os::InputFile& file_;
    std::array<char, 64 * 1024> buffer_{};
    std::size_t have_ = 0, used_ = 0;
    std::uint64_t size_ = 0;
    bool same_ = true;
};

// Whether the regular file `name` holds what `format` writes for `lines` already; its size
// in `bytes` when it does. A file that cannot be read is not the same.
bool HoldsAlready(const std::string& name, const ClientFileFormat& format, const AddressList& lines,
                  std::uint64_t& bytes) {
    // Only a file that a write would take: another user's file in a shared folder, say, is
    // written (and so refused) as without the comparison.
    IoError error;
    if (!os::IsWritableRegularFile(name, error)) return false;
    os::InputFile file;
    if (!file.Open(name, true, error)) return false;
    ComparingSink compare(file);
    format.write(compare, lines);
    bytes = compare.size();
    return compare.Same();
}

void WriteTarget(TargetResult& result, const AddressList& lines, const OutputOpener& opener,
                 const RunOptions& options) {
    const ClientFileFormat& format = ClientFileOf(result.target);
    if (lines.size() > format.maxLines) {
        // The count would wrap and the client would read a corrupt list.
        result.error.kind = IoFailure::TooManyLines;
        return;
    }
    result.addresses = lines.size() + format.fixedEntries;
    if (options.ifChanged && !result.fileName.empty() &&
        HoldsAlready(result.fileName, format, lines, result.bytes)) {
        result.state = TargetResult::State::Unchanged;
        return;
    }
    IoError error;
    std::unique_ptr<OutputSink> file =
        opener ? opener(result.fileName, error) : os::OpenOutputFile(result.fileName, error);
    if (!file) {
        result.error = error.kind == IoFailure::None ? IoError{IoFailure::Other, {}} : error;
        return;
    }
    format.write(*file, lines);
    if (!file->Commit()) {
        result.error = file->error();
        return;
    }
    result.bytes = file->bytesWritten();
    result.state = TargetResult::State::Written;
}

// `text` kept on one line: a control character of the user's bytes in it shows as \xHH.
Message OneLine(const Message& text) {
    return Message::FromUtf8(EscapeText(text.utf8(), EscapeFor::Line));
}

// Whether the store was refused because someone else could have put it there or changed
// it: the user is told which file, folder or link, beside the run's own sentence.
bool IsSafetyRefusal(IoFailure kind) {
    return kind == IoFailure::ForeignOwner || kind == IoFailure::OpenToOthers ||
           kind == IoFailure::UnsafeLink || kind == IoFailure::ForeignFile ||
           kind == IoFailure::FileTooLarge;
}

Message ClosingMessage(const RunResult& run) {
    if (run.Succeeded()) return kMsgFilesWritten;
    Message text = kMsgSomeFilesFailed;
    for (const TargetResult& t : run.targets) {
        if (t.state != TargetResult::State::Failed) continue;
        text += "\n";
        text += ClientFileOf(t.target).name;
        text += ": ";
        // Each name and reason on its line, whatever the user's bytes in them hold.
        if (t.fileName.empty()) {
            text += "(ファイル名なし)";
        } else {
            text += OneLine(Message() += UserText(t.fileName));
        }
        text += "\n    ";
        text += OneLine(DescribeFailure(t.error));
    }
    return text;
}

}  // namespace

bool RunResult::Succeeded() const {
    if (!keyOpened) return false;
    for (const TargetResult& t : targets) {
        if (t.state == TargetResult::State::Failed) return false;
    }
    return true;
}

RunResult RunGeneration(const AddressList& lines, MessageSink& messages,
                        const std::function<void(const TargetResult&)>& onTarget,
                        const OutputOpener& opener, const RunOptions& options) {
    RunResult run;
    {
        TRegistry own;
        TRegistry& registry = options.settings ? *options.settings : own;
        if (!options.settings && !OpenSettingsKey(registry, KeyOpen::Existing)) {
            run.message = kMsgRegistryUnreadable;
            const IoError& failure = registry.failure();
            if (IsSafetyRefusal(failure.kind)) {
                // The reasons of a refusal name the file or folder, but for the size's.
                Message why;
                if (failure.kind == IoFailure::FileTooLarge) {
                    ((why += "「") += UserText(failure.subject)) += "」: ";
                }
                why += DescribeStoreFailure(failure);
                run.message += "\n";
                run.message += OneLine(why);
            }
            messages.ShowMessage(run.message);
            return run;
        }
        run.keyOpened = true;
        for (const ClientFileFormat& format : kClientFiles) {
            const SettingPair settings = format.settings;
            TargetResult result;
            result.target = format.file;
            if (ReadSwitch(registry, settings.enabled)) {
                result.fileName = ReadFileName(registry, settings.fileName);
                result.state = TargetResult::State::Failed;
                WriteTarget(result, lines, opener, options);
            }
            run.targets.push_back(result);
            if (onTarget) onTarget(result);
        }
    }  // the key is closed before the message is shown
    run.message = ClosingMessage(run);
    messages.ShowMessage(run.message);
    return run;
}

Message DescribeStoreFailure(const IoError& error) {
    if (error.kind == IoFailure::FileTooLarge && !error.subject.empty()) {
        return Message::FromUtf8("ファイルが大きすぎるため読み込みません（上限は " +
                                 std::to_string(FileHive::kMaxFileSize >> 20) + " MB です）");
    }
    return DescribeFailure(error);
}

Message DescribeFailure(const IoError& error) {
    Message text;
    switch (error.kind) {
        case IoFailure::None:
            return {};
        case IoFailure::EmptyName:
            return "ファイル名が設定されていません";
        case IoFailure::NotFound:
            text = "ファイルまたはフォルダが見つかりません";
            break;
        case IoFailure::ReadOnly:
            return "読み取り専用のファイルです";
        case IoFailure::IsDirectory:
            return "フォルダの名前です";
        case IoFailure::AccessDenied:
            text = "アクセスが拒否されました";
            break;
        case IoFailure::DiskFull:
            text = "ディスクの空き容量が足りません";
            break;
        case IoFailure::NameTooLong:
            text = "ファイル名が長すぎます";
            break;
        case IoFailure::NotRegular:
            text = "通常のファイルではありません";
            break;
        case IoFailure::TooManyLines:
            return Message::FromUtf8("アドレスが " + std::to_string(kMacMaxLines) +
                                     " 行を超えるため、Mac版の形式では書けません");
        case IoFailure::UnsafeLink:
            text = "「";
            text += UserText(error.subject);
            text +=
                "」は誰でも書き込める共有フォルダに他のユーザーが置いたシンボリックリンクの"
                "ため、たどりません";
            break;
        case IoFailure::Changed:
            text = "開いている間にファイルが別のものに置き換えられたため、書き込みません";
            break;
        case IoFailure::Busy:
            text = "ほかのプログラムがこのファイルを書き込み中です（";
            text += Message::FromUtf8(std::to_string(os::fs::kOverwriteLockWaitSeconds));
            text += " 秒待ちました）";
            break;
        case IoFailure::NoReader:
            text = "読み手のいないパイプです";
            break;
        case IoFailure::Scratch:
            text = "作業用フォルダ「";
            text += UserText(error.subject);
            text += "」を使えません";
            break;
        case IoFailure::ForeignFile:
            text = "「";
            text += UserText(error.subject);
            text +=
                "」は他のユーザーも書き込める共有フォルダにある他のユーザーのファイルの"
                "ため、使いません";
            break;
        case IoFailure::SharedLinks:
            text =
                "他のユーザーも書き込める共有フォルダにあり、ほかの名前も持つファイルの"
                "ため、書き込みません（ほかの名前は他のユーザーが置いたものかもしれません）";
            break;
        case IoFailure::FileTooLarge:
            text = "書き込めるファイルの大きさの上限を超えました";
            break;
        case IoFailure::ForeignOwner:
            text = "「";
            text += UserText(error.subject);
            text += "」は他のユーザーのものです";
            break;
        case IoFailure::OpenToOthers:
            text = "「";
            text += UserText(error.subject);
            text += "」は他のユーザーも書き込めます";
            break;
        case IoFailure::OutOfMemory:
            text = "メモリが足りません";
            break;
        case IoFailure::Other:
            text = "書き込みに失敗しました";
            break;
    }
    if (!error.detail.empty()) {
        text += " (";
        text += Message::FromUtf8(error.detail);
        text += ")";
    }
    if (error.unchanged) text += "。ファイルの内容は変わっていません";
    return text;
}

}  // namespace vorn
