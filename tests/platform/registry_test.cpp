/*
 * Exercises the read-only registry loaded from registry.reg in the temporary root. It covers value
 * kinds parsed from regedit text, malformed and missing files, refused write access, handle and
 * buffer checks, and GetWindowsDirectoryA's size reporting. Each test writes the file before
 * opening keys. The readValue helper does the usual two-call read: first the size, then the data
 * into a buffer of that size.
 */
#include "platform/registry.h"
#include "platform/windows_dir.h"
#include "support/temp_root.h"
#include "text/cp949.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace moxe::platform;
namespace test = moxe::test;

namespace {

// Mixed case on purpose, since key names must match the file's spelling without regard to case.
constexpr const char* kAppPaths =
    "SoftWare\\Microsoft\\Windows\\CurrentVersion\\App Paths\\EXCEL.EXE";

// Outcome of one value read: result holds the first call that failed, or ERROR_SUCCESS with type
// and data filled.
struct Read {
    LONG result;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Opens `subKey` below HKEY_LOCAL_MACHINE and reads one value, kind and size first.
Read readValue(const char* subKey, const char* name) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS)
        return {r, 0, {}};
    Read out{ERROR_SUCCESS, 0, {}};
    DWORD size = 0;
    // The first query passes no buffer, so only the kind and the needed size come back; the second
    // query uses that size.
    out.result = RegQueryValueExA(key, name, nullptr, &out.type, nullptr, &size);
    if (out.result == ERROR_SUCCESS) {
        out.data.resize(size);
        out.result = RegQueryValueExA(key, name, nullptr, &out.type, out.data.data(), &size);
    }
    // The close is checked on every read, so a refused close fails the calling test.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return out;
}

// Bytes of a string as the registry returns them. String kinds carry one terminating zero, so
// bytes("ab") gives three bytes; zero set to false leaves the zero off.
std::vector<BYTE> bytes(std::string_view s, bool zero = true) {
    std::vector<BYTE> v(s.begin(), s.end());
    if (zero)
        v.push_back(0);
    return v;
}

} // namespace

TEST(Registry, ReadsTheValueKindsOfARegeditFile) {
    test::TempRoot root(false);
    // In the file, each backslash and quote inside a quoted string is escaped with a backslash.
    // The backslash after the hex(2) bytes continues that list on the next line.
    std::string reg = "REGEDIT4\r\n\r\n"
                      "; the spreadsheet program\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                      "Paths\\EXCEL.EXE]\r\n"
                      "@=\"C:\\\\Program Files\\\\Spreadsheet\\\\EXCEL.EXE\"\r\n"
                      "\"Path\"=\"C:\\\\Program Files\\\\Spreadsheet\"\r\n"
                      "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
                      "\"Expand\"=hex(2):25,53,59,53,25,\\\r\n"
                      "  00\r\n"
                      "\"Number\"=dword:0000001F\r\n"
                      "\"Blob\"=hex:01,02\r\n"
                      "\"Korean\"=\"" +
                      moxe::text::cp949("엑셀") + "\"\r\n";
    test::writeFile(root.path() / "registry.reg", reg);

    // Lookups differ from the file in case and in a trailing backslash. A null or empty name reads
    // the default value written as "@". dword:0000001F comes back as 1F 00 00 00, and hex: gives
    // raw bytes with no terminator.
    struct Case {
        const char* subKey;
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {kAppPaths, "Path", REG_SZ, bytes("C:\\Program Files\\Spreadsheet")},
        {kAppPaths, "PATH", REG_SZ, bytes("C:\\Program Files\\Spreadsheet")},
        {"software\\MICROSOFT\\windows\\currentversion\\app paths\\excel.exe\\", "path", REG_SZ,
         bytes("C:\\Program Files\\Spreadsheet")},
        {kAppPaths, nullptr, REG_SZ, bytes("C:\\Program Files\\Spreadsheet\\EXCEL.EXE")},
        {kAppPaths, "", REG_SZ, bytes("C:\\Program Files\\Spreadsheet\\EXCEL.EXE")},
        {kAppPaths, "Quoted", REG_SZ, bytes("say \"hi\"")},
        {kAppPaths, "Expand", REG_EXPAND_SZ, bytes("%SYS%")},
        {kAppPaths, "Number", REG_DWORD, {0x1F, 0, 0, 0}},
        {kAppPaths, "Blob", REG_BINARY, {1, 2}},
        {kAppPaths, "Korean", REG_SZ, bytes(moxe::text::cp949("엑셀"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subKey) + " / " + (c.name ? c.name : "(null)"));
        Read r = readValue(c.subKey, c.name);
        // ASSERT ends the case at a failed read, so type and data are never compared for a result
        // that has none.
        ASSERT_EQ(r.result, ERROR_SUCCESS);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.data, c.data);
    }
    // Parent keys exist without lines of their own; other names do not.
    EXPECT_EQ(readValue("SOFTWARE\\Microsoft", "x").result, ERROR_FILE_NOT_FOUND);
    // A name absent from an existing key reads as not found, and so does a key the file never
    // mentions.
    EXPECT_EQ(readValue(kAppPaths, "Missing").result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readValue("SOFTWARE\\Other", "Path").result, ERROR_FILE_NOT_FOUND);
}

