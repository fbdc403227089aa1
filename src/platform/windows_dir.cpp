/*
 * Reports the fixed directory "C:\WINDOWS" in the Windows buffer convention: its length when it
 * fits, otherwise the size needed.
 */
#include "platform/windows_dir.h"

#include <cstring>

namespace moxe::platform {

namespace {
constexpr char kWindowsDir[] = "C:\\WINDOWS";
constexpr unsigned kLength = sizeof kWindowsDir - 1;
} // namespace

unsigned GetWindowsDirectoryA(char* buffer, unsigned size) {
    if (!buffer || size <= kLength)
        return kLength + 1;
    std::memcpy(buffer, kWindowsDir, kLength + 1);
    return kLength;
}

} // namespace moxe::platform
