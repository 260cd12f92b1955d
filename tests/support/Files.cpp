/*
 * Gives tests temporary folders, environment changes that undo themselves and small file helpers.
 * TempDir creates its folder in the constructor and deletes it in the destructor, ignoring errors
 * there. ScopedEnv saves a variable before its first change, and its destructor writes the saved
 * values back through the same setter that made the changes.
 */
#include "tests/support/Files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <windows.h>
#endif

namespace vindora::test {

namespace {

// A null value removes the variable. On Windows _putenv_s removes it for an empty string too, so
// there empty and unset are the same.
void setVariable(const std::string& name, const char* value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value : "");
#else
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
#endif
}

#ifdef _WIN32
std::string temporaryBase() {
    if (const char* t = std::getenv("VINDORA_TEST_TMP"); t && *t)
        return t;
    return std::filesystem::temp_directory_path().generic_string();
}
#endif

} // namespace

TempDir::TempDir(const std::string& prefix) {
#ifdef _WIN32
    // Shared by the whole process, so two folders made at the same clock reading still get
    // different names.
    static std::atomic<unsigned> counter{0};
    const std::string base = temporaryBase();
    const auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // create_directory returns false when the name is taken, and the next attempt uses a new
    // counter value. A name looks like vindora-test-4120-731205-1: prefix, process id, clock
    // remainder, counter.
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        const std::string path = base + "/" + prefix + "-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(seed % 1000000) + "-" +
                                 std::to_string(++counter);
        std::error_code ec;
        if (std::filesystem::create_directory(path, ec))
            m_path = path;
    }
    if (m_path.empty())
        throw std::runtime_error("cannot create a temporary folder under " + base);
#else
    const std::string base = std::filesystem::temp_directory_path().string();
    std::string tmpl = base + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the six X in place and creates the folder in the same step, so tmpl holds
    // the real path afterwards.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a temporary folder under " + base);
    m_path = tmpl;
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    // The rights come back on the top folder first, or the walk below could not list it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Each folder gets its rights in the loop body, before the increment descends into it. The
    // error_code overloads keep file system errors from throwing out of the destructor.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : m_saved)
        setVariable(name, value ? value->c_str() : nullptr);
}

void ScopedEnv::remember(const std::string& name) {
    // Only the first value is kept: with A in the environment, set to B and then to C, the
    // destructor restores A.
    if (m_saved.count(name))
        return;
    const char* v = std::getenv(name.c_str());
    // nullopt records that the variable was not set, so the destructor removes it instead of
    // leaving it empty.
    m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    setVariable(name, value.c_str());
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    setVariable(name, nullptr);
}

std::string readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int temporaryFilesIn(const std::filesystem::path& folder) {
    int n = 0;
    std::error_code ec;
    // Looks at the folder itself, not its subfolders; one that cannot be opened counts as 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().extension() == ".tmp" ? 1 : 0;
    return n;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // A bare file name has no parent, and there is no folder to create for it.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace vindora::test
