#pragma once

#include "data/RegionalSettings.h"

namespace vindora::reports::test {

// Czech regional settings while it lives (whatever the process locale): d.M.yyyy, "," and
// "1 234,50 Kč" with a no-break space.
class CzechSettings {
public:
    CzechSettings() : m_saved(data::RegionalSettings::current()) {
        data::RegionalSettings::setCurrent(data::RegionalSettings{});
    }
    ~CzechSettings() { data::RegionalSettings::setCurrent(m_saved); }
    CzechSettings(const CzechSettings&) = delete;
    CzechSettings& operator=(const CzechSettings&) = delete;

private:
    data::RegionalSettings m_saved;
};

} // namespace vindora::reports::test
