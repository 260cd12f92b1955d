/*
 * Checks letter folding, Jet's condition language and the datasets that filter and sort by it. The
 * folding, cached-parse and wildcard tests call the library functions directly on tables of cases.
 * The JetFilter tests go through a database: CaseDb takes the SQL that fills the tables, its path
 * is handed to a Database, and rows are read back through a dataset. CaseDb is declared before the
 * Database there, so it is destroyed after it. Case loops put their inputs into the trace, so that
 * a failure names the row that caused it.
 */
#include "data/JetSql.h"
#include "data/CaseFold.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Error.h"
#include "data/Utf8.h"
#include "tests/support/CaseDb.h"

#include <gtest/gtest.h>

#include <optional>

#include <sstream>

using namespace vindora;
using namespace vindora::data;
using vindora::test::CaseDb;

// Both sides are folded and only their equality is checked, so this fixes which letters count as
// the same, not what they turn into. The unequal rows guard against folding that strips
// diacritics; the last row has a titlecase and an uppercase digraph that must meet in one
// lowercase form.
TEST(CaseFold, FoldsEveryLetterAndKeepsDiacritics) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"ČERNÁ ŽOFIE", "černá žofie", true},
        {"ÁÉÍÓÚÝ", "áéíóúý", true},
        {"ŘŠŤŇĎĽĹŔ", "řšťňďľĺŕ", true},
        {"ÄÖÜ Ő Ű", "äöü ő ű", true},
        {"ΣΟΦΊΑ", "σοφία", true},
        {"ПРИВЕТ Ё", "привет ё", true},
        {"Novak", "Novák", false},
        {"a", "á", false},
        {"ǅ Ǆ", "ǆ ǆ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(foldCase(std::string_view(c.a)) == foldCase(std::string_view(c.b)), c.equal);
    }
}

TEST(CaseFold, TextsFoldAsTheirCharactersDo) {
    // Folding changes lengths: U+023A (two bytes) folds to three, the Kelvin sign (three) to one
    // ASCII letter; malformed bytes stay themselves.
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"ȺȺȺ", "ⱥⱥⱥ"},
        {"\xE2\x84\xAA\xE1\xBA\x9E", "kß"},
        {"Ÿ Ⴀ Ａ ΣΑΣ Ԁ", "ÿ ⴀ ａ σασ ԁ"},
        {"a\xFFȺ\xC4", "a\xFFⱥ\xC4"},
        {"\xC0\x80Č\xED\xA0\x80Ž", "\xC0\x80č\xED\xA0\x80ž"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foldCase(std::string_view(c.text)), c.folded);
        // The target starts out filled because the two-argument overload must replace its
        // contents; an append would leave the old words in front.
        std::string into = "was here before";
        foldCase(c.text, into);
        EXPECT_EQ(into, c.folded);
        EXPECT_EQ(foldedCodePoints(c.text), toUtf32(c.folded));
        // The right side is already folded, so comparing and hashing it also require that folding
        // a folded text changes nothing.
        EXPECT_EQ(compareFolded(c.text, c.folded), 0);
        EXPECT_EQ(foldedHash(c.text), foldedHash(c.folded));
    }

    // Each path reads and folds characters its own way; for every code point of the first plane
    // (where all folds are) and a sample of the others, between ASCII letters, each must agree
    // with foldCase of the code point.
    std::vector<char32_t> differ;
    // Steps by 1 up to 0x10000 and by 61 from there on. The loop also ends once ten code points
    // differ, which keeps the failure message readable when a whole path is broken.
    for (char32_t cp = 0; cp <= 0x10FFFF && differ.size() < 10; cp += cp < 0x10000 ? 1 : 61) {
        // Surrogates are not characters and have no valid UTF-8 form, so a round trip through
        // toUtf8 would mean nothing for them.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        // The letters on both sides show whether a path consumed exactly the bytes of the middle
        // character: one byte too many or too few would spoil the z. The capitals in the input
        // must be folded as well.
        const std::u32string folded = {U'a', foldCase(cp), U'z'};
        const std::string text = toUtf8(std::u32string{U'A', cp, U'Z'});
        const std::string want = toUtf8(folded);
        if (foldCase(std::string_view(text)) != want || foldedCodePoints(text) != folded ||
            compareFolded(text, want) != 0 || foldedHash(text) != foldedHash(want))
            differ.push_back(cp);
    }
    EXPECT_EQ(differ, std::vector<char32_t>{});
}

