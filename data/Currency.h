#pragma once

#include "data/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vindora::data {

// Jet's currency holds a whole number of ten-thousandths in 64 bits:
// -922,337,203,685,477.5808 to 922,337,203,685,477.5807.

// A double as a currency: the whole part scaled exactly and the fraction rounded half away from
// zero, so that large amounts keep their last digits; false beyond the range (NaN, infinities).
bool toTenThousandths(double v, std::int64_t& out);

// Whether text is a plain decimal number: an optional sign, digits, and a point with more digits
// (one side may lack them), without blanks or an exponent.
bool isPlainDecimal(std::string_view text);

// A plain decimal as a currency, exactly: rounded half away from zero to 4 decimals, as Jet
// stores it; nullopt when it is no plain decimal or lies beyond the range.
std::optional<Currency> currencyOfDecimal(std::string_view text);

// A currency as a plain decimal with its 4 decimals: "-922337203685477.5808".
std::string decimalText(Currency c);

// The value of a plain decimal as an engine holds a number: a whole number that fits 64 bits an
// integer, any other its nearest double, which keeps the exact currency besides when it does not
// give it (see Value); nullopt when text is no plain decimal.
std::optional<Value> valueOfDecimal(std::string_view text);

} // namespace vindora::data
