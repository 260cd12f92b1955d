/*
 * Provides a temporary folder, environment variables that are put back, and whole-file reading and
 * writing in binary mode. The two classes work through their lifetime: the constructor or the
 * first change records what the destructor has to undo. Failures throw, except during the folder's
 * clean-up.
 */
#include "tests/app/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vindora::apptest {

namespace {

// A null value removes the variable. On Windows an empty string does the same, so there an empty
// value and no value are one case.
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

} // namespace

TempDir::TempDir() {
#ifdef _WIN32
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        auto p = std::filesystem::temp_directory_path() / ("vindora-app-" + std::to_string(rd()));
        // create_directory returns false for a folder that exists already, so the loop draws
        // another number, up to 100 times.
        if (std::filesystem::create_directory(p))
            m_path = p;
    }
    if (m_path.empty())
        throw std::runtime_error("cannot create a temporary folder");
#else
    // mkdtemp overwrites the six X's in place, which is why it gets a writable string that is then
    // kept as the path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vindora-app-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
#endif
}

TempDir::~TempDir() {
    // Errors go into ec because an exception leaving a destructor would end the program.
    std::error_code ec;
    // a test may have left a folder without write permission behind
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
    // Only the first value is kept: after x is set to y and then to z, the destructor restores x.
    if (m_saved.count(name))
        return;
    const char* v = std::getenv(name.c_str());
    // The text is copied, since a later change of the environment may invalidate the pointer from
    // getenv.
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
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream s;
    // An empty file sets the fail bit of s, which does not matter here: the result is the empty
    // string.
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace vindora::apptest
