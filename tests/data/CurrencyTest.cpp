// Amounts as Jet's Currency holds them: a whole number of ten-thousandths, exact to the ends of
// its range, whichever engine reads them.
#include "data/Currency.h"
#include "data/Error.h"
#include "data/JetSql.h"
#include "data/RegionalSettings.h"
#include "data/RowBlob.h"
#include "data/Unit2.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace vindora;
using namespace vindora::data;

namespace {

constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

} // namespace

// A decimal as a currency is the number it spells, rounded half away from zero at the fifth
// decimal, with the range's very ends and nothing beyond.
TEST(Currency, OfADecimalIsExact) {
    const struct {
        const char* text;
        std::optional<std::int64_t> tenThousandths;
    } rows[] = {
        {"922337203685477.5807", kMost},
        {"-922337203685477.5808", kLeast},
        {"922337203685477.58074999", kMost},
        {"922337203685477.5808", std::nullopt},
        {"922337203685477.58075", std::nullopt},
        {"-922337203685477.5809", std::nullopt},
        {"-922337203685477.58084", kLeast},
        {"9223372036854775807", std::nullopt},
        {"123456789012345.67", 1234567890123456700},    // 17 significant digits
        {"12345678901234.565", 123456789012345650},     // a double's nearest is ...564453
        {"1234567890123.45675", 12345678901234568},     // rounded up at the fifth decimal
        {"92233720368547.75807", 922337203685477581},   // 19 significant digits
        {"-92233720368547.75805", -922337203685477581}, // away from zero
        {"99999999999.9999", 999999999999999},
        {"2.675", 26750},
        {"0.00005", 1},
        {"-0.00005", -1},
        {"-0.00004999", 0},
        {"+1", 10000},
        {".5", 5000},
        {"5.", 50000},
        {"0000000000000000000000001.5", 15000},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e5", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1,5", std::nullopt},
        {"NaN", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto c = currencyOfDecimal(row.text);
        EXPECT_EQ(c.has_value(), row.tenThousandths.has_value());
        if (c && row.tenThousandths) {
            EXPECT_EQ(c->tenThousandths, *row.tenThousandths);
        }
    }
    for (const std::int64_t t : {kMost, kLeast, std::int64_t{0}, std::int64_t{-1},
                                 std::int64_t{12345}, std::int64_t{-1234567890123456700}}) {
        SCOPED_TRACE(t);
        const std::string text = decimalText(Currency{t});
        EXPECT_EQ(currencyOfDecimal(text), Currency{t}) << text;
    }
    EXPECT_EQ(decimalText(Currency{kLeast}), "-922337203685477.5808");
    EXPECT_EQ(decimalText(Currency{-1}), "-0.0001");
}

// What an exact decimal column (Jet's Currency through ODBC) gives: an integer where it is one,
// the nearest double where that is the same currency, else the double keeping the exact one.
TEST(Currency, ValueOfADecimalColumn) {
    EXPECT_EQ(valueOfDecimal("42"), Value(42));
    EXPECT_EQ(valueOfDecimal("-9223372036854775808"), Value(kLeast));
    EXPECT_EQ(valueOfDecimal("1234.5000"), Value(1234.5));
    EXPECT_EQ(valueOfDecimal("99999999999.9999"), Value(99999999999.9999));
    EXPECT_EQ(valueOfDecimal("9223372036854775808"), Value(9223372036854775808.0));
    EXPECT_FALSE(valueOfDecimal("1E+5").has_value());
    const struct {
        const char* text;
        double nearest;
        std::int64_t tenThousandths;
    } exact[] = {
        {"922337203685477.5807", 922337203685477.625, kMost},
        {"-922337203685477.5808", -922337203685477.625, kLeast},
        {"123456789012345.67", 123456789012345.671875, 1234567890123456700},
        {"12345678901234.5650", 12345678901234.564453125, 123456789012345650},
    };
    for (const auto& row : exact) {
        SCOPED_TRACE(row.text);
        const auto v = valueOfDecimal(row.text);
        ASSERT_TRUE(v.has_value());
        ASSERT_TRUE(v->isExact());
        EXPECT_TRUE(v->isReal());
        EXPECT_EQ(v->real(), row.nearest);
        EXPECT_EQ(v->exactCurrency().tenThousandths, row.tenThousandths);
        // A cached row keeps both.
        std::vector<Value> back;
        blob::decode(blob::encode({*v, Value(7), Value("x")}), back);
        EXPECT_EQ(back, (std::vector<Value>{*v, Value(7), Value("x")}));
        EXPECT_EQ(jet::blobValue(blob::encode({*v}).data(), jet::Kind::Number).number, row.nearest);
    }
}

// The amounts of a case table at the ends of a currency and at 15 to 19 significant digits read
// the same on every engine: a stored real as its double rounded to 4 decimals (beyond the range
// when its double is), a number kept as text as exactly the number it spells.
TEST(Currency, AmountsReadAlikeOnEveryEngine) {
    test::ScopedRegionalSettings cz(test::czechSettings());
    test::CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie", "Predmet konania") VALUES
  ('1', 1, 922337203685477), ('2', 2, -922337203685477), ('3', 3, 99999999999.9999),
  ('4', 4, 123456789012345), ('5', 5, '922337203685477,5807'), ('6', 6, '-922337203685477,5808'),
  ('7', 7, '12345678901234,565'), ('8', 8, '1234567890123,45675'), ('9', 9, '92233720368547,75807'),
  ('10', 10, 922337203685477.5807), ('11', 11, -922337203685477.5808),
  ('12', 12, '922337203685477,5808'), ('13', 13, '-922337203685477,58085');
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    const struct {
        std::optional<std::int64_t> tenThousandths; // none: beyond a currency
        const char* shown;                          // in the currency format
    } rows[] = {
        {9223372036854770000, "922\u00a0337\u00a0203\u00a0685\u00a0477,00 Kč"},
        {-9223372036854770000, "-922\u00a0337\u00a0203\u00a0685\u00a0477,00 Kč"},
        {999999999999999, "100\u00a0000\u00a0000\u00a0000,00 Kč"},
        {1234567890123450000, "123\u00a0456\u00a0789\u00a0012\u00a0345,00 Kč"},
        {kMost, "922\u00a0337\u00a0203\u00a0685\u00a0477,58 Kč"},
        {kLeast, "-922\u00a0337\u00a0203\u00a0685\u00a0477,58 Kč"},
        {123456789012345650, "12\u00a0345\u00a0678\u00a0901\u00a0234,57 Kč"},
        {12345678901234568, "1\u00a0234\u00a0567\u00a0890\u00a0123,46 Kč"},
        {922337203685477581, "92\u00a0233\u00a0720\u00a0368\u00a0547,76 Kč"},
        // Their doubles are ...477.625: a real cannot hold the ends themselves.
        {std::nullopt, nullptr},
        {std::nullopt, nullptr},
        {std::nullopt, nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(dm.Registerslo->asString());
        ASSERT_FALSE(dm.Register.eof());
        if (row.tenThousandths) {
            const Currency amount = dm.RegisterPredmetkonania->asCurrency();
            EXPECT_EQ(amount.tenThousandths, *row.tenThousandths);
            EXPECT_EQ(RegionalSettings::current().formatCurrency(amount), row.shown);
        } else {
            EXPECT_THROW(dm.RegisterPredmetkonania->asCurrency(), DatabaseError);
        }
        dm.Register.next();
    }
    EXPECT_TRUE(dm.Register.eof());
}
