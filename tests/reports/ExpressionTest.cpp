// Expression texts of the layouts: columns, iif, the currency format, errors.
#include "reports/Expression.h"
#include "reports/Layouts.h"

#include "data/Error.h"
#include "data/RegionalSettings.h"

#include <gtest/gtest.h>

namespace vindora::reports {
namespace {

// Settings with a point as the decimal separator, so that the format's comma shows.
class ExpressionFixture : public ::testing::Test {
protected:
    // Numbers without a format follow the decimal separator set here, as in 8.5, while amounts
    // formatted with #n%2,2m still get their comma.
    static data::RegionalSettings pointSettings() {
        data::RegionalSettings rs;
        rs.shortDateFormat = "d.M.yyyy";
        rs.decimalSeparator = ".";
        rs.thousandSeparator = " ";
        rs.currencySymbol = "Kč";
        rs.currencyFormat = 3;
        rs.negativeCurrencyFormat = 8;
        return rs;
    }
    // GoogleTest makes a new fixture object for each test, so this is constructed before the test
    // body runs and destroyed after it.
    data::RegionalSettingsInForce m_settings{pointSettings()};

    // Evaluates one text against a source that holds a single row. A data set name other than ds
    // resolves to null. The source and the context are locals, so the pointer the resolver hands
    // out is good only until this returns.
    std::string eval(const std::string& text, const MemoryReportSource::Row& row,
                     const char* ds = "frxDBUroky") {
        MemoryReportSource src(ds, std::vector<MemoryReportSource::Row>{row});
        // The row has to be the current one before a column is read.
        src.first();
        ExpressionContext ctx;
        ctx.buildDate = "18.12.2026";
        ctx.dataSet = [&](std::string_view n) -> const ReportDataSet* {
            return n == src.name() ? &src : nullptr;
        };
        return ExpressionText::parse(text).evaluate(ctx);
    }

    data::RegionalSettings m_saved;
};

// The cost line of the detailed report.
const char* kCostLine =
    "[<frxDBUroky.\"Úroková miera\">] [iif(<frxDBUroky.\"Promile\">=true,'‰','%') ] "
    "[frxDBUroky.\"Text\"] z [frxDBUroky.\"Úročená suma\" #n%2,2m] od [frxDBUroky.\"Od\"] "
    "do [iif(<frxDBUroky.\"Do\">=0,'zaplacení',<frxDBUroky.\"Do\">)]";

double ole(int y, int m, int d) {
    // Days since 1899-12-30 by the civil calendar.
    auto days = [](int y, int m, int d) {
        // Years are counted from March, so that a leap day falls at the end of its year: 1
        // February 2024 belongs to 2023.
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        // Days since 1 March: 1 February gives (153 * 11 + 2) / 5 = 337, and 1 March gives 0.
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    // The starting point of the day count cancels out in the subtraction; 1 March 2024 comes to
    // 45352.
    return days(y, m, d) - days(1899, 12, 30);
}

// The last two cases tell a zero date from a null one. Zero equals 0 and prints the word for
// payment; null does not, so the other branch prints it as an empty text and the line ends in a
// blank.
TEST_F(ExpressionFixture, CostLine) {
    struct Case {
        const char* name;
        bool promile;
        ReportValue to;
        const char* expected;
    } cases[] = {
        {"per mille, dated", true, ReportValue::date(ole(2024, 3, 1)),
         "8.5 ‰ úrok z 1 234,50 Kč od 1.2.2024 do 1.3.2024"},
        {"per cent, zero end date", false, ReportValue::date(0),
         "8.5 % úrok z 1 234,50 Kč od 1.2.2024 do zaplacení"},
        {"no end date", false, ReportValue::null(), "8.5 % úrok z 1 234,50 Kč od 1.2.2024 do "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryReportSource::Row row{{"Úroková miera", ReportValue::num(8.5)},
                                          {"Promile", ReportValue::boolean(c.promile)},
                                          {"Text", ReportValue::str("úrok")},
                                          {"Úročená suma", ReportValue::currency(1234.5)},
                                          {"Od", ReportValue::date(ole(2024, 2, 1))},
                                          {"Do", c.to}};
        EXPECT_EQ(eval(kCostLine, row), c.expected);
    }
}

TEST_F(ExpressionFixture, CurrencyFormatAlwaysHasACommaAndEmptyForNull) {
    const char* text = "Jistina: [frxDBRegister.\"Predmet konania\" #n%2,2m]";
    EXPECT_EQ(eval(text, {{"Predmet konania", ReportValue::currency(1234.5)}}, "frxDBRegister"),
              "Jistina: 1 234,50 Kč");
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2,67. The expected 2,68 needs the amount rounded as a decimal.
    EXPECT_EQ(eval(text, {{"Predmet konania", ReportValue::currency(-2.675)}}, "frxDBRegister"),
              "Jistina: -2,68 Kč");
    EXPECT_EQ(eval(text, {{"Predmet konania", ReportValue::null()}}, "frxDBRegister"), "Jistina: ");
}

TEST_F(ExpressionFixture, DateAndQuotedTextsAndPlainColumns) {
    EXPECT_EQ(eval("[Date]", {}), "18.12.2026");
    // A bracket inside the column's value is plain text; only the layout's own brackets delimit an
    // expression.
    EXPECT_EQ(
        eval("[frxDBUroky.\"Text\"] [<frxDBUroky.\"Text\">]", {{"Text", ReportValue::str("a]b")}}),
        "a]b a]b");
    // Two quotes inside a quoted text stand for one, so 'x''y' equals the value x'y.
    EXPECT_EQ(eval("[iif(<frxDBUroky.\"T\">='x''y','yes','no')]", {{"T", ReportValue::str("x'y")}}),
              "yes");
}

TEST(Expression, UnreadableTextsAreRefusedWithTheirText) {
    // In order: a bracket left open, iif with two arguments, an unreadable format, an unknown
    // name, an angle bracket left open and a quote left open.
    for (const char* bad : {"[frxDBUroky.\"Od\"", "[iif(1,2)]", "[frxDBUroky.\"Od\" #x]",
                            "[unknown]", "[<frxDBUroky.\"Od\"]", "['open]"}) {
        SCOPED_TRACE(bad);
        try {
            // Parsing alone has to throw, with no data set at hand. ADD_FAILURE does not end the
            // test, so the remaining texts are still tried.
            ExpressionText::parse(bad);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(Expression, EveryLayoutExpressionParses) {
    // The layouts compile their texts when first used; a typo would throw here.
    for (const ReportLayout* l : {&frxReportCEE(), &frxReportShort(), &frxZleSubjekty()})
        EXPECT_FALSE(l->name.empty());
}

} // namespace
} // namespace vindora::reports
