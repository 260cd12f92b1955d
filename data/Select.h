#pragma once

#include "data/Catalog.h"
#include "data/JetSql.h"
#include "data/RowSource.h"

#include <string>
#include <utility>
#include <vector>

namespace vindora::data {

struct ResultSet {
    std::vector<std::string> names;
    std::vector<jet::Kind> kinds;
    std::vector<bool> booleans;
    std::vector<std::vector<Value>> rows;
};

// Runs a Jet SELECT with the layer's own joins, grouping and comparisons; the engine only
// hands over the rows of each table (those of a query over one table through `rows`).
ResultSet runSelect(Catalog& catalog, RowSource& rows, jet::SelectStatement& s,
                    const std::vector<std::pair<std::string, Value>>& params);

// Binds a parameter reference by its name (with or without brackets); false when unknown.
bool bindParameter(jet::Expr& c, const std::vector<std::pair<std::string, Value>>& params);

} // namespace vindora::data
