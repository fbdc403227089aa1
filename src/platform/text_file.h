#pragma once
// Text files as the program reads and writes them: lines read one at a time (CR LF, LF or a
// last line without an end), lines written with CR LF. Bytes pass unchanged (CP949).
// Every failure raises IoError with the text of io_error.h.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace moxe::platform {

class TextReader {
public:
    // Opens a Windows path (mapped by mapPath).
    explicit TextReader(std::string_view windowsPath);
    // Opens a path of the file system as it is.
    explicit TextReader(const std::filesystem::path& path);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // The next line without its line end; false at the end of the file.
    [[nodiscard]] bool readLine(std::string& line);
    void close();

private:
    void open(const std::filesystem::path& path);
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

class TextWriter {
public:
    // Creates the file, or truncates it if it exists.
    explicit TextWriter(std::string_view windowsPath);
    explicit TextWriter(const std::filesystem::path& path);
    // Closes without reporting; call close() to learn of a failed write.
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void write(std::string_view bytes);
    // The bytes followed by CR LF.
    void writeLine(std::string_view bytes);
    // Flushes and closes; raises IoError when any byte could not be written.
    void close();

private:
    void open(const std::filesystem::path& path);
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

} // namespace moxe::platform
