/*
 * Supplies report bands with rows from two kinds of source, a live dataset and rows held in
 * memory, and turns their columns into values or text. A walk goes through first(), next() and
 * eof(), and value() or displayText() reads the row it stands on. value() gives a typed
 * ReportValue, displayText() the string to print. The dataset source keeps no position of its own
 * but moves the dataset itself, while the memory source counts an index through its rows.
 */
#include "reports/ReportData.h"

#include "data/Dataset.h"
#include "data/Error.h"
#include "data/Field.h"
#include "data/RegionalSettings.h"

namespace vindora::reports {

std::string ReportValue::toText() const {
    const auto& rs = data::RegionalSettings::current();
    switch (kind) {
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return number != 0 ? "True" : "False";
    case Kind::Number:
    case Kind::Currency:
        // Currency prints here as a plain number; MemoryReportSource::displayText() is where the
        // currency format is applied.
        return rs.formatFloat(number);
    case Kind::Date:
        return rs.formatDateTime(number);
    case Kind::Text:
        return text;
    }
    return {};
}

DatasetReportSource::DatasetReportSource(std::string name, data::Dataset& dataset)
    : ReportDataSet(std::move(name)), m_ds(dataset) {}

// A closed dataset reads as one without rows.
void DatasetReportSource::first() {
    if (m_ds.active())
        m_ds.first();
}
void DatasetReportSource::next() {
    if (m_ds.active())
        m_ds.next();
}
bool DatasetReportSource::eof() const {
    return !m_ds.active() || m_ds.eof();
}
bool DatasetReportSource::hasRows() const {
    return rowCount() > 0;
}
int DatasetReportSource::rowCount() const {
    return m_ds.active() ? m_ds.recordCount() : 0;
}

// fieldByName() is asked once per column and the pointer kept for later rows, so the Field objects
// must stay in place while this source is in use.
data::Field& DatasetReportSource::field(std::string_view column) const {
    auto it = m_fields.find(std::string(column));
    if (it == m_fields.end())
        it = m_fields.emplace(std::string(column), &m_ds.fieldByName(column)).first;
    return *it->second;
}

ReportValue DatasetReportSource::value(std::string_view column) const {
    const data::Field& f = field(column);
    // Tested before the type, so that a null number stays null and does not turn into 0.
    if (f.isNull())
        return ReportValue::null();
    switch (f.dataType()) {
    case data::FieldType::Boolean:
        return ReportValue::boolean(f.asBoolean());
    case data::FieldType::Integer:
    case data::FieldType::SmallInt:
    case data::FieldType::Float:
        return ReportValue::num(f.asFloat());
    case data::FieldType::Currency:
        return ReportValue::currency(f.asCurrency().toDouble());
    case data::FieldType::Date:
        return ReportValue::date(f.asDateTime());
    case data::FieldType::Text:
    case data::FieldType::Memo:
        break;
    }
    return ReportValue::str(f.asString());
}

std::string DatasetReportSource::displayText(std::string_view column) const {
    return field(column).displayText();
}

MemoryReportSource::MemoryReportSource(std::string name, std::function<std::vector<Row>()> rows)
    : ReportDataSet(std::move(name)), m_source(std::move(rows)) {}

MemoryReportSource::MemoryReportSource(std::string name, std::vector<Row> rows)
    : ReportDataSet(std::move(name)), m_rows(std::move(rows)) {}

void MemoryReportSource::first() {
    // A fresh set of rows replaces the old one, which ends the life of pointers got from
    // current().
    if (m_source)
        m_rows = m_source();
    m_pos = 0;
}
void MemoryReportSource::next() {
    // The index stops at size(), so a further call leaves eof() true.
    if (m_pos < m_rows.size())
        ++m_pos;
}
bool MemoryReportSource::eof() const {
    return m_pos >= m_rows.size();
}
bool MemoryReportSource::hasRows() const {
    return rowCount() > 0;
}
int MemoryReportSource::rowCount() const {
    // With a rows function the count comes from a new call, not from m_rows: it is right even
    // before first(), but costs building the rows.
    return static_cast<int>(m_source ? m_source().size() : m_rows.size());
}

const MemoryReportSource::Row* MemoryReportSource::current() const {
    return m_pos < m_rows.size() ? &m_rows[m_pos] : nullptr;
}

ReportValue MemoryReportSource::value(std::string_view column) const {
    const Row* r = current();
    // Past the last row each column reads as null; an unknown name throws only while a row is
    // current.
    if (!r)
        return ReportValue::null();
    auto it = r->find(column);
    if (it == r->end())
        throw Error("column " + std::string(column) + " is not in " + name());
    return it->second;
}

std::string MemoryReportSource::displayText(std::string_view column) const {
    const ReportValue v = value(column);
    if (v.kind == ReportValue::Kind::Currency)
        return data::RegionalSettings::current().formatCurrency(v.number);
    return v.toText();
}

} // namespace vindora::reports
