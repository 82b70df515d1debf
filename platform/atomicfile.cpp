// Output files, the same on every system over the few calls of platform/filesystem.h.
//
// A file is written so that a failure leaves the old content, and so that everyone else
// still sees the same file afterwards: the same owner, security, and every name of it.
//
// - Replace: the usual way. The bytes go to a temporary file beside the old one, which
//   takes over the old file's mode and owner (on Windows its security), and the commit
//   renames it over the old one.
// - In place: where a new file would not be the same file: the old one has more than one
//   name, its owner cannot be given to a new file, or no new file may be made in its
//   folder. The bytes are held until the commit, which reserves room for all of them
//   before the first old byte changes (a full disk then fails with the old content
//   intact), overwrites the file, cuts it to length and flushes it.
// - Direct: a device or a pipe is written as the bytes come, as a plain open would.

#include <memory>

#include "platform/filesystem.h"
#include "platform/platform.h"

namespace vorn::platform {
namespace {

class AtomicFile final : public OutputSink {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() override { Discard(); }

    bool Open(const std::string& name, unsigned newFileMode, IoError& error) {
        if (name.empty()) {
            error = fs::Failure(IoFailure::EmptyName);
            return false;
        }
        if (!fs::InspectTarget(name, target_, error)) return false;
        switch (target_.kind) {
            case fs::TargetKind::Missing:
                return OpenReplacement(newFileMode, error);
            case fs::TargetKind::Regular:
                return OpenExisting(newFileMode, error);
            case fs::TargetKind::Device:
            case fs::TargetKind::Pipe:
                strategy_ = Strategy::Direct;
                return fs::OpenDirect(target_, file_, error);
            case fs::TargetKind::Directory:
                error = fs::Failure(IoFailure::IsDirectory);
                return false;
            case fs::TargetKind::Other:
                break;
        }
        error = fs::Failure(IoFailure::NotRegular);
        return false;
    }

    void Write(std::string_view bytes) override {
        if (error_ || !file_.isOpen()) return;
        written_ += bytes.size();
        if (strategy_ == Strategy::InPlace) {
            held_.append(bytes);
            return;
        }
        IoError e;
        if (!file_.WriteAll(bytes, e)) Fail(e);
    }

    bool Commit() override {
        if (!file_.isOpen()) {
            Fail(fs::Failure(IoFailure::Other));
            return false;
        }
        switch (strategy_) {
            case Strategy::Replace:
                return CommitReplacement();
            case Strategy::InPlace:
                return CommitInPlace();
            case Strategy::Direct:
                break;
        }
        return CommitDirect();
    }

    const IoError& error() const override { return error_; }
    std::uint64_t bytesWritten() const override { return written_; }

private:
    enum class Strategy { Replace, InPlace, Direct };

    // A regular file that stands there already.
    bool OpenExisting(unsigned newFileMode, IoError& error) {
        if (target_.markedReadOnly) {
            error = fs::Failure(IoFailure::ReadOnly);
            return false;
        }
        if (!fs::MayWrite(target_, error)) return false;
        if (target_.linked) return OpenInPlace(error);
        IoError tempError;
        switch (fs::CreateTemporary(target_, newFileMode, file_, temp_, tempError)) {
            case fs::TempOutcome::Created:
                strategy_ = Strategy::Replace;
                return true;
            case fs::TempOutcome::FolderRefused:
            case fs::TempOutcome::IdentityLost:
                return OpenInPlace(error);
            case fs::TempOutcome::Failed:
                break;
        }
        error = tempError;
        return false;
    }

    bool OpenReplacement(unsigned newFileMode, IoError& error) {
        if (fs::CreateTemporary(target_, newFileMode, file_, temp_, error) !=
            fs::TempOutcome::Created) {
            return false;
        }
        strategy_ = Strategy::Replace;
        return true;
    }

    bool OpenInPlace(IoError& error) {
        strategy_ = Strategy::InPlace;
        return fs::OpenInPlace(target_, file_, error);
    }

    // Flush, close, rename over the old file, flush the folder.
    bool CommitReplacement() {
        IoError e;
        if (!error_ && !file_.Sync(e)) Fail(e);
        if (!file_.Close(e)) Fail(e);
        if (!error_ && !fs::RenameOver(temp_, target_, e)) Fail(e);
        if (error_) {
            fs::RemoveFile(temp_);
            temp_.clear();
            return false;
        }
        temp_.clear();
        fs::SyncFolder(ParentDirectory(target_.path));
        return true;
    }

    // Reserve, overwrite, cut, flush: nothing of the old content changes before the room
    // for the new content is there.
    bool CommitInPlace() {
        IoError e;
        if (!error_) {
            const std::uint64_t size = held_.size();
            if (!file_.Reserve(size, e) || !file_.WriteAllAt(held_, 0, e) ||
                !file_.Truncate(size, e) || !file_.Sync(e)) {
                Fail(e);
            }
        }
        std::string().swap(held_);
        if (!file_.Close(e)) Fail(e);
        return !error_;
    }

    // A device or pipe has nothing to flush; only the close can still fail.
    bool CommitDirect() {
        IoError e;
        if (!file_.Close(e)) Fail(e);
        return !error_;
    }

    void Fail(const IoError& e) {
        if (!error_) error_ = e.kind == IoFailure::None ? fs::Failure(IoFailure::Other) : e;
    }

    void Discard() {
        file_ = fs::NativeFile();
        if (!temp_.empty()) {
            fs::RemoveFile(temp_);
            temp_.clear();
        }
    }

    fs::Target target_;
    Strategy strategy_ = Strategy::Replace;
    fs::NativeFile file_;
    std::string temp_;  // the replacement's name while it is not renamed
    std::string held_;  // written in place: everything, until the commit
    IoError error_;
    std::uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<OutputSink> OpenOutputFile(const std::string& name, IoError& error) {
    auto file = std::make_unique<AtomicFile>();
    if (!file->Open(name, 0666, error)) return nullptr;
    return file;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode,
                         IoError& error) {
    AtomicFile file;
    if (!file.Open(path, mode, error)) return false;
    file.Write(bytes);
    if (!file.Commit()) {
        error = file.error();
        return false;
    }
    return true;
}

}  // namespace vorn::platform
