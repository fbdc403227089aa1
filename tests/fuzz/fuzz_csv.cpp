// Fuzz target: the CSV reader of `moxe-admin import`. Whatever the bytes, it ends, every record
// it hands over is well-formed UTF-8 and starts on a line at or after the previous record's,
// and every problem names a line.
#include "store/csv_reader.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moxe::store;
    // The reader takes a path: an in-memory file keeps the fuzzer off the disk.
    int fd = memfd_create("fuzz.csv", 0);
    if (fd < 0)
        return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::int64_t lastLine = 0;
    const auto lines = static_cast<std::int64_t>(size) + 1;
    CsvCallbacks cb;
    cb.record = [&](const std::vector<std::string>& fields, std::int64_t line) {
        if (fields.empty() || line < lastLine || line < 1 || line > lines)
            std::abort();
        for (const std::string& f : fields)
            if (!moxe::text::isUtf8(f))
                std::abort();
        lastLine = line;
    };
    cb.problem = [&](std::int64_t line, std::string reason) {
        if (line < 0 || line > lines || reason.empty())
            std::abort();
    };
    // A small record limit so that the fuzzer reaches the too-long path too.
    (void)readCsv(path, cb, 4096); // a file that ends early is as good a case as any
    close(fd);
    return 0;
}
