#pragma once

#include "data/Value.h"

#include <string>
#include <string_view>

namespace vindora::data {

class Dataset;

// One declared column of a dataset, read on the dataset's current row. With no current row
// (an empty result, or past the end) every value reads as null.
class Field {
public:
    Field(Dataset& owner, std::string name, FieldType type, int size);

    const std::string& fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    int size() const { return m_size; }
    Dataset& dataset() const { return m_owner; }

    bool isNull() const;
    // Text as the regional settings give it: a date as the short date, followed by a blank and
    // the long time only when the time of day is not midnight; a number in the general number
    // format with the locale's decimal separator; a Boolean as "True"/"False"; null as "".
    std::string asString() const;
    // The stored text of a text or memo column on the current row, as a view into the dataset's
    // row (valid until it moves, re-reads or posts); false for any other value, which asString()
    // renders.
    bool storedText(std::string_view& text) const;
    // What asString() gives, without a copy where it is a stored text (storedText); anything
    // else rendered into spare.
    std::string_view textView(std::string& spare) const;
    // What a data-bound control shows: a currency column in the currency format, everything
    // else as asString().
    std::string displayText() const;
    double asFloat() const;      // null reads 0
    Currency asCurrency() const; // rounded to 4 decimals; null reads 0
    bool asBoolean() const;      // null and 0 read false, any other number true
    // The date as days since 1899-12-30 (OLE date); null reads 0.
    double asDateTime() const;
    const Value& value() const;

    // Only while the dataset is in edit mode.
    void setAsBoolean(bool v);
    void setAsString(const std::string& v);
    void setValue(Value v);

private:
    friend class Dataset;
    Dataset& m_owner;
    std::string m_name;
    FieldType m_type;
    int m_size;
    mutable std::size_t m_position = 0; // where the dataset found it among its fields last
};

} // namespace vindora::data
