#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// Files and the environment for tests of every folder; no database, so that every test binary
// (the Windows registry tests too) can link it.
namespace vindora::test {

// A folder of its own under the system's temporary folder (under $VINDORA_TEST_TMP on Windows,
// a host path that the host's ODBC driver takes as it is under wine), removed with everything
// in it, also where a test took the rights away.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vindora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // The path of a file in the folder, with "/" also on Windows.
    std::string file(const std::string& name) const { return (m_path / name).generic_string(); }

private:
    std::filesystem::path m_path;
};

// Sets environment variables for a scope and puts the old values back afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The message of the E that f throws, "(no error)" when it throws none.
template <class E = std::exception> std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no error)";
}

// The bytes of a file, empty when there is none; throws when it exists but cannot be read.
std::string readFile(const std::filesystem::path& file);
// Writes the bytes, creating the folders; throws when it cannot.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// How many temporary files of the atomic writer ("*.tmp") a folder holds.
int temporaryFilesIn(const std::filesystem::path& folder);

} // namespace vindora::test
