#include "courts/Courts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using vindora::courts::courtList;
using vindora::courts::courtPatterns;
using vindora::courts::dajidsudu;
using vindora::courts::wildcardMatch;

TEST(Courts, TablesHaveTheirFixedShape) {
    const auto& tests = courtPatterns();
    EXPECT_EQ(tests[47].pattern, tests[50].pattern);
    EXPECT_EQ(tests[50].courtId, 48);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        // Ids run level with the 1-based test number up to test 50. Test 51 repeats test 48's
        // pattern and id, so from there the id is one less than the number: index 49 gives 50,
        // index 50 gives 48, index 51 gives 51.
        const int expected = i < 50 ? int(i) + 1 : i == 50 ? 48 : int(i);
        EXPECT_EQ(tests[i].courtId, expected) << "test " << i + 1;
        EXPECT_TRUE(tests[i].pattern.starts_with("%"));
        // Only test 90 (index 89) lacks the closing `%`, so its last run must end the text.
        EXPECT_EQ(tests[i].pattern.ends_with("%"), i != 89) << tests[i].pattern;
    }
    // A repeated name would collapse in the set and lower the count.
    std::set<std::string_view> distinct(courtList().begin(), courtList().end());
    EXPECT_EQ(distinct.size(), 108u);
}

// The list spells these three names right; older case databases still hold the corrupted
// spellings of an earlier list ("ž" and "š" read through the wrong code page, "ň" lost), and
// both spellings name the same court.
TEST(Courts, CorrectedNamesAndTheirOldSpellings) {
    struct Row {
        std::uint16_t courtId;
        const char* name;
        const char* oldSpelling;
    };
    const Row rows[] = {
        {49, "Okresní soud Plzeň-město", "Okresní soud Plzen-město"},
        {69, "Okresní soud Rychnov nad Kněžnou", "Okresní soud Rychnov nad Kněľnou"},
        {80, "Okresní soud Uherské Hradiště", "Okresní soud Uherské Hradiątě"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(courtList()[row.courtId - 1], row.name);
        EXPECT_EQ(dajidsudu(row.name), row.courtId) << row.name;
        // Tightening a pattern to the corrected letters can break this lookup for old records.
        EXPECT_EQ(dajidsudu(row.oldSpelling), row.courtId) << row.oldSpelling;
    }
    for (const std::string_view name : courtList()) {
        // "Plzen" does not occur inside "Plzeň", because the last letter differs in its bytes, so
        // only the damaged form is caught.
        for (const char* corrupted : {"ľ", "ą", "Plzen"}) {
            EXPECT_EQ(name.find(corrupted), std::string_view::npos) << name;
        }
    }
}

TEST(Courts, EveryListNameGivesItsOwnId) {
    for (std::size_t k = 0; k < courtList().size(); ++k) {
        EXPECT_EQ(dajidsudu(courtList()[k]), k + 1) << courtList()[k];
    }
}

// Where several tests match, the expected ids follow the highest-numbered one. Court 101 matches
// tests 1, 101 and 102, which carry ids 1, 100 and 101, and the result is 101. Moving a specific
// pattern ahead of a general one would therefore change results.
TEST(Courts, NamesMatchingSeveralTests) {
    struct Row {
        int courtId;
        std::set<int> tests;
    };
    const Row rows[] = {
        {5, {1, 5}},
        {27, {26, 27}},
        {40, {22, 40}},
        {48, {48, 51}},
        {52, {52, 53}},
        {84, {84, 85}},
        {89, {6, 90}},
        {90, {9, 91}},
        {91, {1, 92}},
        {92, {82, 93}},
        {93, {44, 94}},
        {95, {16, 96}},
        {99, {42, 100}},
        {100, {1, 101}},
        {101, {1, 101, 102}},
        {102, {9, 76, 91, 103}},
        {103, {33, 82, 93, 104}},
        {104, {42, 44, 94, 105}},
        {105, {16, 45, 96, 106}},
        {106, {1, 87, 92, 107}},
        {107, {1, 23, 92, 108}},
        {108, {25, 97, 109}},
    };
    std::set<int> multi;
    for (const Row& row : rows) {
        const std::string_view name = courtList()[row.courtId - 1];
        SCOPED_TRACE(std::string(name));
        std::set<int> matching;
        for (std::size_t t = 0; t < courtPatterns().size(); ++t) {
            if (wildcardMatch(name, courtPatterns()[t].pattern)) {
                matching.insert(int(t) + 1);
            }
        }
        // Comparing the whole set catches a widened or narrowed pattern even when the winning id
        // stays the same.
        EXPECT_EQ(matching, row.tests);
        EXPECT_EQ(dajidsudu(name), row.courtId);
        multi.insert(row.courtId);
    }
    // Every other list name matches exactly one test.
    for (std::size_t k = 0; k < courtList().size(); ++k) {
        if (multi.count(int(k) + 1) != 0) {
            continue;
        }
        int count = 0;
        for (const auto& test : courtPatterns()) {
            count += wildcardMatch(courtList()[k], test.pattern) ? 1 : 0;
        }
        // With a single match, the order of the tests cannot affect these names.
        EXPECT_EQ(count, 1) << courtList()[k];
    }
}

TEST(Courts, TextsTypedByTheOffice) {
    const std::pair<std::string, int> cases[] = {
        {"Okresní soud Vsetín", 83},
        {"Krajský soud Ostrava", 93},
        {"Okresní soud v Bruntále, pobočka v Krnově", 6},
        {"Obvodní soud pro Prahu 10", 52},
        {"Okresní soud Praha 1", 51},
        {"Okresní soud Plzeň-sever a Plzeň-jih", 48},
        {"Městský soud v Praze", 0},
        {"OKRESNÍ SOUD V CHEBU", 0},
        {"Okresní soud v Chebu", 17},
        {"", 0},
        {"%", 0},
        {"%Brn%", 1},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(dajidsudu(text), id) << text;
    }
}

// The id the patterns alone give: the last matching test.
std::uint16_t patternId(std::string_view name) {
    std::uint16_t id = 0;
    for (const auto& test : courtPatterns()) {
        if (wildcardMatch(name, test.pattern)) {
            id = test.courtId;
        }
    }
    return id;
}

// A name that says it is a regional, high or supreme court is never taken for a court of
// another rank: where the patterns give one, the name is not recognised. Every other name keeps
// the patterns' id, and so does every list name.
TEST(Courts, ACourtOfARankIsNeverTakenForAnotherCourt) {
    struct Row {
        const char* name;
        std::uint16_t patterns; // the id of the patterns alone
        std::uint16_t courtId;
    };
    const Row rows[] = {
        // Regional courts as the courts name themselves: their town's district court before.
        {"Krajský soud v Ostravě", 44, 0},
        {"Krajský soud v Ostravě, pobočka v Olomouci", 44, 0},
        {"Krajský soud v Brně", 1, 0},
        {"Krajský soud v Českých Budějovicích", 9, 0},
        {"Krajský soud v Českých Budějovicích, pobočka v Táboře", 75, 0},
        {"Krajský soud v Hradci Králové", 16, 0},
        {"krajský soud Brno", 1, 0},
        {"KRAJSKÝ SOUD V BRNĚ", 0, 0},
        {"vrchní soud Olomouc", 42, 0},
        {"Nejvyšší soud v Brně", 1, 0},
        {"Nejvyšší správní soud v Brně", 1, 0},
        {"NEJVYŠŠÍ SOUD Brno", 1, 0},
        // Their list forms, and names of the rank the patterns give right.
        {"Krajský soud Ostrava", 93, 93},
        {"Krajský soud Ostrava pobočka v Olomouci", 104, 104},
        {"Krajský soud Brno", 91, 91},
        {"Krajský soud České Budějovice", 90, 90},
        {"Krajský soud České Budějovice pobočka v Táboře", 102, 102},
        {"Krajský soud Hradec Králové", 95, 95},
        {"Krajský soud v Brně, pobočka ve Zlíně", 106, 106},
        {"Krajský soud v Hradci Králové, pobočka v Pardubicích", 105, 105},
        {"Krajský soud v Ústí nad Labem", 92, 92},
        {"Krajsky soud Brno", 91, 91},
        {"Vrchní soud v Praze", 0, 0},
        {"Vrchní soud v Olomouci", 99, 99},
        // Names without those words keep their id, right or wrong.
        {"Okresní soud Brno-Venkov", 1, 1},
        {"Okresní soud v Chebu", 17, 17},
        {"Obvodní soud pro Prahu 10", 52, 52},
        {"Městský soud v Brně", 1, 1},
        {"Městský soud v Praze", 0, 0},
        {"Okresní soud v Bruntále, pobočka v Krnově", 6, 6},
        {"Soud Ostrava", 44, 44},
        {"", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(patternId(row.name), row.patterns);
        EXPECT_EQ(dajidsudu(row.name), row.courtId);
    }
    for (std::size_t k = 0; k < courtList().size(); ++k) {
        SCOPED_TRACE(std::string(courtList()[k]));
        EXPECT_EQ(patternId(courtList()[k]), k + 1);
        EXPECT_EQ(dajidsudu(courtList()[k]), k + 1);
    }
}

// Runs between `%` signs must appear in order without overlapping: "ab" fails `%ab%ab%` because
// its only "ab" is already used. A pattern without `%` at one end is anchored there, and doubled
// `%` acts as one. Empty text matches nothing, not even `%` or an empty pattern.
TEST(Courts, WildcardMatch) {
    struct Row {
        const char* text;
        const char* pattern;
        bool matches;
    };
    const Row rows[] = {
        {"Okresní soud Bruntál pobočka Krnov", "%Brunt%Krnov", true},
        {"Okresní soud Bruntál pobočka Krnově", "%Brunt%Krnov", false},
        // The last run is needed at the end although it also occurs earlier.
        {"Krnov Bruntál Krnov", "%Brunt%Krnov", true},
        {"Krnov Bruntál", "%Brunt%Krnov", false},
        {"Okresní soud Vsetín", "%Vsetín%Val%Mezi%", false},
        {"Krajský soud Ostrava", "%Kraj%Ostrava%pob%Olomou%", false},
        // A later occurrence of a run makes the match where the first one does not.
        {"Pra 1 Pra 10", "%Pra%10%", true},
        {"abcabd", "%ab%d", true},
        {"Most", "Most", true},
        {"Mostek", "Most", false},
        {"Mostek", "Most%", true},
        {"xMost", "Most%", false},
        {"a%b", "%a%b%", true},
        {"ab", "%a%%b%", true},
        {"ab", "%ab%ab%", false},
        {"Cheb", "%cheb%", false},
        {"Benesov", "%Benešov%", false},
        {"x", "%", true},
        {"", "%", false},
        {"", "", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(wildcardMatch(row.text, row.pattern), row.matches)
            << row.text << " ~ " << row.pattern;
    }
}
