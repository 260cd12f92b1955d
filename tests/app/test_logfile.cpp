#include "app/Startup.h"
#include "export/FileIo.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

using vindora::test::readFile;
using vindora::test::TempDir;

namespace {

// Runs in a folder of its own: "Vindora.log" goes to the current folder.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    // Runs before the members are destroyed, so the temporary folder is no longer the current one
    // when it goes away.
    void TearDown() override { std::filesystem::current_path(m_old); }

    TempDir dir;

private:
    std::filesystem::path m_old;
};

} // namespace

TEST_F(LogFile, LinesEndInCrLfInWindows1250) {
    struct Case {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"Výstupný protokol exportu údajov do CEE", "V\xFDstupn\xFD protokol exportu \xFA"
                                                    "dajov do CEE\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\n", "a\r\nb\r\n"}, // a break at the end starts no further line
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
        {"žluťoučký kůň Ж\xF0\x9F\x98\x80", "\x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 ??\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vindora::app::saveLogFile(c.text);
        EXPECT_EQ(readFile(dir / "Vindora.log"), c.bytes);
    }
    // each save replaced the file whole, through no file left beside it
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A large office's log goes to the file in pieces: lines on both sides of a piece's end, and a
// disk that fills in the middle of it, which keeps the earlier log whole.
TEST_F(LogFile, ALongLogIsWrittenWholeOrNotAtAll) {
    std::string text;
    std::string bytes;
    for (int i = 0; i < 30000; ++i) {
        text += "Údaje pre spis EX " + std::to_string(i) + "/0 nemohli byť vyexportované\n";
        bytes += "\xDA" "daje pre spis EX " + std::to_string(i) +
                 "/0 nemohli by\x9D vyexportovan\xE9\r\n";
    }
    vindora::app::saveLogFile(text);
    EXPECT_EQ(readFile(dir / "Vindora.log"), bytes);

    vindora::cee::failWritesAfter(100000);
    try {
        vindora::app::saveLogFile(text + "one line more\n");
        ADD_FAILURE() << "saving did not fail";
    } catch (const vindora::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Vindora.log"), std::string::npos) << e.what();
    }
    vindora::cee::failWritesAfter(-1);
    EXPECT_EQ(readFile(dir / "Vindora.log"), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(LogFile, AFailureNamesTheFileAndKeepsWhatWasThere) {
    // A folder in the place of the log makes the save fail, and the file inside keeps it from
    // being removed as an empty one.
    std::filesystem::create_directory(dir / "Vindora.log");
    vindora::test::writeFile(dir / "Vindora.log" / "inside", "kept");
    try {
        vindora::app::saveLogFile("line");
        ADD_FAILURE() << "saving did not fail";
    } catch (const vindora::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Vindora.log"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(dir / "Vindora.log" / "inside"), "kept");
    // A failed save leaves no temporary file beside the target either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}
