/*
 * Turns errno values into the fixed texts the program shows and raises them as exceptions.
 * ioErrorText picks the text, throwIoError wraps it with the code in an IoError, and
 * throwFileOpenError builds a FileOpenError from the full path and the system's reason.
 */
#include "platform/io_error.h"

#include "text/cp949.h"

#include <cerrno>
#include <cstring>

namespace moxe::platform {

std::string ioErrorText(int err, const std::filesystem::path& path) {
    switch (err) {
    case ENOENT: {
        std::error_code ec;
        auto parent = path.parent_path();
        // With the error_code form the check cannot throw. A parent that is missing or cannot be
        // checked counts as a bad folder: "/no/dir/f" gives "Invalid filename".
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
            return "Invalid filename";
        return "File not found";
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return "Invalid filename";
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
        return "File access denied";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case ENOSPC:
    case EDQUOT:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(err);
    }
}

void throwIoError(int err, const std::filesystem::path& path) {
    throw IoError(err, ioErrorText(err, path));
}

void throwFileOpenError(int err, const std::filesystem::path& path) {
    // The text goes into a message box, so the path is CP949 like every shown text.
    std::string full = text::fromUtf8(std::filesystem::absolute(path).lexically_normal().string());
    // The reason is the C library's text for err, appended after the quoted full path.
    throw FileOpenError("Cannot open file \"" + full + "\". " + std::strerror(err));
}

} // namespace moxe::platform
