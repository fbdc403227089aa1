// The installation tree (install/) as the programs meet it: from <root>/bin, through the
// platform layer, with the launchers it ships.
#include "export_support.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/win_exec.h"
#include "shared/dressing.h"
#include "shared/excel_export.h"
#include "support/child_process.h"
#include "support/recording_dialogs.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace moxe;
namespace fs = std::filesystem;

namespace {

// SkinPath only records what ApplySkin hands a skin component: the path given to setSkinFile and
// the last flag given to setActive. The test can then check both without a real skin engine.
class SkinPath : public shared::SkinComponent {
public:
    void setSkinFile(const std::string& path) override { file = path; }
    void setActive(bool on) override { active = on; }
    std::string file;
    bool active = false;
};

// Uses POSIX access with X_OK, so the answer follows the real file's mode bits for the calling
// user. A path that does not exist also gives false.
bool executable(const fs::path& p) {
    return ::access(p.c_str(), X_OK) == 0;
}

} // namespace

// enterBin makes the temp root's bin folder the working directory. The relative Windows-style
// paths the programs use, such as "..\\Skin\\" and ".\\..\\Icons", then resolve inside the
// installation tree.
TEST(InstallTree, TheWindowsReachTheirFilesFromBin) {
    test::TempRoot root;
    root.enterBin();

    // The skin named in the INI file exists in the skin folder; the INI file is CP949 CR LF.
    SkinPath skin;
    shared::ApplySkin(skin);
    EXPECT_TRUE(skin.active);
    // "..\\Skin\\" is the skin folder alone. ApplySkin passing just that would mean the INI named
    // no skin file, so the path must carry a file name.
    EXPECT_NE(skin.file, "..\\Skin\\");
    EXPECT_TRUE(platform::fileExists(skin.file)) << skin.file;
    std::string ini = test::readFile(root.path() / "Ini" / "MoxeProj.ini");
    // Checks the first line break only: its LF must come right after a CR. With no line break at
    // all, find gives npos and npos + 1 wraps to 0, so the check fails as well.
    EXPECT_EQ(ini.find("\n"), ini.find("\r\n") + 1);
    std::string back;
    // Converting the INI bytes to UTF-8 and back must succeed and give the same bytes, which ties
    // the file to CP949.
    EXPECT_TRUE(text::tryFromUtf8(text::toUtf8(ini), back) && back == ini);

    // Every picture of the glyph table: a 24-bit bitmap whose bottom-left pixel is the face
    // colour a speed button takes as transparent.
    EXPECT_TRUE(platform::fileExists(text::cp949(".\\..\\Icons\\Blue Icon Pack\\조회.bmp")));
    // GlyphFileFor maps each button name to its bitmap file, and SCOPED_TRACE puts the name on any
    // failure inside the loop.
    for (const char* name :
         {"btn_Add", "btn_Update", "btn_Delete", "btn_Inquiry", "btn_Link", "btn_Next_Inq",
          "btn_Print", "btn_Excel", "btn_query", "btn_Preview", "btn_Prn_Set", "btn_Close"}) {
        SCOPED_TRACE(name);
        shared::Bitmap b = shared::LoadBitmapFile(shared::GlyphFileFor(name));
        EXPECT_EQ(b.width, 24);
        EXPECT_EQ(b.height, 24);
        // In the BMP format, byte 28 is the low byte of the bits-per-pixel field, so 24 means
        // three colour bytes per pixel.
        EXPECT_EQ(b.fileBytes[28], 24);
        // Bytes 10 and 11 are the low 16 bits of the little-endian offset to the pixel data. Rows
        // are stored bottom-up, so the first pixel there is the bottom-left one, and its three
        // bytes must each be 240.
        size_t off = b.fileBytes[10] | (b.fileBytes[11] << 8);
        EXPECT_EQ(b.fileBytes[off], 240);
        EXPECT_EQ(b.fileBytes[off + 1], 240);
        EXPECT_EQ(b.fileBytes[off + 2], 240);
    }

    // The registered spreadsheet program and the text viewer are there and may run.
    const std::string folder = shared::GetExcelPath();
    // ASSERT ends the test here. With an empty folder, the later paths would shrink to
    // "\\EXCEL.EXE" at the drive root.
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(platform::fileExists(folder + "\\EXCEL.EXE"));
    // mapPath turns the Windows path into a host path, so access can check the execute bit of the
    // actual file.
    EXPECT_TRUE(executable(platform::mapPath(folder + "\\EXCEL.EXE")));
    const char* wordpad = "C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe";
    EXPECT_TRUE(platform::fileExists(wordpad));
    EXPECT_TRUE(executable(platform::mapPath(wordpad)));
}

