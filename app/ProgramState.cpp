/*
 * Points data::DM at this run's data module while it lives; a later run's pointer is left alone.
 */
#include "app/ProgramState.h"

namespace vindora::app {

ProgramState::ProgramState() : ProgramState(data::RegionalSettings::fromSystem()) {}

ProgramState::ProgramState(const data::RegionalSettings& s) : settings(s) {
    data::DM = &dm;
}

ProgramState::~ProgramState() {
    if (data::DM == &dm) {
        data::DM = nullptr;
    }
}

} // namespace vindora::app
