#include "data/Error.h"
#include "data/Unit2.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>

using namespace vindora;
using namespace vindora::data;
using vindora::test::CaseDb;

namespace {

using Names = std::vector<std::string>;

// The debtors of the current case with the address rows the chain gives each, as the export
// walks them: from where Povinny stands to its end.
std::vector<std::pair<std::string, Names>> debtors(TDM& dm) {
    std::vector<std::pair<std::string, Names>> out;
    for (; !dm.Povinny.eof(); dm.Povinny.next()) {
        Names addresses;
        for (dm.AdresaPov.first(); !dm.AdresaPov.eof(); dm.AdresaPov.next())
            addresses.push_back(dm.AdresaPovUlica->asString());
        out.emplace_back(dm.PovinnyNzovsubjektu->asString(), addresses);
    }
    return out;
}

const char* const kCases = R"(
INSERT INTO "Register" ("Číslo", "Poradie") VALUES ('1/09', 1), ('O''2/09', 2), ('3/09', 3), ('4/09', 4);
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
  ('1/09', 'Novák Jan', 1, 2),
  ('1/09', 'Zast. JUDr. Král', 1, 1),
  ('1/09', 'Jelínek Roman za účasti manželky', 1, 1),
  ('1/09', 'Černá Eva', 1, 1),
  ('1/09', 'Oprávněný s.r.o.', 0, 0),
  ('1/09', 'Bez příznaku', NULL, 0),
  ('o''2/09', 'Firma "Lípa" s.r.o.', 1, 1),
  ('3/09', 'zastoupený', 1, 1),
  ('4/09', 'Hájek Karel', 1, 1),
  ('4/09', 'Bez Adresy', 1, 2);
INSERT INTO "Adresy" ("Názov subjektu", "Ulica") VALUES
  ('ČERNÁ EVA', 'Lidická 1'), ('Novák Jan', 'Husova 2'), ('Firma "Lípa" s.r.o.', 'Lipová 3'),
  ('Hájek Karel', 'Náměstí 4'), ('hájek karel', 'Brněnská 5'), ('Cerna Eva', 'jiná');
INSERT INTO "Príslušenstvo" ("Ex", "Hodnota", "HlavaII", "Názov Príslušenstva") VALUES
  ('1/09', 10, 1, 'náklady'), ('1/09', 20, 1, '1. náklady'), ('1/09', 30, 0, 'jiné'), ('O''2/09', 40, 1, 'x');
INSERT INTO "Predbežné trovy" ("Ex", "Text", "Od", "HlavaII") VALUES
  ('1/09', 'b', '2009-02-01', 1), ('1/09', 'a', '2009-01-01', 1), ('1/09', 'c', NULL, 0);
INSERT INTO "Nepeňažné plnenie" ("Ex", "Popis") VALUES ('3/09', 'vyklizení');
)";

} // namespace

TEST(Chain, DetailTablesStandOnTheCurrentCase) {
    CaseDb db(kCases);
    TDM dm;
    test::openDataModule(dm, db.path());

    ASSERT_EQ(dm.Registerslo->asString(), "1/09");
    // Excluded names in any letter case, HlavaII false or NULL; order by Poradie, ties by rowid.
    EXPECT_EQ(debtors(dm), (std::vector<std::pair<std::string, Names>>{
                               {"Černá Eva", {"Lidická 1"}}, {"Novák Jan", {"Husova 2"}}}));
    Names prisl;
    for (dm.Prisl.first(); !dm.Prisl.eof(); dm.Prisl.next())
        prisl.push_back(dm.PrislNzovPrsluenstva->asString());
    EXPECT_EQ(prisl, Names{"náklady"});
    Names uroky;
    for (dm.Uroky.first(); !dm.Uroky.eof(); dm.Uroky.next())
        uroky.push_back(dm.UrokyText->asString());
    EXPECT_EQ(uroky, (Names{"a", "b"}));
    EXPECT_EQ(dm.NepPln.recordCount(), 0);

    // A case number with a single quote, matched without regard to case.
    dm.Register.next();
    ASSERT_EQ(dm.Registerslo->asString(), "O'2/09");
    EXPECT_EQ(debtors(dm), (std::vector<std::pair<std::string, Names>>{
                               {"Firma \"Lípa\" s.r.o.", {"Lipová 3"}}}));
    EXPECT_EQ(dm.Prisl.recordCount(), 1);

    // No admitted debtor: Povinny empty, AdresaPov filtered to an empty name.
    dm.Register.next();
    EXPECT_EQ(dm.Povinny.recordCount(), 0);
    EXPECT_TRUE(dm.Povinny.eof());
    EXPECT_EQ(dm.AdresaPov.filter(), "[Názov subjektu] = \"\"");
    EXPECT_EQ(dm.AdresaPov.recordCount(), 0);
    EXPECT_EQ(dm.NepPln.recordCount(), 1);

    // Two address rows of one name, both in rowid order; a debtor without address reads empty.
    dm.Register.next();
    EXPECT_EQ(dm.AdresaPov.recordCount(), 2);
    EXPECT_EQ(dm.AdresaPovUlica->asString(), "Náměstí 4");
    dm.Povinny.next();
    EXPECT_EQ(dm.AdresaPov.recordCount(), 0);
    EXPECT_TRUE(dm.AdresaPovRodnslo->isNull());
    EXPECT_EQ(dm.AdresaPovMesto->asString(), "");
}