namespace {

// The installed launchers, run with a PATH that holds only the tools they need and fakes of
// the desktop programs, which record what they were given.
class LauncherTest : public ::testing::Test {
protected:
    // Fills a private bin folder with symlinks to the host tools the launchers call, then makes
    // that folder the whole PATH. A desktop program is therefore absent unless a test adds a fake
    // of it.
    void SetUp() override {
        root_.enterBin();
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset; TearDown then restores the empty string saved
        // here.
        savedPath_ = path ? path : "";
        fs::create_directories(fakeBin());
        for (const char* tool : {"sh", "dirname", "basename", "mktemp", "tr", "iconv", "cp",
                                 "mkdir", "locale", "cat", "mv", "id", "rm"}) {
            // Each tool is linked from the first of /usr/bin and /bin that has it; a tool found in
            // neither is left out.
            for (const char* dir : {"/usr/bin", "/bin"}) {
                if (fs::exists(fs::path(dir) / tool)) {
                    fs::create_symlink(fs::path(dir) / tool, fakeBin() / tool);
                    break;
                }
            }
        }
        // TMPDIR points into the temp root, so the launchers' copies land where copies() looks and
        // not in the host's /tmp.
        fs::create_directories(root_.path() / "tmp");
        setenv("PATH", fakeBin().c_str(), 1);
        setenv("TMPDIR", (root_.path() / "tmp").c_str(), 1);
    }
    // setenv changes the environment of the whole process, so PATH has to be put back before the
    // next test in the binary runs.
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unsetenv("TMPDIR");
    }
    fs::path fakeBin() const { return root_.path() / "fakebin"; }
    // The one folder of this user's copies for the desktop programs.
    fs::path copies() const { return root_.path() / "tmp" / ("moxe-" + std::to_string(getuid())); }
    // A desktop program that writes its arguments, the locale's charset and the file it is
    // given (its last argument) to <name>.txt.
    void fakeProgram(const std::string& name) {
        // The script loops over "$@" to leave the last argument in $last. It prints each argument
        // in brackets, the charmap and that file's contents, writing to a .tmp file and renaming
        // it so a reader never sees a half-written record.
        fs::path p = fakeBin() / name;
        test::writeFile(p, "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/" +
                               name +
                               ".txt\"\n"
                               "for last in \"$@\"; do :; done\n"
                               "{ printf 'arg=[%s]\\n' \"$@\"; echo \"charmap=$(locale charmap)\";"
                               " cat \"$last\"; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        // owner_all gives the owner read, write and execute, which lets the script run through its
        // #! line.
        fs::permissions(p, fs::perms::owner_all);
    }

    test::TempRoot root_;
    std::string savedPath_;
};

} // namespace

