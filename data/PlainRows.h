#pragma once

#include "data/RowSource.h"

#include <string_view>

namespace vindora::data {

class Engine;

// The rows without any cache: one statement per open or re-read reads every row of the table in
// rowid order, the Jet evaluator decides each, and a stable sort by the Jet order puts them in
// the dataset's order. What a dataset must return, whatever the caches do; slow on a large
// office (every re-read reads the whole table), so a run that looks wrong can be checked on it.
class PlainRows final : public RowSource {
public:
    explicit PlainRows(Engine& engine) : m_engine(engine) {}
    Kind kind() const override { return Kind::Plain; }
    bool tableRows(const TableRead& read, TableRows& out) override;
    void scan(const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
              const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep,
              ScanFor purpose) override;
    void followWalk(const std::vector<WalkColumn>&, const std::vector<std::uint64_t>&, std::size_t,
                    std::size_t) override {}

private:
    Engine& m_engine;
};

// Puts rows (blobs of the given kinds of columns, RowBlob.h) in the order of a stable sort by
// keys, each naming a column: Jet's order, NULLs first, the rowids moved with them.
void sortStably(std::vector<std::string_view>& rows, std::vector<std::int64_t>& ids,
                const std::vector<jet::SortKey>& keys, const std::vector<jet::Kind>& kinds);

} // namespace vindora::data
