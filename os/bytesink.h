#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

// Where a writer puts its bytes. A sink never throws from Write: a sink that can fail
// remembers the failure and reports it when its owner asks (see OutputSink::Commit).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

// Collects everything in memory; the tests compare its bytes with golden files.
class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { data_.append(bytes); }
    const std::string& data() const { return data_; }

private:
    std::string data_;
};

// Why an output or input file could not be used. The kinds are what the user is told;
// detail is the system's own text for anything more specific.
enum class IoFailure {
    None,
    EmptyName,
    NotFound,     // the file, or its folder, does not exist
    ReadOnly,     // the file is marked read-only
    IsDirectory,  // the name names a folder
    AccessDenied,
    DiskFull,
    NameTooLong,
    NotRegular,    // a device, a pipe or a socket where a file was expected
    TooManyLines,  // the Mac list cannot count more than 65,534 lines
    UnsafeLink,    // a symbolic link another user may have planted (subject: the link)
    Changed,       // the file was swapped for another while it was being opened
    Busy,          // another writer of this program kept the file locked too long
    NoReader,      // a pipe that no one reads
    Scratch,       // the scratch folder (subject) could not hold the held content
    // In a folder that others may write and that has the sticky bit: a file or pipe that
    // belongs neither to the running user nor to the folder's owner (subject: its name).
    ForeignFile,
    SharedLinks,   // in such a folder, a file with more than one name
    FileTooLarge,  // past the largest file the process may write (ulimit -f)
    ForeignOwner,  // a file or folder that must be the user's belongs to another (subject)
    OpenToOthers,  // a file or folder that must be the user's, writable by others (subject)
    OutOfMemory,   // the memory the process may use ran out
    Other,
};

struct IoError {
    IoError() = default;
    IoError(IoFailure failure, std::string text = {}) : kind(failure), detail(std::move(text)) {}

    IoFailure kind = IoFailure::None;
    std::string detail;      // the system's description in UTF-8, may be empty
    std::string subject;     // the name the failure is about when it is not the file's own
    bool unchanged = false;  // a failure after the file was opened left its content as it was

    explicit operator bool() const { return kind != IoFailure::None; }
};

// An output file being written. Nothing reaches the file's name until Commit(): the old
// content stays in place when anything fails, and an uncommitted sink leaves no trace.
// (A device or a pipe is the exception: it takes the bytes as they are written.)
class OutputSink : public ByteSink {
public:
    // Makes the bytes written so far the file's content. False when anything failed since
    // the file was opened; error() then says why.
    virtual bool Commit() = 0;
    virtual const IoError& error() const = 0;
    virtual std::uint64_t bytesWritten() const = 0;
};

}  // namespace vorn
