#pragma once

#include "app/Registry.h"

#include <memory>
#include <string>

namespace vindora::app {

// Where the values of the registry accessor live. Keys are relative to the root, without a
// leading backslash ("SOFTWARE\Tavrex98").
class Registry::Store {
public:
    struct ReadResult {
        bool exists = false;
        bool isText = false;
        std::string text;
    };

    virtual ~Store() = default;
    virtual bool keyExists(RootKey root, const std::string& key) = 0;
    virtual bool openKey(RootKey root, const std::string& key, bool canCreate) = 0;
    virtual ReadResult read(RootKey root, const std::string& key, const std::string& name) = 0;
    // Throws RegistryError naming the value.
    virtual void writeString(RootKey root, const std::string& key, const std::string& name,
                             const std::string& value) = 0;
};

std::unique_ptr<Registry::Store> makeRegistryFileStore();
#ifdef _WIN32
std::unique_ptr<Registry::Store> makeWin32RegistryStore();
#endif

} // namespace vindora::app