TEST_F(LauncherTest, TheSpreadsheetOpensAUtf8CopyOfTheExportInCalc) {
    fakeProgram("soffice");
    test::RecordingDialogs dialogs;
    // The label holds a ";", which has to survive the SLK export, as the last check shows.
    test::TableGrid grid{{"", "10대"}, {"1.만족 - 예;아니오", "1,234"}};
    shared::ExportToExcel(text::cp949("통계"), 2, 2, grid, "MOXET250Q");
    // The export must finish without showing a single dialog box.
    EXPECT_TRUE(dialogs.boxes.empty());
    std::string record = test::waitForFile(fakeBin() / "soffice.txt");
    ASSERT_FALSE(record.empty());
    // The expected record starts with --calc, then the path of the copy under the per-user
    // folder's sheet/1, and shows that soffice ran under a UTF-8 locale.
    EXPECT_TRUE(record.starts_with("arg=[--calc]\narg=[" + (copies() / "sheet").string() +
                                   "/1/MOXET250Q.slk]\ncharmap=UTF-8\n"))
        << record;
    // The export itself is CP949 at the mapped C:\WINDOWS\TEMP; what soffice was given must
    // contain its UTF-8 conversion.
    std::string exported =
        test::readFile(root_.path() / "drive_c" / "WINDOWS" / "TEMP" / "MOXET250Q.SLK");
    EXPECT_NE(record.find(text::toUtf8(exported)), std::string::npos) << record;
    // Semicolons separate SLK fields, so the label's ";" appears doubled inside the K"..." value.
    EXPECT_NE(record.find("K\"1.만족 - 예;;아니오\""), std::string::npos);
}

