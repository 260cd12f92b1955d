#pragma once

#include <string>

namespace vindora {

// The export log of the main window, as operations outside the window see it: they only
// ever append whole lines (UTF-8).
class ExportLog {
public:
    virtual ~ExportLog() = default;
    virtual void appendLine(const std::string& line) = 0;
};

} // namespace vindora
