/*
 * Checks how Windows-style paths become host paths. Drive paths land under the temporary root's
 * drive folders, and relative paths keep their form with slashes. Lookups find files whatever the
 * case and text encoding of the name.
 */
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
    // Relative paths are not anchored to the root; only the separators change, and "." and ".."
    // are kept as written.
    EXPECT_EQ(platform::mapPath("..\\data\\Z074.dat"), fs::path("../data/Z074.dat"));
    EXPECT_EQ(platform::mapPath(".\\..\\Icons\\a.bmp"), fs::path("./../Icons/a.bmp"));
}

TEST(Paths, DotDotStopsAtTheTopOfTheDrive) {
    test::TempRoot root(false);
    const fs::path c = root.path() / "drive_c";
    // ".." above a drive's top is dropped instead of climbing into the root, so "D:\..\drive_c\z"
    // stays inside drive_d. A leading backslash with no letter means drive C.
    const struct {
        const char* windows;
        fs::path mapped;
    } cases[] = {
        {"C:\\..\\..\\registry.reg", c / "registry.reg"},
        {"\\..\\var\\moxe.db", c / "var" / "moxe.db"},
        {"C:\\WINDOWS\\..\\..\\..\\x", c / "x"},
        {"C:\\WINDOWS\\.\\TEMP\\..\\y", c / "WINDOWS" / "y"},
        {"D:\\..\\drive_c\\z", root.path() / "drive_d" / "drive_c" / "z"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(platform::mapPath(t.windows), t.mapped) << t.windows;
}

TEST(Paths, KoreanNamesAndOddCaseFindTheInstalledFile) {
    test::TempRoot root(false);
    test::writeFile(root.path() / "Icons" / "Blue Icon Pack" / "조회.bmp", "x");
    root.enterBin();
    // The name is in CP949 and in another case than the file on disk. ".." resolves from the bin
    // folder that enterBin made the working directory.
    std::string win = text::cp949("..\\ICONS\\blue icon pack\\조회.bmp");
    EXPECT_TRUE(platform::fileExists(win));
    EXPECT_FALSE(platform::fileExists("..\\Icons")); // a folder is no file
    EXPECT_FALSE(platform::fileExists("..\\Icons\\none.bmp"));
}
