#pragma once
// Helpers of the export and installation tests: a plain grid, a recorder program and
// waiting for what it writes.
#include "shared/excel_export.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace moxe::test {

// A grid of CP949 texts given row by row in UTF-8.
class TableGrid : public shared::GridCells {
public:
    TableGrid(std::initializer_list<std::vector<std::string>> rowsUtf8) {
        for (const auto& row : rowsUtf8) {
            std::vector<std::string> cells;
            for (const auto& cell : row)
                cells.push_back(text::cp949(cell));
            rows_.push_back(std::move(cells));
        }
    }
    std::string cell(int col, int row) const override {
        return rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

// A program that writes its working folder and arguments to "record.txt" beside itself, after
// adding a line to "starts.txt" there, so that a test can count its starts.
inline void writeRecorder(const std::filesystem::path& path) {
    writeFile(path, "#!/bin/sh\n"
                    "out=\"$(dirname \"$0\")/record.txt\"\n"
                    "echo started >> \"$(dirname \"$0\")/starts.txt\"\n"
                    "{ echo \"cwd=$(pwd -P)\";"
                    " for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done; }"
                    " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The content of a file a started program writes, or empty when none comes in time.
inline std::string waitForFile(const std::filesystem::path& file,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(file))
            return readFile(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

} // namespace moxe::test
