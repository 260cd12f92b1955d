#pragma once

#include "data/Error.h"

namespace vindora::app {

// The registry refused something, or a registry file cannot be read; the message names the
// value, key or file (and line) at fault.
class RegistryError : public Error {
public:
    using Error::Error;
};

} // namespace vindora::app
