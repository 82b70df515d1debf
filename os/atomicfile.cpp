// Output files, the same on every system over the few calls of os/filesystem.h: this
// file only chooses and sequences the ways a file is written; how a temporary is named,
// made and put in place is each back end's own.
//
// A file is written so that a failure leaves the old content, and so that everyone else
// still sees the same file afterwards: the same owner, security, and every name of it.
//
// - Replace: the usual way. The bytes go to a temporary file beside the old one, which
//   takes over the old file's mode, owner, ACL and extended attributes (on Windows its
//   security), and the commit renames it over the old one. The temporary has no name
//   until then where the system allows; temporaries that a killed writer left beside the
//   file are removed when the file is next written.
// - In place: where a new file would not be the same file: the old one has more than one
//   name, its owner or attributes cannot be given to a new file, or no new file may be
//   made in its folder. The bytes are held until the commit (in memory, or in an
//   anonymous scratch file once they outgrow kHeldInMemory), which takes the writers'
//   lock on the file, reserves room for all of them before the first old byte changes (a
//   full disk then fails with the old content intact, and the file is cut back to its old
//   length), overwrites the file in one pass, cuts it to length and flushes it. A signal
//   that would end the process (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the
//   real-time signals and the others that os/signalhold.h lists) waits for the end of the
//   pass, so only SIGKILL, a crash or a power loss during it can leave a file part old,
//   part new.
// - Direct: a device or a pipe is written as the bytes come, as a plain open would.

#include <memory>
#include <vector>

#include "os/filesystem.h"
#include "os/os.h"
#include "os/signalhold.h"

