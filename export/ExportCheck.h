#pragma once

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

// The same check of a document while it is written: fed its bytes in order, it reads them on a
// thread of its own, so that the export run waits only for the last of them and not for a second
// reading of the whole file.
class SchemaCheck {
public:
    SchemaCheck();
    ~SchemaCheck();
    SchemaCheck(const SchemaCheck&) = delete;
    SchemaCheck& operator=(const SchemaCheck&) = delete;
    // The next bytes of the document; waits while much is not read yet, so that memory stays
    // small.
    void feed(std::string_view bytes);
    // Where the document fed so far first departs from the schema, as firstSchemaError.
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