TEST_F(LauncherTest, LaunchersSayOnScreenWhyNothingOpensAndWhatToInstall) {
    // The installation's message box, faked: it records its caption and text.
    const fs::path notice = root_.bin() / "moxe-notice";
    test::writeFile(notice, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$0.tmp\" && "
                            "mv \"$0.tmp\" \"$0.txt\"\n");
    fs::permissions(notice, fs::perms::owner_all);
    const fs::path drive = root_.path() / "drive_c";
    const std::string excel = (drive / "Program Files" / "Spreadsheet" / "EXCEL.EXE").string();
    const std::string viewer =
        (drive / "Program Files" / "Windows NT" / "Accessories" / "wordpad.exe").string();
    // A minimal SLK file, so the first two cases fail for lack of a program and not for lack of
    // the file.
    test::writeFile(drive / "WINDOWS" / "TEMP" / "X.SLK", "ID;PWXL;N;E\r\nE\r\n");
    test::writeFile(root_.path() / "Temp" / "Q.txt", "SELECT 1\r\n");
    // An xdg-open that always exits with status 3; placed first in PATH, it shadows any other
    // opener.
    fs::path failingOpener = root_.path() / "opener";
    test::writeFile(failingOpener / "xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(failingOpener / "xdg-open", fs::perms::owner_all);

    // failingXdgOpen decides whether the failing opener's folder goes in front of the fake bin on
    // PATH.
    struct Case {
        std::string program, arg, caption, message;
        bool failingXdgOpen = false;
    } cases[] = {
        {excel, "C:\\WINDOWS\\TEMP\\X.SLK", "엑셀",
         "스프레드시트 프로그램이 설치되어 있지 않습니다"},
        {excel, "C:\\WINDOWS\\TEMP\\X.SLK", "엑셀", "이 시트를 여는 프로그램이 없습니다", true},
        {excel, "C:\\WINDOWS\\TEMP\\none.SLK", "엑셀",
         "파일을 찾을 수 없습니다: \"C:\\WINDOWS\\TEMP\\none.SLK\""},
        {viewer, "..\\Temp\\Q.txt", "쿼리", "쿼리 문장을 열 문서 편집기가 없습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.arg);
        // Removing the previous case's record keeps waitForFile from returning a stale notice.
        fs::remove(root_.bin() / "moxe-notice.txt");
        std::string path = c.failingXdgOpen ? failingOpener.string() + ":" + fakeBin().string()
                                            : fakeBin().string();
        // Inside the shell, "$0" is the launcher, "$1" the PATH and "$2" the argument. DISPLAY is
        // set, QT_QPA_PLATFORM is emptied, and 2>&1 merges stderr into the output that waitFor
        // reads.
        test::ChildProcess p("/bin/sh",
                             {"-c",
                              "PATH=\"$1\" DISPLAY=:0 QT_QPA_PLATFORM= exec \"$0\" \"$2\" 2>&1",
                              c.program, path, c.arg},
                             root_.bin());
        auto line = p.waitFor(": ", std::chrono::seconds(10));
        ASSERT_TRUE(line.has_value());
        EXPECT_NE(line->find(c.message), std::string::npos) << *line;
        // Every case ends with the launcher exiting with status 1.
        EXPECT_EQ(p.wait(std::chrono::seconds(10)), 1);
        std::string shown = test::waitForFile(root_.bin() / "moxe-notice.txt");
        EXPECT_TRUE(shown.starts_with(c.caption + "|")) << shown;
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        // The install hint is required only for the spreadsheet cases whose message is not about a
        // missing file.
        if (c.program == excel && c.message.find("파일을") == std::string::npos) {
            EXPECT_NE(shown.find("sudo apt-get install libreoffice-calc"), std::string::npos)
                << shown;
        }
    }
}

TEST_F(LauncherTest, TheViewerOpensAUtf8CopyOfTheQueryText) {
    fakeProgram("xdg-open");
    // The query text is CP949 with CR LF line breaks. The record must end with its UTF-8 form, CR
    // LF kept.
    test::writeFile(root_.path() / "Temp" / "MOXET240Q_QRY.txt",
                    text::cp949("SELECT '조회'\r\n  FROM 설문\r\n"));
    // The viewer command of the query button, relative path and all.
    ASSERT_EQ(platform::WinExec("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe "
                                "..\\Temp\\MOXET240Q_QRY.txt",
                                platform::SW_SHOW),
              33u);
    std::string record = test::waitForFile(fakeBin() / "xdg-open.txt");
    // Only the tail of the path is checked, because the copy lives under the per-user folder.
    EXPECT_NE(record.find("/MOXET240Q_QRY.txt]\n"), std::string::npos) << record;
    EXPECT_TRUE(record.ends_with("SELECT '조회'\r\n  FROM 설문\r\n")) << record;
}

TEST_F(LauncherTest, NamesThatBeginWithADashOpenAndOnlyTheLatestCopiesAreKept) {
    const fs::path viewer =
        root_.path() / "drive_c" / "Program Files" / "Windows NT" / "Accessories" / "wordpad.exe";
    const fs::path excel = root_.path() / "drive_c" / "Program Files" / "Spreadsheet" / "EXCEL.EXE";
    fakeProgram("xdg-open");
    fakeProgram("soffice");
    // A file named with a leading dash must still reach the fake program as a file and not be read
    // as an option.
    test::writeFile(root_.bin() / "-n.txt", "first");
    test::writeFile(root_.bin() / "-r.txt", "second");
    test::writeFile(root_.bin() / "-x.slk", "ID;PWXL;N;E\r\nE\r\n");
    // Each run gives the launcher, its argument, the fake whose record to read, and where the
    // launcher's copy must be.
    const struct {
        fs::path program;
        const char* arg;
        const char* record; // the fake program that records what it was given
        fs::path copy;
    } runs[] = {
        {viewer, "-n.txt", "xdg-open.txt", copies() / "text" / "-n.txt"},
        {viewer, "-r.txt", "xdg-open.txt", copies() / "text" / "-r.txt"},
        {excel, "-x.slk", "soffice.txt", copies() / "sheet" / "1" / "-x.slk"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.arg);
        test::ChildProcess p(r.program.string(), {r.arg}, root_.bin());
        // The launcher must exit with 0 when its program opened the copy.
        EXPECT_EQ(p.wait(std::chrono::seconds(10)), 0);
        const std::string record = test::readFile(fakeBin() / r.record);
        EXPECT_NE(record.find("arg=[" + r.copy.string() + "]"), std::string::npos) << record;
        EXPECT_TRUE(fs::exists(r.copy));
    }
    // The viewer's second copy replaced its first; the spreadsheet's live beside them.
    EXPECT_FALSE(fs::exists(copies() / "text" / "-n.txt"));
    // The per-user folder holds exactly two entries, the text and sheet folders.
    EXPECT_EQ(std::distance(fs::directory_iterator(copies()), fs::directory_iterator()), 2);
    // The per-user folder's permission bits must be owner read, write and execute only, with no
    // group or other bits.
    EXPECT_EQ(fs::status(copies()).permissions() & fs::perms::all, fs::perms::owner_all);
}
