#pragma once
// A streaming reader of UTF-8 CSV files (RFC 4180 quoting, through libcsv): records are handed
// over one at a time with the line they start on, so a file of any size is read in bounded
// memory. A record longer than the limit, broken quoting or an unreadable file end the file
// with a problem report; bytes that are not UTF-8 are reported per record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace moxe::store {

struct CsvCallbacks {
    // One record: its fields (unquoted, UTF-8 checked) and the line it starts on (from 1).
    std::function<void(const std::vector<std::string>& fields, std::int64_t line)> record;
    // A problem at a line; `fatal` problems end the file.
    std::function<void(std::int64_t line, std::string reason)> problem;
    // A record refused for its bytes (not UTF-8), with its fields as they are, so that the
    // caller can tell which row it was; without it, such a record is a problem.
    std::function<void(const std::vector<std::string>& fields, std::int64_t line,
                       std::string reason)>
        refused;
};

inline constexpr std::size_t kMaxCsvRecordBytes = 1 << 20;

// Reads `path` to its end or to its first fatal problem. A UTF-8 byte-order mark at the start
// is skipped. Returns false when the file was not read to its end.
[[nodiscard]] bool readCsv(const std::filesystem::path& path, const CsvCallbacks& callbacks,
                           std::size_t maxRecordBytes = kMaxCsvRecordBytes);

} // namespace moxe::store
