#include "export/Amount.h"

#include <cstdint>

namespace vindora::cee {

std::string formatAmount(data::Currency amount, const std::string& decimalSeparator) {
    const std::int64_t v = amount.tenThousandths;
    const bool negative = v < 0;
    // Work on the magnitude as unsigned, so that the smallest int64 does not overflow.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const std::uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    std::string out;
    if (negative && cents != 0) {
        out += '-';
    }
    out += std::to_string(cents / 100);
    out += decimalSeparator;
    const unsigned frac = static_cast<unsigned>(cents % 100);
    out += static_cast<char>('0' + frac / 10);
    out += static_cast<char>('0' + frac % 10);
    return out;
}

} // namespace vindora::cee
