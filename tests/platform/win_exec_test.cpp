/*
 * Runs shell scripts named .exe under the drive folder through WinExec. From the record each
 * script writes, it checks where Windows-style command lines resolve, which arguments arrive, and
 * which working folder and MOXE_ROOT the program gets. It also checks the codes that report failed
 * starts. WinExec returns 33 for a started program, and the test then polls for the record file.
 * splitCommandLineArguments is checked on its own.
 */
#include "platform/win_exec.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace moxe::platform;
namespace test = moxe::test;
namespace fs = std::filesystem;

namespace {

// A program that writes its pid, working folder, MOXE_ROOT and arguments next to itself.
constexpr const char* kRecorder = "#!/bin/sh\n"
                                  "out=\"$(dirname \"$0\")/record.txt\"\n"
                                  "{ echo \"pid=$$\"; echo \"cwd=$(pwd -P)\";"
                                  " echo \"root=$MOXE_ROOT\";"
                                  " for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done; }"
                                  " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";

// The permissions decide whether the file may run: owner_read alone gives a file that cannot be
// executed.
void writeProgram(const fs::path& path, std::string_view content, fs::perms perms) {
    test::writeFile(path, content);
    fs::permissions(path, perms);
}

// The recorder writes to a .tmp file and renames it, so a reader polling for record.txt only ever
// finds a complete record.
void writeRecorder(const fs::path& path) {
    writeProgram(path, kRecorder, fs::perms::owner_all);
}

// Waits for the record a recorder writes; empty when none comes.
std::string waitForRecord(const fs::path& file) {
    // Polls every 10 ms for up to 1000 tries, about ten seconds.
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(file))
            return test::readFile(file);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Joins the bracketed arguments of a record in order: "arg=[a]\narg=[b c]\n" gives "[a][b c]".
std::string recordedArgs(const std::string& record) {
    std::string out;
    size_t pos = 0;
    while ((pos = record.find("arg=", pos)) != std::string::npos) {
        size_t end = record.find('\n', pos);
        out += record.substr(pos + 4, end - pos - 4);
        pos = end;
    }
    return out;
}

// The state letter in /proc/<pid>/stat follows the command name's closing parenthesis and one
// blank. rfind is used because the name itself may contain ')'. A missing stat file means the
// process is gone.
bool isZombieOrGone(int pid, bool& gone) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        gone = true;
        return true;
    }
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    gone = false;
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class WinExecTest : public ::testing::Test {
protected:
    // Every test starts in the bin folder, so relative program paths and the reported cwd refer to
    // it.
    void SetUp() override { root_.enterBin(); }
    fs::path drive() const { return root_.path() / "drive_c"; }
    test::TempRoot root_{false};
};

} // namespace

