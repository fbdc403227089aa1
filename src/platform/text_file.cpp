/*
 * Reads and writes text through C stdio streams with bytes passed unchanged. Lines are read up to
 * LF and written ending in CR LF. path_ keeps the file name so that every failure reaches
 * throwIoError with it. Each class closes its stream in its destructor. Only TextWriter::close
 * reports a failed flush.
 */
#include "platform/text_file.h"

#include "platform/io_error.h"
#include "platform/paths.h"

#include <cerrno>

namespace moxe::platform {

TextReader::TextReader(std::string_view windowsPath) {
    open(mapPath(windowsPath));
}
TextReader::TextReader(const std::filesystem::path& path) {
    open(path);
}

void TextReader::open(const std::filesystem::path& path) {
    path_ = path;
    std::error_code ec;
    // fopen can succeed on a directory in read mode, so a directory is rejected up front as access
    // denied.
    if (std::filesystem::is_directory(path, ec))
        throw IoError(EACCES, "File access denied");
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        throwIoError(errno, path);
}

TextReader::~TextReader() {
    close();
}

void TextReader::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool TextReader::readLine(std::string& line) {
    line.clear();
    if (!file_)
        return false;
    int c;
    bool any = false;
    // any tells an empty end from a last line without LF: "a\n" yields "a" and then false, and "a"
    // alone also yields "a" once.
    while ((c = std::getc(file_)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (std::ferror(file_))
        throwIoError(errno ? errno : EIO, path_);
    if (!any)
        return false;
    // Only one CR directly before the LF is removed, so CR LF and LF end a line alike.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

TextWriter::TextWriter(std::string_view windowsPath) {
    open(mapPath(windowsPath));
}
TextWriter::TextWriter(const std::filesystem::path& path) {
    open(path);
}

void TextWriter::open(const std::filesystem::path& path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throwIoError(errno, path);
}

TextWriter::~TextWriter() {
    if (file_)
        std::fclose(file_);
}

void TextWriter::write(std::string_view bytes) {
    if (!file_)
        throw IoError(EBADF, "I/O error " + std::to_string(EBADF));
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throwIoError(errno ? errno : EIO, path_);
}

void TextWriter::writeLine(std::string_view bytes) {
    write(bytes);
    write("\r\n");
}

void TextWriter::close() {
    if (!file_)
        return;
    std::FILE* f = file_;
    // file_ is cleared before anything can throw, so a failed close leaves the writer closed and
    // the destructor does not close the stream again.
    file_ = nullptr;
    // errno is cleared so that a flush failing without setting it is reported as EIO. A failed
    // fclose replaces the error only when the flush had succeeded.
    errno = 0;
    bool ok = std::fflush(f) == 0;
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        throwIoError(err ? err : EIO, path_);
}

} // namespace moxe::platform