// Results are compared with exactly -1, 0 or 1, not just by sign. Diacritics count only when the
// base letters tie over the whole text: "Novák 1" comes before "novak 2" because the digit
// decides, although á alone would sort after a. Likewise "Šťastná" precedes "Svoboda" because t
// comes before v. Malformed bytes are still ordered among themselves.
TEST(CaseFold, OrdersByBaseLetterThenDiacritics) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"abc", "ABD", -1},      {"ABD", "abc", 1},          {"ab", "ABC", -1},
        {"Abc", "aBC", 0},       {"cerna", "Černá", -1},     {"ČERNÁ", "černá", 0},
        {"Černá", "Dvořák", -1}, {"Šťastná", "Svoboda", -1}, {"Zeman", "Ťoupalík", 1},
        {"a\x80", "a\x81", -1},  {"Novák 1", "novak 2", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(compareFolded(c.a, c.b), c.order);
    }
}

namespace {

// A tree written out: its operators, columns and literals (with their folded form).
std::string describe(const jet::Expr* e) {
    std::ostringstream out;
    // An explicit stack replaces recursion, so the depth of a tree does not matter here. Null
    // children are pushed too and written as "-;", which keeps trees of different shape from
    // giving the same text.
    std::vector<const jet::Expr*> pending{e};
    while (!pending.empty()) {
        const jet::Expr* x = pending.back();
        pending.pop_back();
        if (!x) {
            out << "-;";
            continue;
        }
        out << static_cast<int>(x->op) << (x->negated ? "!" : "") << ' ' << x->qualifier << '.'
            << x->name << ' ';
        // The folded form is written next to the literal so that a cached tree whose text was
        // replaced but whose folded text was left stale differs from a fresh parse.
        if (x->literal.isText())
            out << "'" << x->literal.text() << "'/'" << x->foldedText << "'";
        else if (x->literal.isInteger())
            out << x->literal.integer() << (x->booleanLiteral ? "b" : "");
        else if (x->literal.isReal())
            out << x->literal.real();
        out << ';';
        if (x->op != jet::Op::Literal && x->op != jet::Op::Column) {
            // The right child goes on first so that the left one is popped first, giving operator,
            // left subtree, right subtree.
            pending.push_back(x->b.get());
            pending.push_back(x->a.get());
        }
    }
    return out.str();
}

} // namespace

