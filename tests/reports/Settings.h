#pragma once

#include "data/RegionalSettings.h"

namespace vindora::test {

// Czech regional settings while it lives (whatever the process locale): d.M.yyyy, "," and
// "1 234,50 Kč" with a no-break space.
class CzechSettings : public data::RegionalSettingsInForce {
public:
    CzechSettings() : RegionalSettingsInForce(data::RegionalSettings{}) {}
};

} // namespace vindora::test
