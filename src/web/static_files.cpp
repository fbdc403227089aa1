/*
 * Maps a decoded request path to a file under the assets folder. safe() screens the path first,
 * then staticFile appends index.html to directory paths, reads the whole file through
 * readSmallFile and picks a cache policy by location. When no file is found and the last segment
 * has no dot, index.html is served as a client-side route.
 */
#include "web/static_files.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

namespace moxe::web {
namespace {

// Files above this size are not served from memory; the bundle is far below it.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// Checks the path one segment at a time. For example, "/a/../b" fails at "..". Empty segments, as
// in "//", pass.
bool safe(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    std::size_t pos = 1;
    // The <= bound lets the last segment be checked even when it runs to the end of the path.
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string_view seg(path.data() + pos, end - pos);
        if (!seg.empty() && seg.front() == '.') // "..", "." and hidden files alike
            return false;
        pos = end + 1;
    }
    return true;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& p) {
    std::error_code ec;
    // The error_code overloads report failure instead of throwing, so directories, missing files
    // and unreadable metadata all return nothing.
    if (!std::filesystem::is_regular_file(p, ec))
        return std::nullopt;
    auto size = std::filesystem::file_size(p, ec);
    if (ec || size > kMaxFileBytes)
        return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// extension() includes the dot and is compared case-sensitively, so "a.HTML" gets
// application/octet-stream.
std::string contentTypeOf(const std::string& fileName) {
    static const std::unordered_map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".map", "application/json; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"}};
    const auto ext = std::filesystem::path(fileName).extension().string();
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<StaticFile> staticFile(const std::filesystem::path& assets, const std::string& path) {
    if (!safe(path))
        return std::nullopt;
    std::string rel = path.substr(1);
    // "/" becomes "index.html" and "/docs/" becomes "docs/index.html".
    if (rel.empty() || rel.back() == '/')
        rel += "index.html";
    if (auto body = readSmallFile(assets / rel)) {
        // Bundles under assets/ carry a hash of their content in their names.
        const bool hashed = rel.rfind("assets/", 0) == 0;
        return StaticFile{contentTypeOf(rel), std::move(*body),
                          hashed ? "public, max-age=31536000, immutable" : "no-cache"};
    }
    // With no '/' in rel, rfind gives npos, and npos + 1 wraps to 0, so last is the whole string.
    // For example, "reports/list" falls back to index.html, while a missing "app.js" gets a 404.
    const std::string last = rel.substr(rel.rfind('/') + 1);
    if (last.find('.') != std::string::npos)
        return std::nullopt;
    if (auto index = readSmallFile(assets / "index.html"))
        return StaticFile{"text/html; charset=utf-8", std::move(*index), "no-cache"};
    return std::nullopt;
}

} // namespace moxe::web
