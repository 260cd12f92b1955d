#pragma once

#include "data/ExportLog.h"

#include <string>

namespace vindora::app {

// What start-up needs of the main window (or of the run without a window).
class StartupHost : public ExportLog {
public:
    virtual void setBailiffNumber(const std::string& text) = 0;   // Edit1
    virtual void showCounters(int newCases, int completions) = 0; // Label9, Label19
};

} // namespace vindora::app
