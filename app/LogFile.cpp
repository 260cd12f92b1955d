#include "app/Paths.h"
#include "app/ReplaceFile.h"
#include "app/Startup.h"
#include "export/FileIo.h"
#include "export/Windows1250.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace vindora::app {

void saveLogFile(const std::string& utf8Text) {
    // Lines as a text box holds them: CR LF, a lone LF or a lone CR ends a line, and every line
    // is written with CR LF after it; a break at the very end starts no further line. The lines
    // go to the file in pieces as they are converted: the log of a large office is megabytes,
    // and its whole Windows-1250 copy beside the UTF-8 text would add as much again to what the
    // end of the run holds.
    constexpr std::size_t kPiece = 64 * 1024;
    replaceFile(logFile(), [&](std::FILE* out) {
        std::string piece;
        piece.reserve(kPiece + kPiece / 4);
        const auto put = [&] {
            const bool written =
                piece.empty() || cee::writeBytes(out, piece.data(), piece.size()) == piece.size();
            piece.clear();
            return written;
        };
        std::string_view rest = utf8Text;
        while (!rest.empty()) {
            const auto brk = rest.find_first_of("\r\n");
            cee::appendWindows1250(piece, rest.substr(0, brk), cee::Unmappable::QuestionMark);
            piece += "\r\n";
            if (brk == std::string_view::npos)
                break;
            const bool crlf = rest[brk] == '\r' && brk + 1 < rest.size() && rest[brk + 1] == '\n';
            rest.remove_prefix(brk + (crlf ? 2 : 1));
            if (piece.size() >= kPiece && !put())
                return false;
        }
        return put();
    });
}

} // namespace vindora::app
