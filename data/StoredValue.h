#pragma once

#include "data/JetSql.h"
#include "data/Value.h"

namespace vindora::data {

// Whether the value an engine holds and a new one are the same Jet value of a column of kind k
// (so that writing the new one would change nothing).
bool sameStoredValue(const Value& stored, const Value& v, jet::Kind k);

} // namespace vindora::data
