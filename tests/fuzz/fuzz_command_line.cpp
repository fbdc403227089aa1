// Fuzz target: WinExec's splitting of the argument part of a command line. Whatever the
// bytes, the arguments hold no more bytes than the line; written back with the quoting rules
// of the Windows C runtime, they split into the same arguments again.
#include "platform/win_exec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Quotes one argument so that the C runtime's rules give it back unchanged.
std::string quote(const std::string& arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using moxe::platform::splitCommandLineArguments;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = splitCommandLineArguments(line);
    std::size_t bytes = 0;
    std::string again;
    for (const std::string& a : args) {
        bytes += a.size();
        again += (again.empty() ? "" : " ") + quote(a);
    }
    if (bytes > size || splitCommandLineArguments(again) != args)
        std::abort();
    return 0;
}
