/*
 * Covers the text file writer and reader: which line ends are written and accepted, and the
 * IoError texts thrown when opening fails.
 */
#include "platform/io_error.h"
#include "platform/text_file.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>

using namespace moxe;

TEST(TextFile, WritesCrLfAndReadsAnyLineEnd) {
    test::TempDir dir;
    auto p = dir.path() / "a.txt";
    {
        platform::TextWriter w(p);
        w.writeLine("one");
        // write adds no line end, so only writeLine produces the CRLF seen in the file.
        w.write("two\nthree");
        w.close();
    }
    EXPECT_EQ(test::readFile(p), "one\r\ntwo\nthree");
    platform::TextReader r(p);
    std::string line;
    std::vector<std::string> lines;
    // readLine accepts CRLF, a bare LF, and a last line with no end at all.
    while (r.readLine(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(TextFile, OpenFailuresCarryTheirTexts) {
    test::TempDir dir;
    // Returns the text of the IoError that the constructor throws, or "no error" when it throws
    // none.
    auto message = [](auto&& open) {
        try {
            open();
        } catch (const platform::IoError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { platform::TextReader r(dir.path() / "missing.dat"); }),
              "File not found");
    EXPECT_EQ(message([&] { platform::TextReader r(dir.path() / "nofolder" / "x.dat"); }),
              "Invalid filename");
    // Opening a folder as a file is reported as access denied.
    EXPECT_EQ(message([&] { platform::TextReader r(dir.path()); }), "File access denied");
    EXPECT_EQ(message([&] { platform::TextWriter w(dir.path() / "nofolder" / "x.txt"); }),
              "Invalid filename");
}
