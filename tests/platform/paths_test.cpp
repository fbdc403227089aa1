#include "platform/paths.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

using namespace moxe;
namespace fs = std::filesystem;

TEST(Paths, DrivePathsMapIntoTheRootAndRelativePathsStayRelative) {
    test::TempRoot root(false);
    EXPECT_EQ(platform::mapPath("C:\\WINDOWS\\TEMP\\X.SLK"),
              root.path() / "drive_c" / "WINDOWS" / "TEMP" / "X.SLK");
    EXPECT_EQ(platform::mapPath("..\\data\\Z074.dat"), fs::path("../data/Z074.dat"));
    EXPECT_EQ(platform::mapPath(".\\..\\Icons\\a.bmp"), fs::path("./../Icons/a.bmp"));
}

TEST(Paths, KoreanNamesAndOddCaseFindTheInstalledFile) {
    test::TempRoot root(false);
    test::writeFile(root.path() / "Icons" / "Blue Icon Pack" / "조회.bmp", "x");
    root.enterBin();
    std::string win = text::cp949("..\\ICONS\\blue icon pack\\조회.bmp");
    EXPECT_TRUE(platform::fileExists(win));
    EXPECT_FALSE(platform::fileExists("..\\Icons")); // a folder is no file
    EXPECT_FALSE(platform::fileExists("..\\Icons\\none.bmp"));
}
