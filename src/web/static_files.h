#pragma once
// The built pages under the assets folder (<root>/web): a file by its path with the content
// type of its extension; a path without an extension in its last segment that names no file
// is one of the single-page application's own routes and gets index.html. Nothing outside the
// folder is ever read: a path with "..", a backslash, a NUL or a hidden segment is refused.
#include <filesystem>
#include <optional>
#include <string>

namespace moxe::web {

struct StaticFile {
    std::string contentType;
    std::string body;
    std::string cacheControl;
};

// The file for the request path `path` (decoded, starting with '/'), or nothing (404).
std::optional<StaticFile> staticFile(const std::filesystem::path& assets, const std::string& path);

// The content type of a file name by its extension ("application/octet-stream" otherwise).
std::string contentTypeOf(const std::string& fileName);

} // namespace moxe::web
