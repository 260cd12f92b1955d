/*
 * Serves the registry accessor from one text file for each root. An operation loads the file into
 * a RegFile, asks or changes it there and, after a change, writes the whole text back through
 * replaceFile. No state is kept between calls. A file with broken syntax makes parse throw, and
 * that error passes through each operation.
 */
#include "app/RegFile.h"
#include "app/RegistryStore.h"
#include "app/ReplaceFile.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace vindora::app {

namespace {

// Each operation reads the file anew, as each call reaches the live registry on Windows: a
// change made by another program in between is seen.
class RegistryFileStore : public Registry::Store {
public:
    bool keyExists(RootKey root, const std::string& key) override {
        auto file = load(root);
        return file && file->hasKey(fullKey(root, key));
    }

    bool openKey(RootKey root, const std::string& key, bool canCreate) override {
        auto file = load(root);
        if (!file)
            return false;
        if (file->hasKey(fullKey(root, key)))
            return true;
        // The root itself is not created: with an empty key there is no name to add.
        if (!canCreate || key.empty())
            return false;
        file->addKey(fullKey(root, key));
        try {
            save(root, *file);
        } catch (const Error&) {
            return false; // no rights: the key stays unopened, as on Windows
        }
        return true;
    }

    ReadResult read(RootKey root, const std::string& key, const std::string& name) override {
        auto file = load(root);
        if (!file)
            return {};
        const RegFile::Value* v = file->findValue(fullKey(root, key), name);
        if (!v)
            return {};
        return {true, v->text.has_value(), v->text.value_or(std::string())};
    }

    void writeString(RootKey root, const std::string& key, const std::string& name,
                     const std::string& value) override {
        const auto path = registryFile(root);
        auto file = load(root);
        // An unreadable file must not pass for an empty one, or the save below would replace its
        // contents with this single value.
        if (!file)
            throw RegistryError("Hodnotu registra \"" + name + "\" sa nepodarilo zapísať: " +
                                "súbor " + path.string() + " sa nedá prečítať");
        // Stands outside the try, so a refused key, name or text keeps its own message.
        file->setString(fullKey(root, key), name, value);
        try {
            save(root, *file);
        } catch (const Error& e) {
            throw RegistryError("Hodnotu registra \"" + name +
                                "\" sa nepodarilo zapísať: " + e.what());
        }
    }

private:
    static std::string fullKey(RootKey root, const std::string& key) {
        return std::string(rootKeyName(root)) + "\\" + key;
    }

    // A missing file is an empty registry; nullopt when the file exists but cannot be read.
    static std::optional<RegFile> load(RootKey root) {
        // There are three outcomes besides a parse error: a missing file gives an empty RegFile, a
        // failed check or read gives nullopt, and otherwise the parsed content is returned. The
        // first lets writeString create the file.
        const auto path = registryFile(root);
        std::error_code ec;
        const bool exists = std::filesystem::exists(path, ec);
        if (ec)
            return std::nullopt;
        if (!exists)
            return RegFile();
        // Binary mode keeps the CR of each line, from which parse learns the file's line ending.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream content;
        content << in.rdbuf();
        // Only the input stream is asked: copying an empty file sets the fail state of content,
        // yet it is a valid, empty registry.
        if (in.bad())
            return std::nullopt;
        return RegFile::parse(content.str(), path.string());
    }

    static void save(RootKey root, const RegFile& file) {
        const auto path = registryFile(root);
        std::error_code ec;
        // A failure here is not reported by itself; replaceFile is tried in any case.
        std::filesystem::create_directories(path.parent_path(), ec);
        replaceFile(path, file.serialize());
    }
};

} // namespace

std::unique_ptr<Registry::Store> makeRegistryFileStore() {
    return std::make_unique<RegistryFileStore>();
}

} // namespace vindora::app
