/*
 * Checks export bytes with expat. `parseXml` runs one parser over the whole input: expat asks
 * `windows1250Handler` for a byte table when it meets an encoding it lacks, and hands text to
 * `characterData`, which gathers it in a string owned by `parseXml`.
 */
#include "tests/export/XmlCheck.h"

#include <expat.h>
#include <iconv.h>

#include <cstring>

namespace vindora::test {

namespace {

int windows1250Handler(void*, const XML_Char* name, XML_Encoding* info) {
    if (std::strcmp(name, "Windows-1250") != 0) {
        return XML_STATUS_ERROR;
    }
    iconv_t cd = iconv_open("UTF-32LE", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return XML_STATUS_ERROR;
    }
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = 4;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            // A byte with no character in the code page becomes -1, which expat reports as an
            // error if the document uses it.
            info->map[b] = -1;
        } else {
            // Little-endian bytes are joined: 0x8A gives 60 01 00 00, so 0x160.
            info->map[b] = out[0] | (out[1] << 8) | (out[2] << 16);
        }
    }
    iconv_close(cd);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

void characterData(void* user, const XML_Char* s, int len) {
    // Expat may deliver one text in several pieces, without a terminating NUL.
    static_cast<std::string*>(user)->append(s, static_cast<std::size_t>(len));
}

} // namespace

std::string parseXml(const std::string& bytes, std::string* text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::string collected;
    XML_SetUserData(parser, &collected);
    XML_SetUnknownEncodingHandler(parser, windows1250Handler, nullptr);
    XML_SetCharacterDataHandler(parser, characterData);
    std::string error;
    if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
        XML_STATUS_ERROR) {
        // Read before the parser is freed.
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    if (text != nullptr) {
        *text = collected;
    }
    return error;
}

} // namespace vindora::test
