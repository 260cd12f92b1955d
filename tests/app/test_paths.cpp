#include "app/Paths.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

using vindora::test::ScopedEnv;
using vindora::test::TempDir;

namespace {

// Forward slashes on every system; a doubled one stays doubled.
std::string slashed(const std::filesystem::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

} // namespace

TEST(Paths, MapWindowsPathsUnderTheDrivesFolder) {
    TempDir dir;
    ScopedEnv env;
    env.set("VINDORA_DRIVES", (dir / "drives").string());
    const std::string d = slashed((dir / "drives"));
    struct Case {
        std::string windows;
        std::string native;
    };
    const Case cases[] = {
        {"c:\\ceedata\\out\\Export.xml", d + "/c/ceedata/out/Export.xml"},
        {"C:\\CeeData", d + "/c/CeeData"},
        {"D:\\tavrex\\data.mdb", d + "/d/tavrex/data.mdb"},
        {"\\data.mdb", d + "/c/data.mdb"},                     // "DATA" missing or empty
        {"c:\\tavrex\\\\data.mdb", d + "/c/tavrex//data.mdb"}, // passed on as built
        {"/srv/tavrex\\data.mdb", "/srv/tavrex/data.mdb"},     // a POSIX path stays one
        {"/srv/tavrex/\\data.mdb", "/srv/tavrex//data.mdb"},
        {"tavrex\\data.mdb", "tavrex/data.mdb"}, // relative to the current folder
        // ".." stops at the drive's root, as on Windows
        {"c:\\..\\..\\x\\data.mdb", d + "/c/x/data.mdb"},
        {"c:\\a\\..\\..\\b\\.\\c", d + "/c/b/c"},
        {"c:..\\x", d + "/c/x"},
        {"\\..\\data.mdb", d + "/c/data.mdb"},
        {"D:/../../etc/passwd", d + "/d/etc/passwd"},
        {"c:\\tavrex\\\\..\\data.mdb", d + "/c/data.mdb"},
        {"c:\\a\\..", d + "/c/"},
        {"c:\\...\\x", d + "/c/.../x"}, // a name, not a step up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(slashed(vindora::app::nativePath(c.windows)), c.native);
    }
    // the drive's folder comes into being like a drive that is always there; nothing below it
    EXPECT_TRUE(std::filesystem::is_directory(dir / "drives" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "drives" / "d"));
    EXPECT_FALSE(std::filesystem::exists(dir / "drives" / "c" / "ceedata"));

    EXPECT_EQ(slashed(vindora::app::exportFile()), d + "/c/ceedata/out/Export.xml");
    EXPECT_EQ(slashed(vindora::app::interimFile()), d + "/c/ceedata/ExportNE.xml");
    EXPECT_EQ(slashed(vindora::app::archiveFolder()), d + "/c/ceedata/out/archiv");
    EXPECT_EQ(slashed(vindora::app::outFolder()), d + "/c/ceedata/out");
    EXPECT_EQ(slashed(vindora::app::inFolder()), d + "/c/ceedata/in");
    EXPECT_EQ(slashed(vindora::app::ceedataFolder()), d + "/c/ceedata");
    EXPECT_EQ(vindora::app::logFile().string(), "Vindora.log");
}

#ifndef _WIN32 // Windows has its drives
TEST(Paths, DefaultDrivesFolderIsInTheHomeFolder) {
    TempDir home;
    ScopedEnv env;
    env.unset("VINDORA_DRIVES");
    env.set("HOME", home.path().string());
    EXPECT_EQ(slashed(vindora::app::nativePath("c:\\ceedata")),
              slashed(home.path()) + "/.local/share/vindora/drives/c/ceedata");
}
#endif
