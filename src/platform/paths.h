#pragma once
// Windows paths of the program (CP949 text) mapped onto the POSIX file system.
//  - "C:\A\B" (any drive letter) maps to <root>/drive_c/A/B; a path starting with one
//    backslash is on drive C.
//  - a relative path has its backslashes turned into slashes and stays relative to the
//    working directory, which the program never changes.
//  - names are converted from CP949 to UTF-8.
//  - Windows names are case-insensitive: a component that does not exist as written is
//    looked up without regard to ASCII case among the entries of its folder.
#include <filesystem>
#include <string_view>

namespace moxe::platform {

std::filesystem::path mapPath(std::string_view windowsPath);

// True only for an existing regular file (a folder of that name does not count).
bool fileExists(std::string_view windowsPath);

} // namespace moxe::platform
