#pragma once

#include "data/Value.h"

#include <string>

namespace vindora::cee {

// The picture "#0.00": at least one digit before the separator, exactly two after, no
// grouping, a leading minus; the exact currency value rounded half away from zero, and a
// value that rounds to zero carries no minus.
std::string formatAmount(data::Currency amount, const std::string& decimalSeparator);

} // namespace vindora::cee
