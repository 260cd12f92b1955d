#pragma once

#include "data/Field.h"
#include "data/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::data {

class Database;

// A result set over the case database, DAO style: filter and sort texts are Jet SQL (the
// bodies of WHERE and ORDER BY), evaluated with Jet's semantics whatever the engine.
class Dataset {
public:
    using AfterScroll = std::function<void(Dataset&)>;

    Dataset(Database& db, std::string name);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const std::string& name() const;
    Database& database() const;

    // Setting a filter or sort while open posts a pending edit, reads the rows again and moves
    // to the first row (so the after-scroll event fires). While closed the text is kept and
    // applied at open.
    void setFilter(const std::string& jetWhere);
    const std::string& filter() const;
    void setFiltered(bool on); // on from the start
    bool filtered() const;
    void setSort(const std::string& jetOrderBy);
    const std::string& sort() const;

    void open();
    void close();
    bool active() const;

    int recordCount() const; // exact number of rows of the current result
    void first();
    void next();
    bool eof() const;  // no row, or next() passed the last one
    // Whether the rows stand in the table's own order (of its rowid), each after the one before.
    bool inTableOrder() const;
    int recNo() const; // 0-based position in the current result, -1 with no row

    // Moving (first/next, a re-read) posts a pending edit. Post writes only the columns whose
    // value differs from what the engine holds; the posted row stays in the open result until
    // the rows are read again.
    void edit();
    void post();
    void cancel();
    bool editing() const;

    // The dataset's fields: the declared columns in declaration order (for a query without
    // declared columns, the columns of its select list).
    const std::vector<std::unique_ptr<Field>>& fields() const;
    Field& fieldByName(std::string_view name) const; // case-insensitive; DatabaseError if absent
    Field* findField(std::string_view name) const;   // nullptr if absent

    // Fires after every first()/next() (so after every re-read, even with no rows) and after
    // open() when a row exists.
    void setAfterScroll(AfterScroll handler);

    // The stored text of field f in each row of the current result, in order, without moving
    // (no after-scroll fires); an empty text where a row holds no text there.
    void forEachText(const Field& f, const std::function<void(std::string_view)>& visit) const;

    // Used by Field.
    const Value& currentValue(const Field& f) const;
    // The current row's value of f as a view into the cached row, when it is a stored text and
    // no edit of it is pending; false otherwise (then read currentValue). The view lasts until
    // the dataset moves, re-reads or posts.
    bool currentText(const Field& f, std::string_view& text) const;
    void setCurrentValue(const Field& f, Value v);

    struct Impl;

protected:
    Field& declareField(std::string name, FieldType type, int size = 0);
    Impl& impl() const { return *m_d; }

private:
    std::unique_ptr<Impl> m_d;
};

// A dataset over one table of the case database. Opening fails with a DatabaseError naming the
// column when a declared column is missing from the table.
class TableDataset : public Dataset {
public:
    TableDataset(Database& db, std::string name, std::string tableName);
    const std::string& tableName() const;
    using Dataset::declareField;
};

// A parameter of a query, referenced in the SQL text by its bracketed name ("[NovySud]").
class Parameter {
public:
    explicit Parameter(std::string name) : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    void setAsString(std::string v) { m_value = Value(std::move(v)); }
    void setValue(Value v) { m_value = std::move(v); }
    const Value& value() const { return m_value; }

private:
    std::string m_name;
    Value m_value;
};

// A Jet SQL query: an action query (UPDATE) run with execSql(), or a SELECT read like a table.
class QueryDataset : public Dataset {
public:
    QueryDataset(Database& db, std::string name);
    void setSql(std::string jetSql); // only while closed
    const std::string& sql() const;
    // Declares a parameter by its name as written in the SQL, brackets included ("[NovySud]").
    Parameter& declareParameter(std::string name);
    Parameter& paramByName(std::string_view name); // with or without brackets
    // Runs an action query with fail-on-error: a failing row leaves no row changed. Returns the
    // number of rows changed.
    long long execSql();
    using Dataset::declareField;
};

} // namespace vindora::data