namespace vorn::os {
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
        if ((target_.kind == fs::OutputKind::Missing || target_.kind == fs::OutputKind::Regular) &&
            !target_.inPlaceOnly) {
            fs::RemoveStaleTemporaries(target_);
        }
        switch (target_.kind) {
            case fs::OutputKind::Missing:
                return OpenReplacement(newFileMode, error);
            case fs::OutputKind::Regular:
                return OpenExisting(newFileMode, error);
            case fs::OutputKind::Device:
            case fs::OutputKind::Pipe:
                strategy_ = Strategy::Direct;
                return fs::OpenDirect(target_, file_, error);
            case fs::OutputKind::Directory:
                error = fs::Failure(IoFailure::IsDirectory);
                return false;
            case fs::OutputKind::Other:
                break;
        }
        error = fs::Failure(IoFailure::NotRegular);
        return false;
    }

    void Write(std::string_view bytes) override {
        if (error_ || !output().isOpen()) return;
        written_ += bytes.size();
        if (strategy_ == Strategy::InPlace) {
            Hold(bytes);
            return;
        }
        IoError e;
        if (!output().WriteAll(bytes, e)) Fail(e);
    }

    bool Commit() override {
        if (!output().isOpen()) {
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
        if (target_.throughDescriptor) {
            strategy_ = Strategy::Direct;
            return fs::OpenDirect(target_, file_, error);
        }
        if (target_.linked || target_.inPlaceOnly) return OpenInPlace(error);
        IoError tempError;
        switch (fs::CreateTemporary(target_, newFileMode, temp_, tempError)) {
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
        if (fs::CreateTemporary(target_, newFileMode, temp_, error) != fs::TempOutcome::Created) {
            return false;
        }
        strategy_ = Strategy::Replace;
        return true;
    }

    bool OpenInPlace(IoError& error) {
        strategy_ = Strategy::InPlace;
        return fs::OpenInPlace(target_, file_, error);
    }

    // Flush, rename over the old file, close, flush the folder.
    bool CommitReplacement() {
        IoError e;
        if (error_) {
            fs::DiscardTemporary(temp_, target_);
            return false;
        }
        if (!fs::CommitTemporary(temp_, target_, e)) {
            Fail(e);
            return false;
        }
        fs::SyncFolder(target_);
        return true;
    }

    // Content held for an overwrite in place: in memory while it is small, then in a
    // scratch file, so that a large list costs no more memory than a replace does.
    void Hold(std::string_view bytes) {
        if (!scratch_.isOpen() && held_.size() + bytes.size() > kHeldInMemory) {
            IoError e;
            if (!fs::OpenScratch(scratch_, scratchFolder_, e)) {
                Fail(e);
                return;
            }
            if (!scratch_.WriteAll(held_, e)) {
                Fail(fs::ScratchFailure(scratchFolder_, e));
                return;
            }
            std::string().swap(held_);
        }
        if (!scratch_.isOpen()) {
            held_.append(bytes);
            return;
        }
        IoError e;
        if (!scratch_.WriteAll(bytes, e)) Fail(fs::ScratchFailure(scratchFolder_, e));
    }

    // The held content, in one pass from its start to the file's start.
    bool OverwriteWithHeld(IoError& e) {
        if (!scratch_.isOpen()) return file_.WriteAllAt(held_, 0, e);
        std::vector<char> block(kCopyBlock);
        for (std::uint64_t offset = 0; offset < written_;) {
            long long n = scratch_.ReadAt(block.data(), block.size(), offset, e);
            if (n < 0) {
                e = fs::ScratchFailure(scratchFolder_, e);
                return false;
            }
            if (n == 0) {
                e = fs::Failure(IoFailure::Other);
                return false;
            }
            if (!file_.WriteAllAt(std::string_view(block.data(), static_cast<std::size_t>(n)),
                                  offset, e)) {
                return false;
            }
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    // Lock, reserve, overwrite, cut, flush: nothing of the old content changes before the
    // room for the new content is there, no other writer of this program is overwriting
    // the file at the same time, and a request to stop the process waits until the file
    // holds the whole new content (or, when the room is not there, the old one).
    bool CommitInPlace() {
        IoError e;
        if (!error_) {
            const std::uint64_t size = written_;
            if (!fs::LockForOverwrite(file_, e)) {
                Fail(e);
            } else {
                StopRequestsHeld held;
                if (!file_.Reserve(size, e) || !OverwriteWithHeld(e) || !file_.Truncate(size, e) ||
                    !file_.Sync(e)) {
                    Fail(e);
                }
            }
        }
        std::string().swap(held_);
        scratch_ = fs::NativeFile();
        if (!file_.Close(e)) Fail(e);  // closing releases the lock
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
        scratch_ = fs::NativeFile();
        if (temp_.file.isOpen() || !temp_.path.empty()) fs::DiscardTemporary(temp_, target_);
    }

    // What the bytes go to as they are written.
    fs::NativeFile& output() { return strategy_ == Strategy::Replace ? temp_.file : file_; }

    static constexpr std::size_t kHeldInMemory = std::size_t{1} << 20;
    static constexpr std::size_t kCopyBlock = std::size_t{256} << 10;

    fs::OutputTarget target_;
    Strategy strategy_ = Strategy::Replace;
    fs::NativeFile file_;        // in place or direct: the file itself
    fs::Temporary temp_;         // a replacement, until it is committed
    std::string held_;           // written in place: the content, while it is small
    fs::NativeFile scratch_;     // written in place: the content, once it is not
    std::string scratchFolder_;  // the folder of scratch_, for its failures
    IoError error_;
    std::uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<OutputSink> OpenOutputFile(const std::string& name, IoError& error) {
    auto file = std::make_unique<AtomicFile>();
    if (!file->Open(name, 0666, error)) return nullptr;
    return file;
}

bool IsWritableRegularFile(const std::string& name, IoError& error) {
    fs::OutputTarget target;
    if (name.empty() || !fs::InspectTarget(name, target, error)) return false;
    if (target.kind != fs::OutputKind::Regular || target.markedReadOnly || target.inPlaceOnly) {
        return false;
    }
    return fs::MayWrite(target, error);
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

}  // namespace vorn::os
