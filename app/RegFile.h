#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vindora::app {

// The text of a registry file as regedit exports it ("Windows Registry Editor Version 5.00",
// "[HKEY_CURRENT_USER\SOFTWARE\Tavrex98]", "\"Name\"=\"text\""). Key paths are full paths
// including the root ("HKEY_CURRENT_USER\SOFTWARE\Tavrex98"); key and value names compare
// without regard to case. Values that are not text (dword:, hex:) are kept as written. A file
// in UTF-16 LE with its byte-order mark (regedit's own export) is read, and written back so;
// any other is UTF-8. Keys and values are found by name in constant time, so that reading and
// rewriting a whole hive's export takes time in proportion to its size.
class RegFile {
public:
    struct Value {
        std::string name;                // "@" stands for the key's default value
        std::optional<std::string> text; // empty when the value is not text
        std::string raw;                 // what follows "=" as written (lines joined by "\n")
    };

    // A file that cannot be parsed is a RegistryError naming fileName and the line.
    static RegFile parse(std::string_view content, const std::string& fileName);
    std::string serialize() const;

    // A key exists when its section, or the section of a key below it, exists.
    bool hasKey(std::string_view key) const;
    void addKey(std::string_view key);
    const Value* findValue(std::string_view key, std::string_view name) const;
    // Creates the key when it is missing. A key, name or text that the format cannot hold
    // (a line break, an empty key name) is a RegistryError, and the file stays as it was.
    void setString(std::string_view key, std::string_view name, std::string_view text);

    // The same keys, each with the same values (names compared as the registry compares them,
    // data as written); comments and layout aside.
    bool sameKeysAndValues(const RegFile& other) const;

private:
    struct Entry {
        bool isComment = false;
        std::string comment; // the whole line of a comment
        Value value;
    };
    struct Section {
        std::string key;
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> values; // folded name -> entry
        Entry* find(std::string_view name);
        void add(Entry entry);
        void reindex();
    };
    Section* findSection(std::string_view key);
    const Section* findSection(std::string_view key) const;
    Section& addSection(std::string_view key);
    // A RegistryError for a text that is not UTF-8 when the file is in UTF-16, which cannot
    // hold its bytes.
    void checkEncodable(std::string_view text) const;
    void reindexSections();

    std::string m_header = "Windows Registry Editor Version 5.00";
    std::string m_eol = "\n";
    std::vector<std::string> m_preamble; // comment lines before the first section
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // folded key -> section
    bool m_utf16 = false;                                        // UTF-16 LE with a byte-order mark
};

} // namespace vindora::app
