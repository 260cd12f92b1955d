#pragma once

#include "data/Engine.h"
#include "data/JetSql.h"
#include "data/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::data {

// A table of the database as the catalog knows it: its names, columns and their kinds.
struct TableInfo {
    std::string name; // as the database spells it
    std::string quotedName;
    std::string rowId;
    std::vector<ColumnInfo> columns;
    std::vector<std::string> foldedNames;
    std::vector<jet::Kind> kinds;
    std::vector<bool> booleans;

    // A row's id as the engine reads it. A view has none (SQLite reads its rowid as NULL): its
    // rows cannot be found again, so it cannot stand where the program needs a table
    // (DatabaseError).
    std::int64_t rowIdOf(const Value& id) const;
    int find(std::string_view column) const;    // -1 when absent
    int require(std::string_view column) const; // DatabaseError naming column and table
    // The row id and the columns, for a SELECT on the engine.
    std::string selectList(const Engine& engine, const std::vector<int>& columns) const;
};

} // namespace vindora::data
