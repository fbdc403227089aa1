#include "monitor/file_modes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace moxe::monitor {

mode_t privateFileMode(bool groupRead) noexcept {
    return groupRead ? 0640 : 0600;
}

void preparePrivateFile(const std::filesystem::path& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    }
    // The umask may have narrowed the mode of a new file, an older file may be wider.
    const int rc = ::fchmod(fd, mode);
    const int error = errno;
    ::close(fd);
    if (rc != 0) {
        throw std::system_error(error, std::generic_category(),
                                "cannot set the mode of " + path.string());
    }
}

} // namespace moxe::monitor
