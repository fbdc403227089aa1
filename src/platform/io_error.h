#pragma once
// I/O errors with the texts the program shows for them. An IoError ends the operation that
// raised it and reaches the application's general error report.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace moxe::platform {

class IoError : public std::runtime_error {
public:
    IoError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The errno value behind the error (0 when it has none).
    int code() const { return code_; }

private:
    int code_;
};

// The text for an errno value met while opening, reading or writing `path`:
// "File not found" (a missing file), "Invalid filename" (a missing folder), "File access
// denied", "Too many open files", "Disk full", or "I/O error %d".
std::string ioErrorText(int err, const std::filesystem::path& path);

[[noreturn]] void throwIoError(int err, const std::filesystem::path& path);

// The error a file-open of a resource (a picture, a stream) raises:
// Cannot open file "<full path>". <reason>
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
[[noreturn]] void throwFileOpenError(int err, const std::filesystem::path& path);

} // namespace moxe::platform