TEST(JetCachedCondition, ANewTextReadsAsAFreshParseWould) {
    // The first text is read, then the second through the same cache: the tree must be the one
    // a fresh parse gives, kept (same parse count) exactly when only literals changed.
    const struct {
        // The kept rows change nothing but what stands between the same quotes, with doubled
        // quotes inside still part of the literal. Numbers do not count as replaceable: going from
        // 1 to 2 needs a new parse, and so does a trailing space or another kind of quote.
        const char* first;
        const char* second;
        bool kept;
    } cases[] = {
        {"HlavaII = true and [Ex] = '123/05'", "HlavaII = true and [Ex] = '124/05'", true},
        {"HlavaII = true and [Ex] = '1'", "HlavaII = true and [Ex] = 'O''Brien ''x'''", true},
        {"[Ex] = 'O''1'", "[Ex] = ''", true},
        {"[Ex] = ''", "[Ex] = 'Černá ȺB'", true},
        {"[Ex] = 'a' and HlavaII = true", "[Ex] = 'Bb' and HlavaII = true", true},
        {"[Názov subjektu] = \"Jan\"", "[Názov subjektu] = \"Firma \"\"Lípa\"\" s.r.o.\"", true},
        {"[a'b] = 'x' or [c\"d] = \"y\"", "[a'b] = 'x' or [c\"d] = \"z\"", true},
        {"x like 'a*' and y = 'b'", "x like 'A?' and y = 'C'", true},
        {"-'12' = -12", "-'ab' = -12", true},
        // a single quote in the new contents ends the literal: the text reads differently
        {"[Ex] = '1'", "[Ex] = '1' or [Ex] = '2'", false},
        {"[Ex] = '1'", "[Ex] = '1'' or [Ex] = ''2'", true},
        {"[Ex] = 'a' and y = 'b'", "[Ex] = 'a' and y = 'b' and z = 'c'", false},
        {"[Ex] = 'a'", "[Ex] = \"a\"", false},
        {"[Ex] = 'a'", "[Ex] = 'a' ", false},
        {"[Ex] = 'a'", "[Ex] = 1", false},
        {"[Ex] = 1", "[Ex] = 2", false},
        {"", "[Ex] = 'a'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " -> " + c.second);
        jet::CachedCondition cache;
        jet::parseConditionCached(cache, c.first);
        // The count is taken after the first text, so the later comparison tells only whether the
        // second text was parsed anew.
        const std::uint64_t parses = cache.parses;
        const jet::Expr* root = jet::parseConditionCached(cache, c.second);
        const jet::ExprPtr fresh = jet::parseCondition(c.second);
        EXPECT_EQ(describe(root), describe(fresh.get()));
        EXPECT_EQ(cache.parses == parses, c.kept);
        // and back: the first text's literals return
        const jet::ExprPtr first = jet::parseCondition(c.first);
        EXPECT_EQ(describe(jet::parseConditionCached(cache, c.first)), describe(first.get()));
    }

    // A text that cannot be read leaves the cache as it was; a sign on a text that is no number
    // fails where the tree is evaluated, whichever way it was read.
    jet::CachedCondition cache;
    // Both signs apply: the text '12' is negated to the number -12 and equals the right side. No
    // column is named, so an empty RowContext is enough to evaluate it.
    jet::parseConditionCached(cache, "-'12' = -12");
    EXPECT_EQ(jet::evaluate(*cache.root, jet::RowContext{}), jet::Truth::True);
    const std::uint64_t parses = cache.parses;
    // Each text adds or misplaces a single quote: an extra one opens a literal that never closes,
    // a doubled one keeps the first literal open to the end, and an inner one ends it early with a
    // stray 2 behind it.
    for (const char* bad : {"-'12' = -12'", "-'12'' = -12", "-'1'2' = -12"})
        EXPECT_THROW(jet::parseConditionCached(cache, bad), SqlSyntaxError) << bad;
    EXPECT_EQ(cache.parses, parses);
    EXPECT_EQ(jet::evaluate(*jet::parseConditionCached(cache, "-'12' = -12"), jet::RowContext{}),
              jet::Truth::True);
    // Replacing '12' by '1x' is only a change of literal, so reading succeeds from the cache and
    // the exception has to come from evaluate. The unchanged count below confirms that no parse
    // took place.
    EXPECT_THROW(jet::evaluate(*jet::parseConditionCached(cache, "-'1x' = -12"), jet::RowContext{}),
                 DatabaseError);
    EXPECT_EQ(cache.parses, parses);
}

namespace {

// Names of the Adresy rows that a filter admits, in the order of the sort.
std::vector<std::string> admitted(Database& db, const std::string& filter,
                                  const std::string& sort = {}) {
    TableDataset ds(db, "t", "Adresy");
    ds.setFilter(filter);
    ds.setSort(sort);
    ds.open();
    std::vector<std::string> out;
    for (; !ds.eof(); ds.next())
        out.push_back(ds.fieldByName("Názov subjektu").asString());
    return out;
}

using Names = std::vector<std::string>;

} // namespace

// The rows pair a NULL with an empty text in one column to tell them apart: the empty one
// satisfies "not like", the NULL one satisfies neither the condition nor its negation. The
// accented and plain spellings of one name show that equality ignores case but not diacritics.
TEST(JetFilter, TextComparisonsLikeAndNullsAsJetDoes) {
    CaseDb db(R"(
INSERT INTO "Adresy" ("Názov subjektu", "Rodné číslo", "Mesto", "PSČ") VALUES
  ('Černá Eva', '755101/1234', 'Brno', '60200'),
  ('ČERNÁ EVA', NULL, 'BRNO', '60200'),
  ('Cerna Eva', '12.3.1960', 'Brno', NULL),
  ('zast. JUDr. Král', '', 'Praha', '11000'),
  ('1. Stavební', '750101/123', NULL, '30100'),
  ('O''Brien "Jack"', '7551011234', 'Cheb', '35002');
)");
    Database dbo;
    dbo.setPath(db.path());
    dbo.open();
    const struct {
        const char* filter;
        Names names;
    } cases[] = {
        {"[Názov subjektu] = 'černá eva'", {"Černá Eva", "ČERNÁ EVA"}},
        {"[Názov subjektu] = \"CERNA EVA\"", {"Cerna Eva"}},
        {"[Názov subjektu] <> 'černá eva'",
         {"Cerna Eva", "zast. JUDr. Král", "1. Stavební", "O'Brien \"Jack\""}},
        {"[Názov subjektu] like 'č*'", {"Černá Eva", "ČERNÁ EVA"}},
        {"[Názov subjektu] like \"ZAST*\"", {"zast. JUDr. Král"}},
        {"[Názov subjektu] like '#*'", {"1. Stavební"}},
        {"[Názov subjektu] like '*r?a *'", {"Cerna Eva"}},
        {"[Názov subjektu] like '[č]*'", {"Černá Eva", "ČERNÁ EVA"}},
        {"[Rodné číslo] like '*/*'", {"Černá Eva", "1. Stavební"}},
        {"not ([Rodné číslo] like '*/*')", {"Cerna Eva", "zast. JUDr. Král", "O'Brien \"Jack\""}},
        {"[Rodné číslo] is null", {"ČERNÁ EVA"}},
        {"not [Rodné číslo] is null and [Rodné číslo] not like '*.*'",
         {"Černá Eva", "zast. JUDr. Král", "1. Stavební", "O'Brien \"Jack\""}},
        // NULL compared is unknown, and not unknown stays unknown: the row is never admitted.
        {"Mesto = 'Brno' or not (Mesto = 'Brno')",
         {"Černá Eva", "ČERNÁ EVA", "Cerna Eva", "zast. JUDr. Král", "O'Brien \"Jack\""}},
        {"not (PSČ = '60200')", {"zast. JUDr. Král", "1. Stavební", "O'Brien \"Jack\""}},
        {"PSČ = '60200' and Mesto = 'brno'", {"Černá Eva", "ČERNÁ EVA"}},
        {"Adresy.[Názov subjektu] = 'O''Brien \"Jack\"'", {"O'Brien \"Jack\""}},
        {"[Názov subjektu] = \"O'Brien \"\"Jack\"\"\"", {"O'Brien \"Jack\""}},
        {"((adresy.MESTO) = 'cheb')", {"O'Brien \"Jack\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // No sort is passed, so the names must come in the order of insertion, and a missing or
        // repeated row fails as well as a wrong one.
        EXPECT_EQ(admitted(dbo, c.filter), c.names);
    }
}

// A yes/no column has two values only: 1 and -1 both read as true, 0 and NULL as false. In the
// last case true sorts before false, so the first key ties a with d and b with c, and the
// descending name gives d, a, c, b. NULL comes first only in the numeric column, or last when that
// is descending.
TEST(JetFilter, BooleanNullReadsFalseAndNullsSortFirst) {
    CaseDb db(R"(
INSERT INTO "Povinní" ("Ex číslo", "Názov subjektu", "HlavaII", "Poradie") VALUES
  ('1', 'a', 1, 3), ('1', 'b', NULL, NULL), ('1', 'c', 0, 1), ('1', 'd', -1, 2);
)");
    Database dbo;
    dbo.setPath(db.path());
    const struct {
        const char* filter;
        const char* sort;
        Names names;
    } cases[] = {
        {"HlavaII = true", "", {"a", "d"}},
        {"HlavaII = false", "", {"b", "c"}},
        {"not HlavaII = true", "", {"b", "c"}},
        {"", "Poradie", {"b", "c", "d", "a"}},
        {"", "Poradie desc", {"a", "d", "c", "b"}},
        {"", "HlavaII, [Názov subjektu] DESC", {"d", "a", "c", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
        TableDataset ds(dbo, "t", "Povinní");
        ds.setFilter(c.filter);
        ds.setSort(c.sort);
        ds.open();
        Names got;
        for (; !ds.eof(); ds.next())
            got.push_back(ds.fieldByName("Názov subjektu").asString());
        EXPECT_EQ(got, c.names);
    }
}

// More rows than a detail table holds: sorted on numbers where they stand, in Jet's order
// (which SQLite's ORDER BY matches on numbers), ties in rowid order.
TEST(JetFilter, ManyRowsSortByNumbersNullsFirstTiesInRowidOrder) {
    // Every seventh row gets NULL, every fifth of the others a fraction, the rest whole numbers
    // from -4 to 6: row 1 gets 37 % 11 - 4 = 0, row 5 gets 2.5, row 35 gets NULL. With so few
    // distinct values among 200 rows, ties are frequent.
    CaseDb db(R"(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO "Povinní" ("Názov subjektu", "Poradie")
SELECT 'r' || i, CASE WHEN i % 7 = 0 THEN NULL WHEN i % 5 = 0 THEN (i % 3) + 0.5
                      ELSE (i * 37) % 11 - 4 END FROM n;
)");
    Database dbo;
    dbo.setPath(db.path());
    const struct {
        const char* sort;
        // The NULL test is written out as the first key to fix where NULLs go, and rowid stays
        // ascending in both orders: a descending sort does not reverse ties.
        const char* sqliteOrder;
    } cases[] = {
        {"Poradie", R"("Poradie" IS NOT NULL, "Poradie", rowid)"},
        {"Poradie desc", R"("Poradie" IS NULL, "Poradie" DESC, rowid)"},
    };
    // Read again under other filters (the order of the whole table is kept between the reads),
    // and after another program changed an order number.
    const struct {
        const char* filter;
        const char* sqliteWhere;
    } filters[] = {
        {"", "1"},
        {"Poradie > 0", R"("Poradie" > 0)"},
        {R"([Názov subjektu] like "r1*")", R"("Názov subjektu" LIKE 'r1%')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sort);
        TableDataset ds(dbo, "t", "Povinní");
        ds.setSort(c.sort);
        // Opened once per sort and then kept open. The reading loop below starts without reopening
        // or rewinding, so it relies on setFilter leaving the dataset on the first admitted row.
        ds.open();
        for (int changed = 0; changed < 2; ++changed)
            for (const auto& f : filters) {
                SCOPED_TRACE(f.filter + std::string(changed ? ", changed" : ""));
                ds.setFilter(f.filter);
                std::string got;
                for (; !ds.eof(); ds.next())
                    got += (got.empty() ? "" : ",") + ds.fieldByName("Názov subjektu").asString();
                // The expected list is queried anew at each pass, so after the update it follows
                // the changed numbers, and an order kept from before the change would not match.
                EXPECT_EQ(
                    got,
                    db.scalar(
                        std::string(
                            R"(SELECT group_concat(n, ',') FROM (SELECT "Názov subjektu" AS n FROM "Povinní" WHERE )") +
                        f.sqliteWhere + " ORDER BY " + c.sqliteOrder + ")"));
                // Compares pointers, not texts, which holds here because f refers to an element of
                // filters itself. It is true for the last filter of the first round, so the second
                // round runs entirely on the changed numbers.
                if (!changed && f.filter == filters[2].filter)
                    db.exec(R"(UPDATE "Povinní" SET "Poradie" = -"Poradie" WHERE rowid % 3 = 0)");
            }
        // Negating the same rows again restores the numbers, so the next sort starts from the
        // original data.
        db.exec(R"(UPDATE "Povinní" SET "Poradie" = -"Poradie" WHERE rowid % 3 = 0)");
    }
    // The order of numbers kept as numbers is Jet's order of the values they were read from.
    const std::optional<double> keys[] = {std::nullopt, -1e300, -2.5, -0.0, 0.0, 1, 1e15, 1e300};
    for (const auto& x : keys)
        for (const auto& y : keys) {
            auto value = [](const std::optional<double>& k) {
                jet::JValue v;
                if (k) {
                    v.t = jet::JValue::T::Number;
                    v.number = *k;
                }
                return v;
            };
            // The flag says that the number is absent; value_or(0) only supplies something to
            // pass. All 64 pairs are tried, so both argument orders are covered.
            EXPECT_EQ(jet::compareNumberKeys(!x, x.value_or(0), !y, y.value_or(0)),
                      jet::compareColumnValues(value(x), value(y)));
        }
}

TEST(JetFilter, TextsSortAndGroupByLetterBeforeDiacritics) {
    // Jet's general sort order: a letter with a diacritic sorts with its base letter (Černá
    // before Dvořák, not after Zeman; Šťastná before Svoboda); texts that differ only in
    // diacritics put the plain one first; case is ignored.
    CaseDb db(R"(
INSERT INTO "Register" ("Číslo", "Poradie", "Zodpovedny", "Poverenie vydal") VALUES
  ('1', 1, 'Zeman', 'Okresní soud v Děčíně'), ('2', 2, 'Černá', 'Okresní soud v Chebu'),
  ('3', 3, 'Dvořák', 'OKRESNÍ SOUD V ČESKÝCH BUDĚJOVICÍCH'), ('4', 4, 'cerna', NULL),
  ('5', 5, 'ČERNÁ', 'Okresní soud v Českých Budějovicích'), ('6', 6, 'Šťastná', 'Abc'),
  ('7', 7, 'Svoboda', 'okresní soud v chebu'), ('8', 8, 'Ťoupalík', 'Zlín');
)");
    Database dbo;
    dbo.setPath(db.path());
    TableDataset ds(dbo, "t", "Register");
    // Černá and ČERNÁ tie on the first key and Poradie (2, then 5) orders them. The plain cerna
    // comes before both although its Poradie is 4, as diacritics are settled within the first key.
    ds.setSort("Zodpovedny, Poradie");
    ds.open();
    Names got;
    for (; !ds.eof(); ds.next())
        got.push_back(ds.fieldByName("Zodpovedny").asString());
    EXPECT_EQ(got, (Names{"cerna", "Černá", "ČERNÁ", "Dvořák", "Šťastná", "Svoboda", "Ťoupalík",
                          "Zeman"}));

    QueryDataset q(dbo, "q");
    // Eight rows make six groups: spellings that differ only in case fall together, and each group
    // shows the spelling of its first row. The groups come out sorted with NULL in front, and
    // Českých precedes Chebu because e comes before h once Č counts as C.
    q.setSql(
        "SELECT Register.[Poverenie vydal] FROM Register GROUP BY Register.[Poverenie vydal];");
    q.open();
    got.clear();
    for (; !q.eof(); q.next())
        got.push_back(q.fields().front()->isNull() ? "NULL" : q.fields().front()->asString());
    EXPECT_EQ(got, (Names{"NULL", "Abc", "OKRESNÍ SOUD V ČESKÝCH BUDĚJOVICÍCH",
                          "Okresní soud v Chebu", "Okresní soud v Děčíně", "Zlín"}));
}

TEST(JetFilter, EqualityFindsEveryRowOfTheTextInRowidOrder) {
    // Enough rows and keys that rows of one text lie far apart and texts share slots of the
    // layer's key map; letter case varies, and rows holding NULL or a number must not disturb it.
    std::string sql = R"(INSERT INTO "Adresy" ("Názov subjektu", "Ulica") VALUES )";
    std::vector<Names> streets(150);
    for (int i = 0; i < 900; ++i) {
        // 7 and 150 share no factor, so each number turns up once in every 150 rows and six times
        // in all: number 1 is in rows 43, 193, 343, 493, 643 and 793. The row index goes into
        // Ulica and, in the same order, into streets, which is the expected answer.
        const int n = i * 7 % 150;
        const std::string name = (i % 2 ? "Název " : "NÁZEV ") + std::to_string(n);
        sql += "('" + name + "', '" + std::to_string(i) + "'), ";
        streets[static_cast<std::size_t>(n)].push_back(std::to_string(i));
    }
    sql += "(NULL, 'x'), (42, 'y');";
    CaseDb db(sql);
    Database dbo;
    dbo.setPath(db.path());
    TableDataset ds(dbo, "t", "Adresy");
    ds.open();
    for (int n : {0, 1, 42, 77, 149}) {
        SCOPED_TRACE(n);
        ds.setFilter("[Názov subjektu] = \"název " + std::to_string(n) + "\"");
        Names got;
        for (; !ds.eof(); ds.next())
            got.push_back(ds.fieldByName("Ulica").asString());
        EXPECT_EQ(got, streets[static_cast<std::size_t>(n)]);
    }
    ds.setFilter("[Názov subjektu] = '42'");
    // Asserted, not merely expected, since the next line reads a field and needs a current row.
    // The stored 42 must be found by the text '42', and the names that merely end in 42 must not.
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Ulica").asString(), "y");
}

TEST(JetFilter, UnreadableTextIsRefusedAndTheOldFilterStays) {
    CaseDb db(R"(INSERT INTO "Adresy" ("Názov subjektu") VALUES ('a'), ('b');)");
    Database dbo;
    dbo.setPath(db.path());
    TableDataset ds(dbo, "t", "Adresy");
    ds.setFilter("[Názov subjektu] = 'a'");
    ds.open();
    // In turn a literal without its closing quote, a doubled operator, an open parenthesis and a
    // like without a pattern. The message has to contain the rejected text.
    for (const char* bad :
         {"[Názov subjektu] = 'a", "Mesto = = 'x'", "(Mesto = 'x'", "Mesto like"}) {
        SCOPED_TRACE(bad);
        try {
            ds.setFilter(bad);
            ADD_FAILURE() << "accepted";
        } catch (const SqlSyntaxError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
        // The refusal must leave both the filter's text and the rows it admits as they were, so a
        // new filter may take effect only after it has been read successfully.
        EXPECT_EQ(ds.filter(), "[Názov subjektu] = 'a'");
        EXPECT_EQ(ds.recordCount(), 1);
    }
    try {
        // This one is well formed but names a column the table lacks, so it is expected as a
        // DatabaseError that gives the column's name.
        ds.setFilter("[Nikde] = 'x'");
        ADD_FAILURE() << "accepted";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Nikde"), std::string::npos) << e.what();
    }
}

// Both sides are folded to code points before matching, so ? and # each take one whole character.
// Inside brackets * is a plain character, [!b] still needs a character to match, and a [ that is
// never closed stands for itself. Texts such as "aab" and "abab" against "*ab" need the star to be
// retried further on after a first attempt fails.
TEST(JetLike, Wildcards) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"zastoupen", "zast*", true},
        {"Jan zast.", "zast*", false},
        {"Jan za účasti manž.", "*za*úč*manž*", true},
        {"", "*", true},
        {"", "?", false},
        {"1. náklady", "#*", true},
        {"x1", "#*", false},
        {"a*b", "a[*]b", true},
        {"ab", "a[!b]", false},
        {"ac", "a[!b]", true},
        {"m", "[a-z]", true},
        {"abc", "a*c*", true},
        {"Novák Jan za účasti manželky", "*za*úč*manž*", true},
        {"zaza účast manžel", "*za*úč*manž*", true},
        {"za úč man", "*za*úč*manž*", false},
        {"aab", "*ab", true},
        {"abab", "*ab", true},
        {"abba", "*ab", false},
        {"x[b", "*[b", true},
        {"xb", "*[b]", true},
        {"a1", "*#", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " like " + c.pattern);
        EXPECT_EQ(jet::likeMatch(foldedCodePoints(c.text), foldedCodePoints(c.pattern)), c.match);
    }
}

TEST(JetFilter, DeepNestingIsRefusedAndLongChainsAreEvaluated) {
    CaseDb db(
        R"(INSERT INTO "Adresy" ("Názov subjektu", "Mesto") VALUES ('a', NULL), ('b', 'Brno');)");
    Database dbo;
    dbo.setPath(db.path());
    const auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // nesting beyond the limit is a syntax error, not an exhausted stack
    const std::string tooDeep[] = {
        repeat("(", 20000) + "Mesto = 'Brno'" + repeat(")", 20000),
        repeat("not ", 50000) + "Mesto = 'Brno'",
        "Mesto = " + repeat("-", 50000) + "1",
        "Mesto = " + repeat("+", 50000) + "1",
    };
    for (const auto& text : tooDeep) {
        // Only the beginning goes into the trace, since these texts run to as many as 200,000
        // characters.
        SCOPED_TRACE(text.substr(0, 20));
        try {
            jet::parseCondition(text);
            ADD_FAILURE() << "accepted";
        } catch (const SqlSyntaxError& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper than"), std::string::npos);
        }
    }
    // One level below the limit must still be read and evaluated, for parentheses as well as for
    // "not".
    const int limit = jet::kMaxNesting;
    EXPECT_EQ(admitted(dbo, repeat("(", limit - 1) + "Mesto = 'Brno'" + repeat(")", limit - 1)),
              Names{"b"});
    // The expected row depends on the limit being even: limit - 1 is then an odd number of
    // negations, which turns "is null" into its opposite and admits b. With an odd limit the right
    // answer would be a.
    EXPECT_EQ(admitted(dbo, repeat("not ", limit - 1) + "Mesto is null"), Names{"b"});
    std::string joins = "SELECT * FROM Adresy";
    // Runs to limit inclusive, which makes limit + 1 joins: a chain of joins counts as nesting,
    // unlike the chains of and/or below.
    for (int i = 0; i <= limit; ++i)
        joins += " INNER JOIN Povinní ON 1 = 1";
    EXPECT_THROW(jet::parseStatement(joins), SqlSyntaxError);

    // long chains are read, evaluated and destroyed without a recursion as deep as they are
    std::string anyOf, allOf;
    // None of the "or" terms matches a row, so the result hangs on the term appended at the end.
    // The "and" terms all hold for b, whose chain is likewise decided by its last term, while a
    // already fails the first.
    for (int i = 0; i < 200000; ++i) {
        anyOf += "[Názov subjektu] = 'x" + std::to_string(i) + "' or ";
        allOf += "not Mesto is null and ";
    }
    EXPECT_EQ(admitted(dbo, anyOf + "[Názov subjektu] = 'b'"), Names{"b"});
    EXPECT_EQ(admitted(dbo, allOf + "[Názov subjektu] <> 'x'"), Names{"b"});
    // Ends in a test of another column, so the chain is no longer made up of equalities on a
    // single one.
    EXPECT_EQ(admitted(dbo, anyOf + "Mesto is null"), Names{"a"});
}
