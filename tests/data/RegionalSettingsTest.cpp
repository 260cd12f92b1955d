#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace vindora;
using namespace vindora::data;

TEST(RegionalSettings, FromTheProcessLocale) {
    const struct {
        const char* locale;
        const char* date;
        const char* time;
        const char* decimal;
        const char* currency;
    } cases[] = {
        {"cs_CZ.UTF-8", "d.M.yyyy", "HH:mm:ss", ",", "-1\u202f234,57\u00a0Kč"},
        {"sk_SK.UTF-8", "dd.MM.yyyy", "HH:mm:ss", ",", "-1\u202f234,57\u00a0€"},
        {"C", "MM/dd/yy", "HH:mm:ss", ".", "-1234.57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        if (!std::setlocale(LC_ALL, c.locale)) {
            ADD_FAILURE() << "locale " << c.locale
                          << " is not installed (scripts/install-deps.sh generates it)";
            continue;
        }
        const RegionalSettings s = RegionalSettings::fromSystem();
        EXPECT_EQ(s.shortDateFormat, c.date);
        EXPECT_EQ(s.longTimeFormat, c.time);
        EXPECT_EQ(s.decimalSeparator, c.decimal);
        const std::string money = s.formatCurrency(-1234.567);
        // The group and symbol separators are whatever blank the locale uses.
        EXPECT_EQ(money.substr(0, 2), std::string(c.currency).substr(0, 2)) << money;
        EXPECT_NE(money.find(std::string(c.decimal) + "57"), std::string::npos) << money;
    }
    std::setlocale(LC_ALL, "C");
}

TEST(RegionalSettings, Formats) {
    RegionalSettings s = test::czechSettings();
    s.thousandSeparator = " ";
    const struct {
        double value;
        const char* currency;
        const char* comma;
    } money[] = {
        {2.675, "2,68 Kč", "2,68 Kč"},
        {1.005, "1,01 Kč", "1,01 Kč"},
        {-2.675, "-2,68 Kč", "-2,68 Kč"},
        {-0.004, "0,00 Kč", "0,00 Kč"},
        {1234567.5, "1 234 567,50 Kč", "1 234 567,50 Kč"},
        {0, "0,00 Kč", "0,00 Kč"},
    };
    for (const auto& m : money) {
        SCOPED_TRACE(m.value);
        EXPECT_EQ(s.formatCurrency(m.value), m.currency);
        RegionalSettings dot = s;
        dot.decimalSeparator = ".";
        EXPECT_EQ(dot.formatCurrency(m.value, ","), m.comma);
    }
    EXPECT_EQ(s.formatDateTime(0), "30.12.1899");
    EXPECT_EQ(s.formatDateTime(39814.0), "1.1.2009");
    EXPECT_EQ(s.formatDateTime(39814.5), "1.1.2009 12:00:00");
    EXPECT_EQ(s.formatDateTime(39814.0 + 1.0 / 86400), "1.1.2009 00:00:01");
    // Whole seconds after rounding to the millisecond: never a second or a day too far.
    EXPECT_EQ(s.formatDateTime(39814.0 + 0.6 / 86400), "1.1.2009");
    EXPECT_EQ(s.formatDateTime(39814.0 + 1.7 / 86400), "1.1.2009 00:00:01");
    EXPECT_EQ(s.formatDateTime(39815.0 - 0.3 / 86400), "1.1.2009 23:59:59");
    EXPECT_EQ(s.formatDateTime(39815.0 - 0.0001 / 86400), "2.1.2009");
    EXPECT_EQ(s.formatFloat(1234.5), "1234,5");
    EXPECT_EQ(s.formatFloat(-0.25), "-0,25");
    EXPECT_EQ(s.formatFloat(3), "3");
}

TEST(RegionalSettings, FieldTextsFollowTheSettings) {
    test::ScopedRegionalSettings cz(test::czechSettings());
    test::CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie", "PravMocUsneseni", "Dátum ukončenia", "Poverenie zo dňa", "Predmet konania")
  VALUES ('1', 1, '2009-03-10', '2009-08-20 14:30:00', 39814, 2.675),
         ('2', 2, NULL, 0, '1899-12-30', NULL);
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    EXPECT_EQ(dm.RegisterPravMocUsneseni->asString(), "10.3.2009");
    EXPECT_EQ(dm.RegisterDtumukonenia->asString(), "20.8.2009 14:30:00");
    EXPECT_EQ(dm.RegisterPovereniezoda->asString(), "1.1.2009");
    EXPECT_EQ(dm.RegisterPredmetkonania->asCurrency().tenThousandths, 26750);
    EXPECT_EQ(dm.RegisterPredmetkonania->asString(), "2,675");
    EXPECT_EQ(dm.RegisterPredmetkonania->displayText(), "2,68 Kč");
    dm.Register.next();
    EXPECT_TRUE(dm.RegisterPravMocUsneseni->isNull());
    EXPECT_EQ(dm.RegisterPravMocUsneseni->asString(), "");
    EXPECT_EQ(dm.RegisterDtumukonenia->asString(), "30.12.1899");
    EXPECT_EQ(dm.RegisterPovereniezoda->asDateTime(), 0.0);
    EXPECT_EQ(dm.RegisterPredmetkonania->asString(), "");
}
