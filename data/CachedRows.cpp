/*
 * Passes a dataset's scans and walk announcements on to the catalog, adding no state of its own.
 */
#include "data/CachedRows.h"

namespace vindora::data {

// A scan for a query may build the whole-row cache; other scans use it only when it is already
// current.
void CachedRows::scan(const TableInfo& t, const std::vector<int>& columns, const jet::Expr* where,
                      const std::function<void(std::vector<Value>& row, std::int64_t rowid)>& keep,
                      ScanFor purpose) {
    m_catalog.scanCachedRows(t, columns, where, keep, purpose == ScanFor::Query);
}

void CachedRows::followWalk(const std::vector<WalkColumn>& columns,
                            const std::vector<std::uint64_t>& keyHashes, std::size_t window,
                            std::size_t from) {
    m_catalog.followWalk(columns, keyHashes, window, from);
}

} // namespace vindora::data
