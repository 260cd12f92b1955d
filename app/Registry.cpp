/*
 * Keeps a root, a key path and an open flag, and passes each request on to a store that does the
 * real access. The constructor picks the store. openKey must succeed before values can be read or
 * written, and setRootKey undoes it, so the order is root, key, value. The store is handed root
 * and key with each call.
 */
#include "app/Registry.h"

#include "app/RegistryStore.h"

#include <cstdlib>

namespace vindora::app {

namespace {

// Brings a path to the form the store expects: "\SOFTWARE\Tavrex98\" has its first other character
// at 1 and its last at 17, so 17 characters remain. Backslashes alone give an empty key.
std::string normalizedKey(const std::string& key) {
    std::size_t b = key.find_first_not_of('\\');
    if (b == std::string::npos)
        return {};
    std::size_t e = key.find_last_not_of('\\');
    return key.substr(b, e - b + 1);
}

std::string valueLocation(RootKey root, const std::string& key) {
    return std::string(rootKeyName(root)) + "\\" + key;
}

} // namespace

const char* rootKeyName(RootKey root) {
    return root == RootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::filesystem::path registryFile(RootKey root) {
    const std::string fileName = std::string(rootKeyName(root)) + ".reg";
    // A variable that is set but empty counts as not set, here and below.
    if (const char* dir = std::getenv("VINDORA_REGISTRY"); dir && *dir)
        return std::filesystem::path(dir) / fileName;
    if (root == RootKey::LocalMachine)
        return std::filesystem::path("/etc/vindora") / fileName;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "vindora" / fileName;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "vindora" / fileName;
}

Registry::Registry() {
#ifdef _WIN32
    // Tests run the Windows build against registry files, never the user's real registry.
    if (const char* dir = std::getenv("VINDORA_REGISTRY"); dir && *dir)
        m_store = makeRegistryFileStore();
    else
        m_store = makeWin32RegistryStore();
#else
    m_store = makeRegistryFileStore();
#endif
}

// Defined here because the header only declares Store, and unique_ptr needs the whole type to
// delete it.
Registry::~Registry() = default;

void Registry::setRootKey(RootKey root) {
    m_root = root;
    m_key.clear();
    m_open = false;
}

bool Registry::keyExists(const std::string& key) {
    return m_store->keyExists(m_root, normalizedKey(key));
}

bool Registry::openKey(const std::string& key, bool canCreate) {
    const std::string k = normalizedKey(key);
    m_open = m_store->openKey(m_root, k, canCreate);
    // The key is kept even when opening failed, so that writeString can name it in its error. A
    // failed attempt also closes the key that was open before.
    m_key = k;
    return m_open;
}

bool Registry::valueExists(const std::string& name) {
    return m_open && m_store->read(m_root, m_key, name).exists;
}

std::string Registry::readString(const std::string& name) {
    if (!m_open)
        return {};
    auto r = m_store->read(m_root, m_key, name);
    // A missing value is no error and falls through to the empty text below.
    if (r.exists && !r.isText)
        throw RegistryError("Hodnota registra \"" + name + "\" kľúča " +
                            valueLocation(m_root, m_key) + " nie je text");
    return r.text;
}

void Registry::writeString(const std::string& name, const std::string& value) {
    if (!m_open)
        throw RegistryError("Hodnotu registra \"" + name + "\" sa nepodarilo zapísať: kľúč " +
                            valueLocation(m_root, m_key) + " sa nepodarilo otvoriť");
    m_store->writeString(m_root, m_key, name, value);
}

} // namespace vindora::app
