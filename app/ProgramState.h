#pragma once

#include "app/Registry.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "export/ExportRun.h"
#include "export/ExportState.h"

#include <memory>

namespace vindora::app {

// Set by start-up; the export run counts each down by its own cases.
using Counters = cee::RunCounters;

// Everything one run of the program keeps besides its window: the window's program, the run
// without a window and each test make one, and nothing of it outlives it. Members are destroyed
// in reverse order, the data module first. DM refers to its data module while it lives.
class ProgramState {
public:
    ProgramState(); // the regional settings of the system
    explicit ProgramState(const data::RegionalSettings& settings);
    ~ProgramState();
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    data::RegionalSettingsInForce settings;
    // Made by start-up; keeps the root and the key it chose, for Edit1Exit.
    std::unique_ptr<Registry> registry;
    Counters counters;
    cee::ExportState exportState;
    data::TDM dm;
};

} // namespace vindora::app
