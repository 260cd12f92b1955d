/*
 * Compares two values by the column's kind first and by their storage form second, without
 * changing either one.
 */
#include "data/StoredValue.h"

namespace vindora::data {

bool sameStoredValue(const Value& a, const Value& b, jet::Kind k) {
    // Boolean comes before the null test, so a null is compared by the truth value it converts to.
    if (k == jet::Kind::Boolean)
        return jet::columnValue(a, k).boolean == jet::columnValue(b, k).boolean;
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isText() && b.isText())
        return a.text() == b.text();
    if (a.isText() != b.isText()) {
        if (k != jet::Kind::Date)
            return false;
        // A date held as text matches one held as a number only if both convert to equal numbers.
        const jet::JValue x = jet::columnValue(a, k), y = jet::columnValue(b, k);
        return x.t == jet::JValue::T::Number && y.t == jet::JValue::T::Number &&
               x.number == y.number;
    }
    const double x = a.isInteger() ? static_cast<double>(a.integer()) : a.real();
    const double y = b.isInteger() ? static_cast<double>(b.integer()) : b.real();
    return x == y;
}

} // namespace vindora::data
