/*
 * Lays out a banded report: helpers build the text boxes of a layout, and the engine walks a
 * master dataset and its details, adding each band's lines and texts to a PreparedReport. start()
 * checks the datasets and resets the output, then step() opens the first page and prints master
 * rows until one has completed a page. m_y is the cursor all printing shares: printBand() advances
 * it and newPage() returns it to the top. The layout, the datasets and the output are held by
 * reference or pointer, so they must outlive the engine.
 */
#include "reports/ReportEngine.h"

#include "data/Error.h"
#include "data/RegionalSettings.h"

#include <ctime>

namespace vindora::reports {

namespace {

TextObject makeText(double l, double t, double w, double h, FontFace f) {
    TextObject o;
    o.left = l;
    o.top = t;
    o.width = w;
    o.height = h;
    o.font = f;
    return o;
}

} // namespace

TextObject fixedText(double l, double t, double w, double h, FontFace f, std::string text) {
    TextObject o = makeText(l, t, w, h, f);
    o.content = TextObject::Content::Fixed;
    o.text = std::move(text);
    return o;
}

TextObject dataText(double l, double t, double w, double h, FontFace f, std::string dataSet,
                    std::string column) {
    TextObject o = makeText(l, t, w, h, f);
    o.content = TextObject::Content::DataBound;
    o.dataSet = std::move(dataSet);
    o.column = std::move(column);
    return o;
}

TextObject exprText(double l, double t, double w, double h, FontFace f, std::string text) {
    TextObject o = makeText(l, t, w, h, f);
    o.content = TextObject::Content::Expression;
    // Parsed before the move below, which empties text.
    o.expression = ExpressionText::parse(text);
    o.text = std::move(text);
    return o;
}

std::string todayText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    // tm counts years from 1900 and months from 0: 5 March 2024 is held as 124, 2, 5.
    return data::RegionalSettings::current().formatDate(tm.tm_year + 1900, tm.tm_mon + 1,
                                                        tm.tm_mday);
}

ReportEngine::ReportEngine(const ReportLayout& layout, std::vector<ReportDataSet*> dataSets,
                           PreparedReport& out)
    : m_layout(layout), m_dataSets(std::move(dataSets)), m_out(out) {
    // The lambda captures this, so the engine must not be copied or moved while m_ctx is in use.
    m_ctx.dataSet = [this](std::string_view n) -> const ReportDataSet* { return find(n); };
    // Taken once here and not renewed by start(), so a build that runs past midnight keeps one
    // date on all its pages.
    m_ctx.buildDate = todayText();
}

// Exact match on the name; the first of two equal names wins, and null means none.
ReportDataSet* ReportEngine::find(std::string_view name) const {
    for (ReportDataSet* ds : m_dataSets)
        if (ds->name() == name)
            return ds;
    return nullptr;
}

void ReportEngine::start() {
    m_master = find(m_layout.master.dataSet);
    if (!m_master)
        throw Error("the report dataset " + m_layout.master.dataSet + " of " + m_layout.name +
                    " is missing");
    // Checked before the output is cleared, so a missing dataset leaves the earlier report as it
    // was. masterHasDetails() and printMasterRow() rely on this and use find() on details without
    // a null test.
    for (const Band& d : m_layout.master.details)
        if (!find(d.dataSet))
            throw Error("the report dataset " + d.dataSet + " of " + m_layout.name + " is missing");
    m_out.clear();
    m_out.setName(m_layout.name);
    m_out.setPageSize(m_layout.pageWidth, m_layout.pageHeight);
    m_out.setMargins(m_layout.margins);
    m_columnHeaderDone = false;
    m_pageCompleted = false;
    m_bandOnPage = false;
    m_y = 0;
    m_rowsRead = 0;
    m_rowsTotal = 0;
    m_state = State::Title;
}

// Millimetres left below the cursor: a 297 mm page with margins of 10 and m_y at 250 leaves 27.
// Negative once a band has run past the bottom.
double ReportEngine::available() const {
    return m_layout.pageHeight - m_layout.margins.top - m_layout.margins.bottom - m_y;
}

void ReportEngine::newPage() {
    if (m_out.pageCount() > 0)
        m_pageCompleted = true;
    m_out.addPage();
    m_y = 0;
    // The page header does not count as a band, so one too tall for the page is printed here
    // rather than leaving a page with only a header.
    m_bandOnPage = false;
    if (m_layout.pageHeader)
        printBand(*m_layout.pageHeader);
}

