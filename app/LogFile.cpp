#include "app/Paths.h"
#include "app/ReplaceFile.h"
#include "app/Startup.h"
#include "export/Windows1250.h"

#include <string_view>

namespace vindora::app {

void saveLogFile(const std::string& utf8Text) {
    // Lines as a text box holds them: CR LF, a lone LF or a lone CR ends a line, and every line
    // is written with CR LF after it; a break at the very end starts no further line. Each line
    // goes into the file's bytes as it is found: the log of a large office is megabytes, and a
    // copy of it in UTF-8 beside them would double what the end of the run holds.
    std::string text;
    text.reserve(utf8Text.size() + utf8Text.size() / 16 + 2);
    std::string_view rest = utf8Text;
    while (!rest.empty()) {
        const auto brk = rest.find_first_of("\r\n");
        cee::appendWindows1250(text, rest.substr(0, brk), cee::Unmappable::QuestionMark);
        text += "\r\n";
        if (brk == std::string_view::npos)
            break;
        const bool crlf = rest[brk] == '\r' && brk + 1 < rest.size() && rest[brk + 1] == '\n';
        rest.remove_prefix(brk + (crlf ? 2 : 1));
    }
    replaceFile(logFile(), text);
}

} // namespace vindora::app
