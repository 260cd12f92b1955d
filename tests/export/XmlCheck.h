#pragma once

#include <string>

namespace vindora::test {

// Parses an export file's bytes with expat, reading Windows-1250 through the C library's own
// code-page table (not the program's). Returns the parser's error, empty when the document is
// well-formed; `text` receives the character data of every element, as UTF-8.
std::string parseXml(const std::string& bytes, std::string* text = nullptr);

} // namespace vindora::test
