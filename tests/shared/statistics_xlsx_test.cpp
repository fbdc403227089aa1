// The statistics workbook read back by a reader of the format: counts and shares as numbers,
// the title, the criteria, frozen panes, widths that fit the Korean labels; a failed write
// leaves the earlier file alone.
#include "platform/io_error.h"
#include "shared/statistics_shares.h"
#include "shared/statistics_xlsx.h"
#include "support/temp_root.h"
#include "text/cp949.h"
#include "xlsx_reader.h"

#include "statistics_rows.h"

#include <gtest/gtest.h>

using namespace moxe;
using namespace moxe::shared;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr auto row = test::statisticsRow;

const char* const kLongLabel =
    "1.분실한 휴대폰을 찾는 과정에서 상담원의 안내가 도움이 되었습니까? - 매우 그렇다";

StatisticsWorkbook book() {
    StatisticsWorkbook b;
    b.title = text::cp949("설문결과 통계 조회 (연령)(MOXET250Q)");
    b.criteria = {
        {text::cp949("설문주제"), text::cp949("2024년 1월 분실폰 찾기 서비스 만족도 조사")},
        {text::cp949("대상자구분"), text::cp949("일반고객")},
        {text::cp949("지역구분"), text::cp949("전체")}};
    b.rows = {row(kLongLabel, {"1", "1,234", "0", "0", "0", "0", "0", "0", "0", "1,236"}),
              row("1.분실한 휴대폰을 찾는 과정에서 상담원의 안내가 도움이 되었습니까? - 아니다",
                  {"1", "0", "0", "0", "0", "0", "0", "0", "0", "2"}),
              row("합계", {"2", "1,234", "0", "0", "0", "0", "0", "0", "0", "1,238"})};
    return b;
}

std::string u8(std::string_view utf8) {
    return std::string(utf8);
}

TEST(StatisticsXlsx, CountsAreNumbersUnderTheTitleAndCriteria) {
    test::TempDir dir;
    fs::path file = dir.path() / "통계.xlsx";
    WriteStatisticsXlsx(file, book());
    json doc = test::readXlsx(file);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["title"], u8("설문결과 통계 조회 (연령)(MOXET250Q)"));
    ASSERT_EQ(doc["sheets"].size(), 2u);
    const json& sheet = doc["sheets"][0];
    EXPECT_EQ(sheet["name"], u8("통계"));

    EXPECT_EQ(test::xlsxCell(sheet, 1, 1)["value"], u8("설문결과 통계 조회 (연령)(MOXET250Q)"));
    EXPECT_TRUE(test::xlsxCell(sheet, 1, 1)["bold"]);
    // The topic is too long to share its row; the two short criteria share the next one.
    EXPECT_EQ(test::xlsxCell(sheet, 2, 1)["value"],
              u8("설문주제: 2024년 1월 분실폰 찾기 서비스 만족도 조사"));
    EXPECT_EQ(test::xlsxCell(sheet, 3, 1)["value"], u8("대상자구분: 일반고객"));
    EXPECT_EQ(test::xlsxCell(sheet, 3, 2)["value"], u8("지역구분: 전체"));

    // Header on row 5, the table below it; header and label column frozen.
    EXPECT_EQ(test::xlsxCell(sheet, 5, 2)["value"], u8("10대"));
    EXPECT_EQ(test::xlsxCell(sheet, 5, 11)["value"], u8("합계"));
    EXPECT_EQ(sheet["freeze"], "B6");
    EXPECT_EQ(test::xlsxCell(sheet, 6, 1)["value"], u8(kLongLabel));
    for (int r = 6; r <= 8; ++r)
        for (int c = 2; c <= 11; ++c) {
            json cell = test::xlsxCell(sheet, r, c);
            EXPECT_EQ(cell["type"], "n") << r << "," << c;
            EXPECT_EQ(cell["format"], "#,##0") << r << "," << c;
        }
    EXPECT_EQ(test::xlsxCell(sheet, 6, 3)["value"], 1234);
    EXPECT_EQ(test::xlsxCell(sheet, 8, 11)["value"], 1238);
    // The total row stands out; the answers do not.
    EXPECT_TRUE(test::xlsxCell(sheet, 8, 1)["bold"]);
    EXPECT_TRUE(test::xlsxCell(sheet, 8, 2)["bold"]);
    EXPECT_FALSE(test::xlsxCell(sheet, 7, 2)["bold"]);

    // The label column fits the longest label, a Hangul syllable two digits wide.
    double labelBytes = static_cast<double>(text::cp949(kLongLabel).size());
    EXPECT_GE(sheet["widths"]["A"].get<double>(), labelBytes);
    EXPECT_LE(sheet["widths"]["A"].get<double>(), labelBytes * 1.3);
    EXPECT_GE(sheet["widths"]["C"].get<double>(), 5.0); // "1,234"
}