void ReportEngine::printBand(const Band& band, bool fixedTextsShared) {
    for (const LineObject& l : band.lines)
        m_out.addLine(l.left, m_y + l.top, l.width, l.height);
    for (const TextObject& t : band.texts) {
        std::string text;
        bool shared = false;
        ReportValue value;
        switch (t.content) {
        case TextObject::Content::Fixed:
            text = t.text;
            shared = fixedTextsShared;
            break;
        case TextObject::Content::DataBound: {
            const ReportDataSet* ds = find(t.dataSet);
            if (!ds)
                throw Error("the report dataset " + t.dataSet + " is not in the report");
            // Past the last row the box is still added, with empty text, so its frame is drawn.
            if (!ds->eof()) {
                text = ds->displayText(t.column);
                value = ds->value(t.column);
            }
            break;
        }
        case TextObject::Content::Expression:
            text = t.expression.evaluate(m_ctx);
            // Only an expression with a fixed result may be stored once and referred to by index.
            shared = fixedTextsShared && t.expression.isFixed();
            break;
        }
        m_out.addText(t.left, m_y + t.top, t.width, t.height, t.font, t.hAlign, t.vAlign, t.frame,
                      text, shared);
        // Applies to the text added last, so it must directly follow addText().
        if (value.kind == ReportValue::Kind::Currency)
            m_out.setLastTextValue(TextValue::Kind::Currency, value.number);
        else if (value.kind == ReportValue::Kind::Date)
            m_out.setLastTextValue(TextValue::Kind::Date, value.number);
    }
    m_y += band.height;
}

bool ReportEngine::masterHasDetails() const {
    for (const Band& d : m_layout.master.details)
        if (find(d.dataSet)->hasRows())
            return true;
    return false;
}

void ReportEngine::printMasterRow() {
    const MasterBand& m = m_layout.master;
    if (m_layout.columnHeader && !m_columnHeaderDone) {
        if (m_layout.columnHeader->height + m.height > available() && m_bandOnPage)
            newPage();
        printBand(*m_layout.columnHeader);
        m_columnHeaderDone = true;
    }
    // With keepTogether, a 10 mm master and four detail rows of 5 mm need 30 mm, so 27 mm left
    // moves the whole block to a new page.
    double need = m.height;
    if (m.keepTogether)
        for (const Band& d : m.details)
            need += d.height * find(d.dataSet)->rowCount();
    // A block taller than a whole page starts on a fresh page and breaks where it must.
    if (need > available() && m_bandOnPage)
        newPage();
    printBand(m);
    m_bandOnPage = true;
    for (const Band& d : m.details) {
        ReportDataSet* ds = find(d.dataSet);
        for (ds->first(); !ds->eof(); ds->next()) {
            if (d.height > available() && m_bandOnPage)
                newPage();
            printBand(d);
            m_bandOnPage = true;
        }
    }
}

bool ReportEngine::step() {
    switch (m_state) {
    case State::Idle:
        start();
        [[fallthrough]];
    case State::Title:
        // Not newPage(): the title goes above the page header, and no earlier page has been
        // completed.
        m_out.addPage();
        m_y = 0;
        if (m_layout.title)
            printBand(*m_layout.title);
        if (m_layout.pageHeader)
            printBand(*m_layout.pageHeader);
        m_master->first();
        m_rowsTotal = m_master->rowCount();
        m_state = State::Rows;
        [[fallthrough]];
    case State::Rows:
        m_pageCompleted = false;
        while (!m_master->eof()) {
            if (!m_layout.master.skipWithoutDetails || masterHasDetails())
                printMasterRow();
            m_master->next();
            ++m_rowsRead;
            // Tested only after a whole master row, so a row that spans three pages completes two
            // in one step. The master has already moved on, and the next call resumes at the
            // following row.
            if (m_pageCompleted)
                return true;
        }
        m_state = State::Done;
        m_out.compactLastPage();
        return false;
    case State::Done:
        return false;
    }
    return false;
}

void ReportEngine::buildAll() {
    // A build already begun by step() is carried on, not restarted.
    if (m_state == State::Done || m_state == State::Idle)
        start();
    while (step()) {
    }
}

} // namespace vindora::reports
