// Fuzz target: Windows paths mapped into the system root. Whatever the bytes, mapping never
// fails or throws, and a drive path ("C:\...", "\...") stays inside its drive folder of the
// root however many ".." it holds.
#include "platform/paths.h"
#include "platform/root.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A root of its own, removed when the fuzzer ends.
struct Root {
    fs::path path;
    Root() {
        char name[] = "/tmp/moxe-fuzz-root-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        path = name;
        fs::create_directories(path / "drive_c" / "WINDOWS" / "TEMP");
        moxe::platform::setSystemRoot(path);
    }
    ~Root() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& root() {
    static const Root r;
    return r.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& r = root();
    const std::string_view windows(reinterpret_cast<const char*>(data), size);
    const fs::path mapped = moxe::platform::mapPath(windows);
    const bool drive = (windows.size() >= 2 && windows[1] == ':' &&
                        std::isalpha(static_cast<unsigned char>(windows[0]))) ||
                       (!windows.empty() && (windows[0] == '\\' || windows[0] == '/'));
    if (!drive)
        return 0;
    const fs::path inside = mapped.lexically_normal().lexically_relative(r);
    if (inside.empty() || !inside.begin()->string().starts_with("drive_"))
        std::abort();
    for (const fs::path& part : inside)
        if (part == "..")
            std::abort();
    return 0;
}
