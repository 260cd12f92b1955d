#pragma once

#include "app/Registry.h"

namespace vindora::app {

// The program-wide registry object that start-up created (nullptr before start-up ran). It keeps
// the root and the key start-up chose, for Edit1Exit.
Registry* programRegistry();

// For tests: forgets the registry object and sets both counters to 0, as at program start.
void resetStartupState();

} // namespace vindora::app
