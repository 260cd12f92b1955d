#pragma once

#include "reports/ReportData.h"
#include "reports/ReportLayout.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::reports {

// Builds a layout into pages, one page per step, so that a preview can show the first pages
// while later ones are still being built.
class ReportEngine {
public:
    ReportEngine(const ReportLayout& layout, std::vector<ReportDataSet*> dataSets,
                 PreparedReport& out);

    void setBuildDate(std::string text) { m_ctx.buildDate = std::move(text); }
    // Starts a build anew: earlier pages are discarded.
    void start();
    // Builds until one more page is complete or the report is done. Returns false when done.
    bool step();
    bool done() const { return m_state == State::Done; }
    void buildAll();
    // How far a build is: the master rows walked so far, of the rows there were at its start.
    int rowsRead() const { return m_rowsRead; }
    int rowsTotal() const { return m_rowsTotal; }

private:
    enum class State { Idle, Title, Rows, Done };
    ReportDataSet* find(std::string_view name) const;
    double available() const;
    void newPage();
    void printBand(const Band& band, bool fixedTextsShared = true);
    double detailHeight(const Band& detail);
    bool masterHasDetails() const;
    void printMasterRow();

    const ReportLayout& m_layout;
    std::vector<ReportDataSet*> m_dataSets;
    PreparedReport& m_out;
    ExpressionContext m_ctx;
    ReportDataSet* m_master = nullptr;
    State m_state = State::Idle;
    double m_y = 0; // mm from the top of the printable area
    bool m_columnHeaderDone = false;
    bool m_pageCompleted = false;
    bool m_bandOnPage = false; // a master or detail band is on the current page
    int m_rowsRead = 0;
    int m_rowsTotal = 0;
};

// Today's date as the regional settings write a short date.
std::string todayText();

} // namespace vindora::reports
