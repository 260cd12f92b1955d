#include "export/AtomicFile.h"
#include "tests/export/RunFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace vindora;

namespace {

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

mode_t modeOf(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

// One writer for every file that must not be torn: whole content over a longer file, the
// replaced file's permissions kept, nothing left beside the target.
TEST(AtomicFile, ReplacesWholeKeepingTheModeAndLeavesNothingElse) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Vindora.log";
    {
        cee::AtomicFile f(file);
        f.write(std::string_view("a longer first content\r\n"));
        f.commit();
    }
    ::chmod(file.c_str(), 0640);
    {
        cee::AtomicFile f(file);
        f.write(std::string_view("second\r\n"));
        f.commit();
    }
    EXPECT_EQ(test::readFile(file), "second\r\n");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Two writers replacing the same file at once (two programs, or a report saved while the log
// is written) never share a temporary file: each commits its own bytes whole.
TEST(AtomicFile, TwoWritersOfOneFileAtOnceDoNotMix) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Export.xml";
    cee::AtomicFile first(file);
    cee::AtomicFile second(file);
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());
    first.write(std::string_view("first, the longer of the two\r\n"));
    second.write(std::string_view("second\r\n"));
    first.commit();
    EXPECT_EQ(test::readFile(file), "first, the longer of the two\r\n");
    second.commit();
    EXPECT_EQ(test::readFile(file), "second\r\n");
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A writer that fills the temporary file by its path (the workbook library does) has its bytes
// committed; a file never committed leaves the target as it was and no temporary file.
TEST(AtomicFile, AWriterOfItsOwnAndAnUncommittedFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "report.xlsx";
    {
        cee::AtomicFile f(file);
        ASSERT_NE(f.openTemporary(), nullptr);
        std::FILE* own = std::fopen(f.temporaryPath().c_str(), "wb");
        ASSERT_NE(own, nullptr);
        std::fputs("workbook", own);
        std::fclose(own);
        f.commit();
    }
    EXPECT_EQ(test::readFile(file), "workbook");
    {
        cee::AtomicFile f(file);
        f.write(std::string_view("never committed"));
    }
    EXPECT_EQ(test::readFile(file), "workbook");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, AMissingFolderNamesTheFileAndTheReason) {
    test::TempDir dir;
    const fs::path file = dir.path() / "missing" / "Export.xml";
    cee::AtomicFile f(file);
    try {
        f.write(std::string_view("x"));
        FAIL() << "no error";
    } catch (const cee::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        EXPECT_EQ(e.reason(), std::strerror(ENOENT));
    }
    EXPECT_EQ(entries(dir.path()), 0u);
}
