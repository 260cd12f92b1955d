#pragma once

#include <string>
#include <string_view>

namespace vindora {

// The export log of the main window, as operations outside the window see it: they only
// ever append whole lines (UTF-8).
class ExportLog {
public:
    virtual ~ExportLog() = default;
    virtual void appendLine(const std::string& line) = 0;
};

// A value from the data as it may stand in a log line: every control character (C0, DEL, C1)
// becomes a blank and a byte that is not UTF-8 becomes U+FFFD, so that data never adds or splits
// a log line nor sends control codes to a terminal.
std::string logValue(std::string_view value);

} // namespace vindora
