#pragma once

#include "data/RowSource.h"

namespace vindora::data {

// The rows through the catalog's row caches, key maps and walks (Catalog.h): a dataset keeps its
// rows where the caches hold them, so its reads are the dataset's own (Dataset.cpp).
class CachedRows final : public RowSource {
public:
    explicit CachedRows(Catalog& catalog) : m_catalog(catalog) {}
    Kind kind() const override { return Kind::Cached; }
    bool tableRows(const TableRead&, TableRows&) override { return false; }
    void scan(const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
              const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep,
              ScanFor purpose) override;
    void followWalk(const std::vector<WalkColumn>& columns,
                    const std::vector<std::uint64_t>& keyHashes, std::size_t window,
                    std::size_t from) override;

private:
    Catalog& m_catalog;
};

} // namespace vindora::data
