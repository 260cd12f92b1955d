#include "CaseDb.h"
#include "Error.h"
#include "RegionalSettings.h"
#include "Unit2.h"

#include <gtest/gtest.h>

using namespace vindora;
using namespace vindora::data;
using vindora::test::CaseDb;

namespace {

std::vector<std::string> column(Dataset& ds, const std::string& field)
{
    std::vector<std::string> out;
    for (ds.first(); !ds.eof(); ds.next())
        out.push_back(ds.fieldByName(field).asString());
    return out;
}

} // namespace

TEST(Chain, DetailTablesFollowTheCurrentCase)
{
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie", "PravMocUsneseni") VALUES ('2/09', 2, '2009-01-05'), ('1/09', 1, NULL);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
  ('1/09', 'Novák Jan', 1, 2), ('1/09', 'zast. JUDr. Král', 1, 1), ('1/09', 'Černá Eva', 1, 1),
  ('2/09', 'Veselý Petr', 1, 1), ('1/09', 'Oprávněný', 0, 0);
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo") VALUES ('ČERNÁ EVA', '755101/1234'), ('Novák Jan', NULL);
)");
    TDM dm;
    test::openDataModule(dm, db.path());
    ASSERT_EQ(dm.Register.recordCount(), 2);
    EXPECT_EQ(dm.Registerslo->asString(), "1/09");
    EXPECT_EQ(column(dm.Povinny, "Názov subjektu"), (std::vector<std::string>{"Černá Eva", "Novák Jan"}));
    dm.Povinny.first();
    EXPECT_EQ(dm.AdresaPov.recordCount(), 1);
    EXPECT_EQ(dm.AdresaPovRodnslo->asString(), "755101/1234");
    dm.Povinny.next();
    EXPECT_EQ(dm.AdresaPov.recordCount(), 1);
    EXPECT_TRUE(dm.AdresaPovRodnslo->isNull());

    dm.Register.next();
    EXPECT_EQ(dm.Registerslo->asString(), "2/09");
    EXPECT_EQ(dm.Povinny.recordCount(), 1);
    EXPECT_EQ(dm.AdresaPov.recordCount(), 0);
    EXPECT_EQ(dm.AdresaPovMesto->asString(), "");
}
