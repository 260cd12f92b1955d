#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vindora::data {
class Dataset;
class Field;
} // namespace vindora::data

namespace vindora::reports {

// A value as the expressions of a layout see it.
struct ReportValue {
    enum class Kind { Null, Boolean, Number, Currency, Date, Text };
    Kind kind = Kind::Null;
    double number = 0; // Number, Currency, Date (OLE date), Boolean (0/1)
    std::string text;

    static ReportValue null() { return {}; }
    static ReportValue boolean(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, {}}; }
    static ReportValue num(double v) { return {Kind::Number, v, {}}; }
    static ReportValue currency(double v) { return {Kind::Currency, v, {}}; }
    static ReportValue date(double ole) { return {Kind::Date, ole, {}}; }
    static ReportValue str(std::string s) { return {Kind::Text, 0, std::move(s)}; }

    bool isNull() const { return kind == Kind::Null; }
    // The text an expression shows for the value under the regional settings in force.
    std::string toText() const;
};

// A report dataset: publishes the rows of a dataset to the band engine under its own name.
class ReportDataSet {
public:
    explicit ReportDataSet(std::string name) : m_name(std::move(name)) {}
    virtual ~ReportDataSet() = default;
    const std::string& name() const { return m_name; }

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual bool hasRows() const = 0;
    virtual int rowCount() const = 0; // rows as the dataset stands now
    virtual ReportValue value(std::string_view column) const = 0;
    // What a data-bound text shows of the column.
    virtual std::string displayText(std::string_view column) const = 0;

private:
    std::string m_name;
};

// Over a dataset of the data module. Walking it moves the dataset, so walking frxDBRegister
// drives the chain that re-filters the detail tables. It never closes the dataset.
class DatasetReportSource : public ReportDataSet {
public:
    DatasetReportSource(std::string name, data::Dataset& dataset);
    void first() override;
    void next() override;
    bool eof() const override;
    bool hasRows() const override;
    int rowCount() const override;
    ReportValue value(std::string_view column) const override;
    std::string displayText(std::string_view column) const override;

private:
    data::Field& field(std::string_view column) const;
    data::Dataset& m_ds;
    mutable std::unordered_map<std::string, data::Field*> m_fields;
};

// Rows held in memory; the rows function is asked again at each first(), so a detail can
// follow its master as the data module's chain does.
class MemoryReportSource : public ReportDataSet {
public:
    using Row = std::map<std::string, ReportValue, std::less<>>;
    MemoryReportSource(std::string name, std::function<std::vector<Row>()> rows);
    MemoryReportSource(std::string name, std::vector<Row> rows);
    void first() override;
    void next() override;
    bool eof() const override;
    bool hasRows() const override;
    int rowCount() const override;
    ReportValue value(std::string_view column) const override;
    std::string displayText(std::string_view column) const override;
    const Row* current() const;

private:
    std::function<std::vector<Row>()> m_source;
    std::vector<Row> m_rows;
    std::size_t m_pos = 0;
};

} // namespace vindora::reports
