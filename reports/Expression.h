#pragma once

#include "reports/ReportData.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::reports {

// What an expression can see while a band prints.
struct ExpressionContext {
    std::function<const ReportDataSet*(std::string_view)> dataSet; // by report-dataset name
    std::string buildDate;                                         // the text of [Date]
};

// A text with embedded expressions in square brackets: columns (plain or in angle brackets,
// frxDBUroky."Od" or <frxDBUroky."Do">), Date, iif(c, a, b), '=' / '<>', text and number
// literals, true/false, and a display format after '#' (" #n%2,2m": currency, two decimals,
// comma as the decimal separator).
class ExpressionText {
public:
    struct Node;

    // Throws vindora::Error naming the text when an expression cannot be read.
    static ExpressionText parse(std::string_view text);
    std::string evaluate(const ExpressionContext& ctx) const;
    bool isFixed() const; // no expression inside
    // The report datasets the expressions read.
    std::vector<std::string> dataSets() const;

    struct Format {
        char kind = 0;  // 0: none; 'n': number
        char style = 0; // 'm' currency, 'f' fixed, 'n' grouped number
        int decimals = 2;
        std::string decimalSeparator;
    };
    struct Segment {
        std::string literal;
        std::shared_ptr<const Node> expr; // null for a literal run
        Format format;
    };

private:
    std::vector<Segment> m_segments;
};

// Formats a number as a display format asks (the regional settings in force otherwise).
std::string formatNumber(double v, const ExpressionText::Format& f);

} // namespace vindora::reports
