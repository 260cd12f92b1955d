// What only Windows has, run under wine: the real registry, drive letters, the user's locale and
// the atomic replace of a file.
#include "app/Paths.h"
#include "app/Registry.h"
#include "app/ReplaceFile.h"
#include "data/RegionalSettings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vindora;
namespace fs = std::filesystem;

namespace {

// The first call only measures and the second converts. With an explicit length no terminator is
// counted, and an empty string gives an empty result.
std::wstring wide(const std::string& s) {
    std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(
                       CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0)),
                   L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                        static_cast<int>(w.size()));
    return w;
}

// A key of its own per test, removed at the end, under the given root.
class TestKey {
public:
    TestKey(HKEY root, const std::string& name) : m_root(root), m_name("SOFTWARE\\" + name) {
        EXPECT_EQ(RegCreateKeyExW(m_root, wide(m_name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    // The handle is closed before the key is deleted with its values and subkeys.
    ~TestKey() {
        RegCloseKey(m_key);
        RegDeleteTreeW(m_root, wide(m_name).c_str());
    }
    void setText(const std::string& name, const std::string& value) {
        const std::wstring v = wide(value);
        RegSetValueExW(m_key, wide(name).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    }
    void setDword(const std::string& name, DWORD value) {
        RegSetValueExW(m_key, wide(name).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    std::wstring text(const std::string& name) {
        wchar_t buf[256] = {};
        // One character is held back, 512 - 2 = 510 bytes, so the zeroed buffer stays terminated
        // even if the stored text has no terminator. A missing value, another type or text too
        // long for the buffer all give "(none)".
        DWORD type = 0, size = sizeof buf - sizeof(wchar_t);
        if (RegQueryValueExW(m_key, wide(name).c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return L"(none)";
        return buf;
    }
    std::string path() const { return "\\" + m_name; }

private:
    HKEY m_root;
    std::string m_name;
    HKEY m_key = nullptr;
};

bool keyExists(HKEY root, const std::string& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, wide(name).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// The process id keeps test runs going on at the same time from sharing a key.
std::string uniqueName(const char* what) {
    return std::string("VindoraTest-") + what + "-" + std::to_string(GetCurrentProcessId());
}

class WindowsRegistry : public ::testing::Test {
protected:
    // An empty value removes the variable on Windows, so a setting inherited from the calling
    // environment does not reach these tests.
    void SetUp() override { _putenv_s("VINDORA_REGISTRY", ""); }
};

} // namespace

// TestKey talks to the Windows API directly, so what app::Registry reads was written without it,
// and what it writes is checked without it.
TEST_F(WindowsRegistry, ReadsAndWritesTextValuesOfTheCurrentUser) {
    TestKey key(HKEY_CURRENT_USER, uniqueName("hkcu"));
    key.setText("DATA", "c:\\Tavrex\\");
    key.setDword("Count", 4);
    app::Registry reg;
    reg.setRootKey(app::RootKey::CurrentUser);
    ASSERT_TRUE(reg.keyExists(key.path()));
    ASSERT_TRUE(reg.openKey(key.path(), false));
    EXPECT_EQ(reg.readString("DATA"), "c:\\Tavrex\\");
    EXPECT_TRUE(reg.valueExists("data")); // names compare without regard to case
    EXPECT_FALSE(reg.valueExists("CisloExekutora"));
    EXPECT_EQ(reg.readString("CisloExekutora"), "");

    // RegQueryValueExW reports a REG_DWORD without an error: it is still no text.
    try {
        reg.readString("Count");
        ADD_FAILURE() << "a REG_DWORD value was read as text";
    } catch (const app::RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("Count"), std::string::npos) << e.what();
    }

    // The letters outside ASCII check the conversion from UTF-8 to UTF-16; š, for one, must arrive
    // as U+0161.
    reg.writeString("CisloExekutora", "Ex 123/ľščťž");
    EXPECT_EQ(key.text("CisloExekutora"), L"Ex 123/\u013E\u0161\u010D\u0165\u017E");
    reg.writeString("CisloExekutora", "");
    // An empty text must still exist as a REG_SZ value; had the write removed it, text() would
    // give "(none)".
    EXPECT_EQ(key.text("CisloExekutora"), L"");
}

// Creating the key needs write access to HKEY_LOCAL_MACHINE\SOFTWARE, so the test depends on the
// rights of the account that runs it.
TEST_F(WindowsRegistry, AKeyOnlyUnderTheLocalMachineIsUsedThereAlone) {
    const std::string name = uniqueName("hklm");
    TestKey key(HKEY_LOCAL_MACHINE, name);
    key.setText("DATA", "d:\\data");
    app::Registry reg;
    reg.setRootKey(app::RootKey::CurrentUser);
    EXPECT_FALSE(reg.keyExists(key.path()));
    reg.setRootKey(app::RootKey::LocalMachine);
    ASSERT_TRUE(reg.openKey(key.path(), true));
    EXPECT_EQ(reg.readString("DATA"), "d:\\data");
    reg.writeString("CisloExekutora", "77");
    EXPECT_EQ(key.text("CisloExekutora"), L"77");
    // Asked through the API, to show that the write did not create a second key under the current
    // user.
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "SOFTWARE\\" + name));
}

TEST(WindowsPaths, DriveLettersAreRealFolders) {
    const fs::path folder = app::nativePath("c:\\ceedata-test\\out");
    EXPECT_EQ(folder.string(), "c:\\ceedata-test\\out");
    fs::create_directories(folder);
    // Asks Windows itself, in other letter case: a folder merely named "c:\..." under the current
    // directory would not be found this way.
    EXPECT_NE(GetFileAttributesW(L"C:\\CEEDATA-TEST\\OUT"), INVALID_FILE_ATTRIBUTES);
    // Removes the parent folder, and so both levels created above.
    fs::remove_all("c:\\ceedata-test");
}

// The user's locale as wine derives it from LANG (the test run sets cs_CZ.UTF-8).
TEST(WindowsLocale, ShortDateAndDecimalSeparatorOfTheUser) {
    const char* lang = std::getenv("LANG");
    // Position 0 makes this a prefix test: "cs_CZ.UTF-8" goes on, "en_US.UTF-8" skips.
    if (!lang || std::string(lang).rfind("cs_CZ", 0) != 0)
        GTEST_SKIP() << "LANG is not cs_CZ";
    const data::RegionalSettings s = data::RegionalSettings::fromSystem();
    EXPECT_EQ(s.shortDateFormat, "d. M. yyyy");
    EXPECT_EQ(s.decimalSeparator, ",");
}

// Covers a first write to a missing file, a replacement of an existing one and a refused
// replacement, which must leave the old bytes in place.
TEST(WindowsReplaceFile, ReplacesWholeAndRefusesAReadOnlyFile) {
    const fs::path dir =
        fs::temp_directory_path() / ("vindora-replace-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    const fs::path file = dir / "Vindora.log";
    app::replaceFile(file, "first\r\n");
    app::replaceFile(file, "second\r\n");
    std::ifstream in(file, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    // Closed before the next replacement, as an open reader can itself make Windows refuse it; the
    // failure expected below should come from the read-only attribute.
    in.close();
    EXPECT_EQ(got.str(), "second\r\n");
    // One entry means that no temporary file was left beside the log.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_ANY_THROW(app::replaceFile(file, "third\r\n"));
    std::ifstream again(file, std::ios::binary);
    std::stringstream kept;
    kept << again.rdbuf();
    again.close();
    EXPECT_EQ(kept.str(), "second\r\n");
    // Windows does not delete read-only files, so the attribute is cleared before the folder is
    // removed.
    SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir);
}
