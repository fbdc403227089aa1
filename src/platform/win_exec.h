#pragma once
// WinExec on POSIX: starts a program named by a Windows command line, never through a shell.
//
// The command line is read the Windows way. A program path in double quotes is taken as it
// stands; an unquoted one that contains blanks is tried at each blank, shortest first, and the
// whole line last ("C:\Program Files\A\B.EXE x" tries "C:\Program.exe", then
// "C:\Program Files\A\B.EXE"). ".exe" is appended to a name without an extension. A path is
// mapped onto the file system by mapPath; a bare name is looked for in the working directory,
// then in C:\WINDOWS\system32 and C:\WINDOWS. The rest of the line is split into arguments by
// the rules of the Windows C runtime and converted from CP949 to UTF-8.
//
// The program starts in the current working directory, in a session of its own, with standard
// input from /dev/null, no other descriptor of ours beyond standard output and error, and
// MOXE_ROOT naming the system root (so launchers can map drive paths). Each started program is
// waited for by a detached thread of its own, so no zombie is left behind; the caller learns
// nothing about the program beyond the result.
#include <string>
#include <string_view>
#include <vector>

namespace moxe::platform {

constexpr unsigned SW_HIDE = 0;
constexpr unsigned SW_SHOWNORMAL = 1;
constexpr unsigned SW_SHOW = 5;

// Result codes. Values above 31 mean the program was started.
constexpr unsigned WINEXEC_OUT_OF_RESOURCES = 0;
constexpr unsigned WINEXEC_FILE_NOT_FOUND = 2;
constexpr unsigned WINEXEC_PATH_NOT_FOUND = 3;
constexpr unsigned WINEXEC_ACCESS_DENIED = 5;
constexpr unsigned WINEXEC_OUT_OF_MEMORY = 8;
constexpr unsigned WINEXEC_BAD_FORMAT = 11;
constexpr unsigned WINEXEC_STARTED = 33;

// Starts `cmdLine` (CP949). `showCmd` is accepted for the caller's sake and has no effect.
// Returns 33 when the program was started; 2 when no candidate file exists but a folder of one
// does; 3 when not even the folder exists; 5 when the file may not be executed; 8 out of
// memory; 11 when the file is not a program this system can run; 0 for other failures.
[[nodiscard]] unsigned WinExec(const char* cmdLine, unsigned showCmd);

// Splits the argument part of a command line as the Windows C runtime does: blanks separate,
// double quotes group (and "" inside quotes is one quote), 2n backslashes before a quote give
// n backslashes and the quote groups, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal.
std::vector<std::string> splitCommandLineArguments(std::string_view args);

} // namespace moxe::platform
