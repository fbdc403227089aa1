#pragma once
// An .xlsx file as a reader of the format sees it (openpyxl through read_xlsx.py): the tests
// check what a spreadsheet program gets, not what our writer meant to write.
// Needs MOXE_PYTHON and MOXE_READ_XLSX defined by the build.
#include "support/run_program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace moxe::test {

// {"title": ..., "sheets": [{"name", "freeze", "widths": {"A": w}, "cells": [{"row", "col",
// "type" ("n" or "s"), "value", "format", "bold"}]}]}; rows and columns from 1. An unreadable
// file fails the test and gives null.
inline nlohmann::json readXlsx(const std::filesystem::path& file) {
    RunResult r = runProgram(MOXE_PYTHON, {MOXE_READ_XLSX, file.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    if (r.code != 0)
        return nullptr;
    return nlohmann::json::parse(r.out);
}

// The cell at (row, col) of a sheet read by readXlsx, or null.
inline nlohmann::json xlsxCell(const nlohmann::json& sheet, int row, int col) {
    for (const auto& c : sheet["cells"])
        if (c["row"] == row && c["col"] == col)
            return c;
    return nullptr;
}

} // namespace moxe::test
