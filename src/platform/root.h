#pragma once
// The system root: the installation folder that holds bin, data, Ini, Skin, Icons, Temp, var,
// drive_c and registry.reg. A program finds it as the folder above its own executable's
// folder; the environment variable MOXE_ROOT names another one.
#include <filesystem>

namespace moxe::platform {

std::filesystem::path systemRoot();

// Replaces the root for the rest of the process (tests and tools that were told a root).
void setSystemRoot(std::filesystem::path root);

// The folder of the running executable.
std::filesystem::path executableDir();

} // namespace moxe::platform
