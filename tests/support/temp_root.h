#pragma once
// Temporary folders and system roots for tests. A TempRoot is laid out like an installation
// (the install/ tree of the source, plus bin/ and var/), becomes the process's system root
// and is removed when the test ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace moxe::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class TempRoot {
public:
    // `withInstallTree` copies the source's install/ tree into the root.
    explicit TempRoot(bool withInstallTree = true);
    ~TempRoot();
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path bin() const { return path() / "bin"; }
    // Makes <root>/bin the working directory (restored by the destructor).
    void enterBin();

private:
    TempDir dir_;
    std::filesystem::path savedCwd_;
};

// Writes bytes to a file, creating its folders.
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

} // namespace moxe::test
