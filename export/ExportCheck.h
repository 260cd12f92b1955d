#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::cee {

// The CEEDATA 2.03 schema of export/Ceedata203.xsd, which the program carries in itself.
std::string_view ceedataSchema();

// Where the export file first departs from the well-formed XML of the schema: "riadok N: "
// and the reason; nullopt when it matches. FileError when the file cannot be read.
std::optional<std::string> firstSchemaError(const std::filesystem::path& file);

// The same check of a document while it is written. The document is read in ranges of whole
// causes, each after the document's head (its start up to the first cause) and before the end
// tags that close the head, on a few threads beside the run: the executor's causes are a plain
// sequence, so the document matches the schema exactly when each range does. The ranges that are
// in a file are read back from it, so that the check holds no copy of them; the first error names
// its line in the whole document.
class SchemaCheck {
public:
    // head: the document's bytes up to its first cause (complete lines).
    explicit SchemaCheck(std::string head);
    ~SchemaCheck();
    SchemaCheck(const SchemaCheck&) = delete;
    SchemaCheck& operator=(const SchemaCheck&) = delete;
    // The document's bytes after the head up to `through`, `lines` lines in all from its start,
    // are in the file now (written to it, not only to its stream buffer); `through` lies at a
    // line between two causes. The file stays open and those bytes unchanged until finish().
    void inFile(std::FILE* file, std::size_t through, std::size_t lines);
    // The document's last bytes, from offset `from` (the end of what is in the file, or 0) to
    // its end, its end tags at least; they stay where they are, unchanged, until finish().
    void rest(std::size_t from, std::vector<std::string_view> pieces);
    // Where the document first departs from the schema, as firstSchemaError.
    std::optional<std::string> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Everything in an export file that the register would refuse, one Slovak line per finding,
// each naming its case ("EX 4/0: ...") or "Obálka" outside the causes: the schema, the
// encoding declared and its bytes, the check digits of birth numbers and IČO, birth dates
// (real dates, not after the file's own date), court ids and amounts. FileError when the file
// cannot be read.
std::vector<std::string> checkExportFile(const std::filesystem::path& file);

} // namespace vindora::cee
