#include "platform/paths.h"

#include "platform/root.h"
#include "text/bytes.h"
#include "text/cp949.h"

#include <cctype>
#include <string>
#include <vector>

namespace moxe::platform {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> splitComponents(std::string_view p) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        if (c == '\\' || c == '/') {
            if (!cur.empty())
                parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(std::move(cur));
    return parts;
}

// Appends `name` to `dir`, taking an existing entry that matches without regard to case when
// the exact name does not exist.
fs::path appendComponent(const fs::path& dir, const std::string& name) {
    fs::path exact = dir / name;
    if (name == "." || name == "..")
        return exact;
    std::error_code ec;
    if (fs::exists(exact, ec))
        return exact;
    fs::path base = dir.empty() ? fs::path(".") : dir;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (text::equalsIgnoreAsciiCase(entry, name))
            return dir / entry;
    }
    return exact;
}

} // namespace

fs::path mapPath(std::string_view windowsPath) {
    std::string utf8 = text::toUtf8(windowsPath);
    std::string_view p = utf8;
    fs::path result;
    bool onDrive = true;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(p[0])));
        result = systemRoot() / (std::string("drive_") + drive);
        p.remove_prefix(2);
    } else if (!p.empty() && (p[0] == '\\' || p[0] == '/')) {
        result = systemRoot() / "drive_c";
    } else {
        onDrive = false;
    }
    // On a drive, ".." stops at the drive's top folder as on Windows ("C:\..\x" is "C:\x"),
    // so a drive path never leads out of its drive folder into the rest of the root.
    std::size_t depth = 0;
    for (const std::string& part : splitComponents(p)) {
        if (onDrive && part == ".")
            continue;
        if (onDrive && part == "..") {
            if (depth > 0) {
                result = result.parent_path();
                --depth;
            }
            continue;
        }
        result = appendComponent(result, part);
        ++depth;
    }
    return result;
}

bool fileExists(std::string_view windowsPath) {
    std::error_code ec;
    return fs::is_regular_file(mapPath(windowsPath), ec);
}

} // namespace moxe::platform
