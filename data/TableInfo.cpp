/*
 * Looks up a table's columns by name and builds the select list that reads rows by those
 * positions, turning a missing column or row id into a DatabaseError.
 */
#include "data/TableInfo.h"

#include "data/CaseFold.h"
#include "data/Error.h"

namespace vindora::data {

int TableInfo::find(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    // An exact spelling anywhere wins over a case-folded match; foldedNames must keep the order of
    // columns, as its index is returned as theirs.
    const std::string f = foldCase(column);
    for (std::size_t i = 0; i < foldedNames.size(); ++i)
        if (foldedNames[i] == f)
            return static_cast<int>(i);
    return -1;
}

std::int64_t TableInfo::rowIdOf(const Value& id) const {
    if (!id.isInteger())
        throw DatabaseError("table " + name +
                            " of the case database has rows without a row id (is it a view?); "
                            "the program needs a real table");
    return id.integer();
}

int TableInfo::require(std::string_view column) const {
    const int i = find(column);
    if (i < 0)
        throw DatabaseError("column " + std::string(column) + " of table " + name + " is missing");
    return i;
}

std::string TableInfo::selectList(const Engine& engine, const std::vector<int>& columns) const {
    // The row id comes first and unquoted, being an expression: positions {4, 2} give result
    // columns 0 = row id, 1 = columns[4], 2 = columns[2].
    std::string s = rowId;
    for (int c : columns)
        s += ", " + engine.quoteIdentifier(this->columns[static_cast<std::size_t>(c)].name);
    return s;
}

} // namespace vindora::data
