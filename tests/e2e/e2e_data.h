#pragma once
// The data set of the end-to-end tests, written in the tests: two surveys and what the window's
// statistics grid shows for the first one.
#include "e2e_support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace moxe::test {

// Survey 20240105/1 runs from five days ago to 25 days ahead (in progress); survey 20231101/7
// ran from 60 to 40 days ago (finished). YYYYMMDD.
extern const std::string kRecentStart, kRecentEnd, kOldStart, kOldEnd;

// Writes the six import files of the data set into `dir`.
void writeImport(const std::filesystem::path& dir);

using Grid = std::vector<std::vector<std::string>>;

// What the window's grid shows for survey 20240105/1 (UTF-8), header row first.
const Grid& expectedGrid();

// An installation serving the data set: imported with moxe-admin into a new database, and
// moxe-monitor running on a free port (its address is empty when it did not start), over TLS
// with client certificates as ./run serves: every client of these tests goes through the
// secure link.
struct ServedData {
    ServedData();
    InstalledRoot root;
    std::unique_ptr<Monitor> monitor;
};

} // namespace moxe::test
