#pragma once

#include "data/ExportLog.h"

#include <string>

namespace vindora::cee {

// What the export run needs of the main window (or of the run without a window).
class ExportRunHost : public ExportLog {
public:
    virtual std::string bailiffNumber() = 0;       // the text of Edit1, unaltered
    virtual bool continuousSaving() = 0;           // CheckBox1, read after every case
    virtual void showNewCaseCounter(int n) = 0;    // Label9
    virtual void showCompletionCounter(int n) = 0; // Label19
    virtual void processEvents() = 0;              // repaint and handle pending window messages
};

} // namespace vindora::cee
