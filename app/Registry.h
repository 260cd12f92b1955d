#pragma once

#include "app/RegistryError.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vindora::app {

enum class RootKey { CurrentUser, LocalMachine };

// The registry accessor of the program, with full access: a root, one open key, text values.
// On Windows the real registry; elsewhere (and on Windows while VINDORA_REGISTRY is set) the
// two registry files HKEY_CURRENT_USER.reg and HKEY_LOCAL_MACHINE.reg.
// Key paths are absolute from the root ("\SOFTWARE\Tavrex98").
class Registry {
public:
    class Store;

    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void setRootKey(RootKey root); // closes the open key
    RootKey rootKey() const { return m_root; }

    bool keyExists(const std::string& key);
    // False when the key is missing (and may not or cannot be created) or cannot be opened.
    bool openKey(const std::string& key, bool canCreate);
    bool hasOpenKey() const { return m_open; }
    const std::string& currentKey() const { return m_key; } // the key last opened or tried

    // Both read the open key; with none open a value does not exist and reads as empty text.
    bool valueExists(const std::string& name);
    // Empty text when the value is missing; a RegistryError naming the value when it is not text.
    std::string readString(const std::string& name);
    // A RegistryError naming the value when no key is open or the write fails.
    void writeString(const std::string& name, const std::string& value);

private:
    std::unique_ptr<Store> m_store;
    RootKey m_root = RootKey::CurrentUser;
    std::string m_key;
    bool m_open = false;
};

// "HKEY_CURRENT_USER" / "HKEY_LOCAL_MACHINE".
const char* rootKeyName(RootKey root);

// Where the registry file of a root lives: $VINDORA_REGISTRY when set; otherwise
// $XDG_CONFIG_HOME/vindora (default ~/.config/vindora) for the current user and /etc/vindora for
// the local machine.
std::filesystem::path registryFile(RootKey root);

} // namespace vindora::app