TEST(Chain, EmptyCaseTableFiltersDetailsToAnEmptyNumber) {
    CaseDb db(kCases);
    TDM dm;
    test::openDataModule(dm, db.path());
    dm.Register.setFilter("Číslo = 'none'");
    EXPECT_EQ(dm.Register.recordCount(), 0);
    EXPECT_EQ(dm.Povinny.filter(),
              "HlavaII=true and  not ([Názov subjektu] like \"zast*\") and not ([Názov "
              "subjektu] like \"*za*úč*manž*\") and [Ex číslo] = ''");
    for (Dataset* d : {static_cast<Dataset*>(&dm.Povinny), static_cast<Dataset*>(&dm.Uroky),
                       static_cast<Dataset*>(&dm.Prisl), static_cast<Dataset*>(&dm.NepPln),
                       static_cast<Dataset*>(&dm.AdresaPov)}) {
        SCOPED_TRACE(d->name());
        EXPECT_EQ(d->recordCount(), 0);
        EXPECT_TRUE(d->eof());
    }
}

TEST(Chain, ReFilterSeesWhatAnotherProgramChanged) {
    CaseDb db(kCases);
    TDM dm;
    test::openDataModule(dm, db.path());
    ASSERT_EQ(dm.Povinny.recordCount(), 2);
    db.exec(
        R"(INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES ('1/09', 'Nový', 1, 9);
               UPDATE "Adresy" SET "Ulica" = 'Nová 1' WHERE "Ulica" = 'Lidická 1';)");
    dm.Register.first();
    EXPECT_EQ(debtors(dm),
              (std::vector<std::pair<std::string, Names>>{
                  {"Černá Eva", {"Nová 1"}}, {"Novák Jan", {"Husova 2"}}, {"Nový", {}}}));
    // ... and what the program itself wrote.
    dm.DATA.execute("update [Povinní] set HlavaII = false where [Názov subjektu] = 'nový'");
    dm.Register.first();
    EXPECT_EQ(dm.Povinny.recordCount(), 2);
    // Setting the sort reads the rows again, also when the text stays the same.
    const int cases = dm.Register.recordCount();
    db.exec(R"(INSERT INTO "Register" ("Číslo", "Poradie") VALUES ('99/09', 0);)");
    dm.Register.setSort(dm.Register.sort());
    EXPECT_EQ(dm.Register.recordCount(), cases + 1);
    EXPECT_EQ(dm.Registerslo->asString(), "99/09");
}

TEST(Chain, AfterScrollFiresAfterEveryMoveAndOpenWithRows) {
    CaseDb db(R"(INSERT INTO "Adresy" ("Názov subjektu") VALUES ('a'), ('b');)");
    Database dbo;
    dbo.setPath(db.path());
    TableDataset ds(dbo, "t", "Adresy");
    int fired = 0;
    ds.setAfterScroll([&](Dataset&) { ++fired; });
    ds.open();
    EXPECT_EQ(fired, 1);
    ds.next();
    ds.next(); // onto the end
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(ds.eof());
    ds.next(); // at the end: nothing moves, the event still fires
    EXPECT_EQ(fired, 4);
    EXPECT_TRUE(ds.eof());
    ds.setFilter("[Názov subjektu] = 'none'"); // a re-read with no rows fires too
    EXPECT_EQ(fired, 5);
    ds.next(); // and so does a Next with no rows
    EXPECT_EQ(fired, 6);
    ds.close();
    ds.open(); // no row: no event
    EXPECT_EQ(fired, 6);
}
