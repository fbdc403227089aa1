/*
 * Creates private temporary folders and a system root laid out like an installation. TempRoot owns
 * a TempDir and fills it. It registers the folder through platform::setSystemRoot and MOXE_ROOT,
 * and it can move the working directory into bin. Its destructor restores that directory before
 * the TempDir member removes the tree.
 */
#include "support/temp_root.h"

#include "platform/root.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace moxe::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700.
    std::string tmpl = (fs::temp_directory_path() / "moxe-test.XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TempRoot::TempRoot(bool withInstallTree) {
    // The copy puts the tree's contents into the folder TempDir already created.
    if (withInstallTree)
        fs::copy(MOXE_INSTALL_TREE, path(), fs::copy_options::recursive);
    fs::create_directories(bin());
    fs::create_directories(path() / "var");
    fs::create_directories(path() / "Temp");
    fs::create_directories(path() / "drive_c" / "WINDOWS" / "TEMP");
    fs::create_directories(path() / "drive_c" / "WINDOWS" / "system32");
    platform::setSystemRoot(path());
    // Also set in the environment, so spawned programs, which inherit environ, see the same root.
    setenv("MOXE_ROOT", path().c_str(), 1);
}

TempRoot::~TempRoot() {
    if (!savedCwd_.empty()) {
        std::error_code ec;
        fs::current_path(savedCwd_, ec);
    }
}

void TempRoot::enterBin() {
    // Only the first call saves the directory, so repeated calls still restore the original one.
    if (savedCwd_.empty())
        savedCwd_ = fs::current_path();
    fs::current_path(bin());
}

void writeFile(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int freePort() {
    // The port is released on close, so another process can take it before the test uses it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace moxe::test
