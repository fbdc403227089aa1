#pragma once
// The Windows directory of the drive mapping: "C:\WINDOWS", i.e. <root>/drive_c/WINDOWS.

namespace moxe::platform {

// Copies "C:\WINDOWS" with its terminating zero into `buffer` when `size` (counting the zero)
// is large enough and returns its length without the zero. Otherwise leaves the buffer
// untouched and returns the size needed, zero included, as Windows does.
unsigned GetWindowsDirectoryA(char* buffer, unsigned size);

} // namespace moxe::platform