TEST(Registry, MissingAndMalformedFilesReadAsNotFound) {
    test::TempRoot root(false);
    const std::string key = "[HKEY_LOCAL_MACHINE\\SoftWare\\Microsoft\\Windows\\CurrentVersion\\"
                            "App Paths\\EXCEL.EXE]\n";
    // Faults that spoil the whole file, such as a missing header line or an unknown root, hide
    // every key. A bad value line hides only that value, so the key opens and reading Path fails.
    // A later "=-" removes an earlier value, and a [-...] line removes a key together with every
    // key below it.
    struct Case {
        const char* what;
        std::optional<std::string> file;
        LONG open; // result of opening the key
        LONG path; // result of reading Path once open
    } cases[] = {
        {"no file", std::nullopt, ERROR_FILE_NOT_FOUND, 0},
        {"empty file", "", ERROR_FILE_NOT_FOUND, 0},
        {"no REGEDIT4 line", key + "\"Path\"=\"C:\\\\X\"\n", ERROR_FILE_NOT_FOUND, 0},
        {"binary junk", std::string("\x00\xff\xfeREGEDIT4\n", 12) + key, ERROR_FILE_NOT_FOUND, 0},
        {"unterminated key line", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SoftWare\n\"Path\"=\"C:\"\n",
         ERROR_FILE_NOT_FOUND, 0},
        {"unknown root", "REGEDIT4\n[HKEY_NOWHERE\\SoftWare]\n", ERROR_FILE_NOT_FOUND, 0},
        {"unterminated text", "REGEDIT4\n" + key + "\"Path\"=\"C:\\\\X\n", ERROR_SUCCESS,
         ERROR_FILE_NOT_FOUND},
        {"single backslash", "REGEDIT4\n" + key + "\"Path\"=\"C:\\X\"\n", ERROR_SUCCESS,
         ERROR_FILE_NOT_FOUND},
        {"bad hex", "REGEDIT4\n" + key + "\"Path\"=hex(2):4g,00\n", ERROR_SUCCESS,
         ERROR_FILE_NOT_FOUND},
        {"bad dword", "REGEDIT4\n" + key + "\"Path\"=dword:123456789\n", ERROR_SUCCESS,
         ERROR_FILE_NOT_FOUND},
        {"deleted value", "REGEDIT4\n" + key + "\"Path\"=\"C:\"\n\"Path\"=-\n", ERROR_SUCCESS,
         ERROR_FILE_NOT_FOUND},
        {"deleted key",
         "REGEDIT4\n" + key + "\"Path\"=\"C:\"\n[-HKEY_LOCAL_MACHINE\\SoftWare\\Microsoft]\n",
         ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed before each case, so "no file" really has none and no earlier case
        // carries over.
        std::filesystem::remove(root.path() / "registry.reg");
        if (c.file)
            test::writeFile(root.path() / "registry.reg", *c.file);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key), c.open);
        if (c.open != ERROR_SUCCESS) {
            // A failed open must leave the output handle null.
            EXPECT_EQ(key, nullptr);
            continue;
        }
        DWORD size = 0;
        // Only the size is requested, so the result tells just whether the value exists.
        EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, nullptr, &size), c.path);
        RegCloseKey(key);
    }
    // A bad line loses only itself: the values after it still read.
    test::writeFile(root.path() / "registry.reg",
                    "REGEDIT4\n" + key + "\"Bad\"=what\n\"Path\"=\"C:\\\\X\"\n");
    EXPECT_EQ(readValue(kAppPaths, "Path").data, bytes("C:\\X"));
}

TEST(Registry, IsReadOnlyAndChecksHandlesAndBuffers) {
    test::TempRoot root(false);
    test::writeFile(root.path() / "registry.reg",
                    "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SoftWare\\A]\n\"V\"=\"abcdef\"\n");
    HKEY key = nullptr;
    // Any right to change a key is refused, as HKEY_LOCAL_MACHINE refuses an ordinary user.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SoftWare", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SoftWare", 0, KEY_WRITE, &key),
              ERROR_ACCESS_DENIED);
    // A null result pointer and a subkey with a leading backslash are rejected before any lookup.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SoftWare", 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\SoftWare", 0, KEY_READ, &key),
              ERROR_BAD_PATHNAME);

    // Opening step by step, each relative to the one before.
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SoftWare", 0, KEY_READ, &software), ERROR_SUCCESS);
    // The subkey is relative to the handle and matches "A" in another case. The parent handle can
    // then be closed while the child stays usable.
    ASSERT_EQ(RegOpenKeyExA(software, "a", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(software), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    DWORD reserved = 0;
    // A non-null reserved argument is refused.
    EXPECT_EQ(RegQueryValueExA(key, "V", &reserved, &type, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    BYTE small[3] = {9, 9, 9};
    // A buffer without a size pointer is refused, since the call could not know the buffer's
    // length.
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);
    size = sizeof small;
    // The value needs 7 bytes: six characters and the terminating zero. A 3-byte buffer gets
    // ERROR_MORE_DATA, and size is set to 7.
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(small[0], 9); // nothing written past what was asked for
    BYTE exact[7];
    // size still holds 7 from the short read, so the exact buffer receives the whole string with
    // its terminator.
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, exact, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(exact)), "abcdef");

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Once closed, a handle is invalid: a second close, a query and an open through it all report
    // ERROR_INVALID_HANDLE. Closing the predefined HKEY_LOCAL_MACHINE still succeeds.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(key, "x", 0, KEY_READ, &software), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// When the text fits, the result counts characters without the terminator: 10 for "C:\WINDOWS".
// When it does not fit, the result is the size needed with the terminator, 11, and the buffer is
// left untouched. An 11-byte buffer is just large enough.
TEST(WindowsDirectory, ReportsTheNeededSizeWhenTheBufferIsShort) {
    char buf[144];
    EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    char exact[11];
    EXPECT_EQ(GetWindowsDirectoryA(exact, sizeof exact), 10u);
    EXPECT_STREQ(exact, "C:\\WINDOWS");
    char shortBuf[10] = "untouched";
    EXPECT_EQ(GetWindowsDirectoryA(shortBuf, sizeof shortBuf), 11u);
    EXPECT_STREQ(shortBuf, "untouched");
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 11u);
}