TEST_F(WinExecTest, StartsTheProgramWithWindowsArgumentsInTheWorkingFolder) {
    const fs::path tool = drive() / "Program Files" / "Rec Tool";
    writeRecorder(tool / "rec.exe");
    struct Case {
        std::string cmdLine;
        std::string args;
    } cases[] = {
        // Quoted program path with blanks; quotes group, \" is a literal quote.
        {"\"C:\\Program Files\\Rec Tool\\rec.exe\" a \"b c\" d\\\"e \"\"", "[a][b c][d\"e][]"},
        // Unquoted program path with blanks, tried at each blank.
        {"C:\\Program Files\\Rec Tool\\rec.exe C:\\WINDOWS\\TEMP\\X.SLK",
         "[C:\\WINDOWS\\TEMP\\X.SLK]"},
        // ".exe" appended; names of any case; a doubled backslash as a folder ends in one.
        {"c:\\program files\\REC TOOL\\\\REC", ""},
        // A relative path from the working folder, a Korean argument in UTF-8.
        {"..\\drive_c\\Program Files\\Rec Tool\\rec.exe " + moxe::text::cp949("조회 결과"),
         "[조회][결과]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdLine);
        fs::remove(tool / "record.txt");
        // 33 is the result for a started program; WinExec reports success with any value above 31.
        ASSERT_EQ(WinExec(c.cmdLine.c_str(), SW_SHOWNORMAL), 33u);
        std::string record = waitForRecord(tool / "record.txt");
        ASSERT_FALSE(record.empty());
        // The program runs in the caller's working folder, the bin folder. It is compared as a
        // canonical path because the script prints pwd -P.
        EXPECT_NE(record.find("cwd=" + fs::canonical(root_.bin()).string() + "\n"),
                  std::string::npos)
            << record;
        // The program receives MOXE_ROOT naming the temporary root.
        EXPECT_NE(record.find("root=" + root_.path().string() + "\n"), std::string::npos);
        EXPECT_EQ(recordedArgs(record), c.args);
    }
}

TEST_F(WinExecTest, TheShortestExistingCandidateWins) {
    // As on Windows: an unquoted path with blanks runs "C:\Program.exe" when one exists.
    writeRecorder(drive() / "Program.exe");
    writeRecorder(drive() / "Program Files" / "Rec Tool" / "rec.exe");
    ASSERT_EQ(WinExec("C:\\Program Files\\Rec Tool\\rec.exe x", SW_SHOW), 33u);
    std::string record = waitForRecord(drive() / "record.txt");
    // The rest after "C:\Program" is split into arguments. The record lands beside Program.exe,
    // not in Rec Tool.
    EXPECT_EQ(recordedArgs(record), "[Files\\Rec][Tool\\rec.exe][x]");
    EXPECT_FALSE(fs::exists(drive() / "Program Files" / "Rec Tool" / "record.txt"));
}

// Code 2 means no file: a missing one, a folder, or an empty line. Code 3 means a missing folder,
// and 5 a file without execute permission. Code 11 covers a file that cannot be run: plain text, a
// missing interpreter, or a few bytes that only start like an ELF header.
TEST_F(WinExecTest, ResultCodesOfFailedStarts) {
    const fs::path tools = drive() / "Tools";
    writeProgram(tools / "plain.exe", "#!/bin/sh\nexit 0\n", fs::perms::owner_read);
    writeProgram(tools / "text.exe", "just some words\n", fs::perms::owner_all);
    writeProgram(tools / "nointerp.exe", "#!/nonexistent/interpreter\n", fs::perms::owner_all);
    writeProgram(tools / "garbage.exe",
                 std::string("\x7f"
                             "ELF\x01\x02\x03",
                             7),
                 fs::perms::owner_all);
    fs::create_directories(tools / "folder.exe");
    struct Case {
        const char* cmdLine;
        unsigned code;
    } cases[] = {
        {"C:\\Tools\\missing.exe", 2},
        {"C:\\Tools\\folder.exe", 2}, // a folder is no program
        {"C:\\NoSuchFolder\\x.exe a b", 3},
        {"", 2},
        {"   ", 2},
        {"C:\\Tools\\plain.exe", 5},
        {"C:\\Tools\\text.exe", 11},
        {"C:\\Tools\\nointerp.exe", 11},
        {"C:\\Tools\\garbage.exe", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdLine);
        EXPECT_EQ(WinExec(c.cmdLine, SW_SHOW), c.code);
    }
    // A null command line counts as no file.
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), 2u);
}

TEST_F(WinExecTest, LeavesNoZombieBehind) {
    const fs::path tools = drive() / "Tools";
    writeRecorder(tools / "rec.exe");
    ASSERT_EQ(WinExec("C:\\Tools\\rec.exe", SW_SHOW), 33u);
    std::string record = waitForRecord(tools / "record.txt");
    // $$ in the script is the pid of the shell that WinExec started.
    int pid = std::stoi(record.substr(record.find("pid=") + 4));
    bool gone = false;
    // A zombie still counts as not gone, so the loop ends only once /proc no longer lists the pid,
    // which needs the process to have been waited for. There are 500 tries of 10 ms, about five
    // seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
        isZombieOrGone(pid, gone);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the finished program was never waited for";
}

// Backslashes are literal unless a quote follows them. 2n backslashes then a quote give n
// backslashes and the quote groups. So the C text "a\\\\\"b c\"", which is a\\"b c" on the line,
// yields a\b c. 2n+1 backslashes give n backslashes and a literal quote. Inside quotes a doubled
// quote is a literal quote, and an unterminated quote runs to the end.
TEST(CommandLineArguments, SplitsTheWindowsWay) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a\tb  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\\b c\\d", {"a\\\\b", "c\\d"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"\"", {""}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"ab\"c d\"e", {"abc de"}},
        {"\"unterminated text", {"unterminated text"}},
        {"..\\Temp\\MOXET240Q_QRY.txt", {"..\\Temp\\MOXET240Q_QRY.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLineArguments(c.line), c.args);
    }
}