TEST(StatisticsXlsx, SharesSheetHoldsRowAndColumnSharesAsNumbers) {
    test::TempDir dir;
    fs::path file = dir.path() / "shares.xlsx";
    WriteStatisticsXlsx(file, book());
    json doc = test::readXlsx(file);
    ASSERT_TRUE(doc.is_object());
    const json& sheet = doc["sheets"][1];
    EXPECT_EQ(sheet["name"], u8("비율"));
    EXPECT_EQ(sheet["freeze"], "B3");
    // Row shares: title row 1, header row 2, rows 3-5.
    EXPECT_EQ(test::xlsxCell(sheet, 2, 2)["value"], u8("10대"));
    json teens = test::xlsxCell(sheet, 3, 2);
    EXPECT_EQ(teens["type"], "n");
    EXPECT_EQ(teens["format"], "0.0%");
    EXPECT_DOUBLE_EQ(teens["value"].get<double>(), 1.0 / 1236.0);
    EXPECT_DOUBLE_EQ(test::xlsxCell(sheet, 5, 11)["value"].get<double>(), 1.0);
    // Column shares: title row 7, header row 8, rows 9-11. Nobody in the thirties: "-".
    EXPECT_EQ(test::xlsxCell(sheet, 7, 1)["type"], "s");
    EXPECT_EQ(test::xlsxCell(sheet, 8, 11)["value"], u8("합계"));
    EXPECT_DOUBLE_EQ(test::xlsxCell(sheet, 9, 2)["value"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(test::xlsxCell(sheet, 9, 3)["value"].get<double>(), 1.0);
    EXPECT_EQ(test::xlsxCell(sheet, 9, 4)["value"], "-");
    EXPECT_EQ(test::xlsxCell(sheet, 11, 4)["value"], "-");
}

TEST(StatisticsXlsx, FailedWritesLeaveTheEarlierFileAlone) {
    test::TempDir dir;
    fs::path file = dir.path() / "out.xlsx";
    test::writeFile(file, "earlier");

    StatisticsWorkbook bad = book();
    bad.rows[0][3] = "12x";
    EXPECT_THROW(WriteStatisticsXlsx(file, bad), CountFormatError);
    EXPECT_EQ(test::readFile(file), "earlier");

    EXPECT_THROW(WriteStatisticsXlsx(dir.path() / "missing" / "out.xlsx", book()),
                 platform::IoError);

    // A folder in the way of the file: nothing replaced, nothing left behind.
    fs::create_directory(dir.path() / "taken.xlsx");
    EXPECT_THROW(WriteStatisticsXlsx(dir.path() / "taken.xlsx", book()), platform::IoError);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // out.xlsx and taken.xlsx, no part file

    // A good write replaces the file whole.
    WriteStatisticsXlsx(file, book());
    EXPECT_EQ(test::readFile(file).substr(0, 2), "PK");
}

TEST(StatisticsXlsx, BytesAreAWorkbookOfTheirOwn) {
    std::string bytes = StatisticsXlsxBytes(book());
    ASSERT_GT(bytes.size(), 1000u);
    test::TempDir dir;
    test::writeFile(dir.path() / "b.xlsx", bytes);
    json doc = test::readXlsx(dir.path() / "b.xlsx");
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(test::xlsxCell(doc["sheets"][0], 6, 3)["value"], 1234);

    // A survey without respondents: the workbook still opens, every share is "-".
    StatisticsWorkbook empty = book();
    for (StatisticsRow& r : empty.rows)
        for (std::size_t c = 1; c < 11; ++c)
            r[c] = "0";
    test::writeFile(dir.path() / "e.xlsx", StatisticsXlsxBytes(empty));
    json e = test::readXlsx(dir.path() / "e.xlsx");
    ASSERT_TRUE(e.is_object());
    EXPECT_EQ(test::xlsxCell(e["sheets"][1], 3, 11)["value"], "-");
}

} // namespace
