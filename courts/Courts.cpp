/*
 * Turns the free-text name of an issuing court into a numeric court id. dajidsudu tries the text
 * against every entry of kCourtPatterns through wildcardMatch and keeps the id of the last match,
 * then looks that id up in kCourtList to check that a rank named in the text is also the rank of
 * the court found. The two tables are tied together: an id in the patterns is a position in the
 * list counted from 1, so they must be changed as a pair. Both are constant, and no state is kept
 * between calls.
 */
#include "courts/Courts.h"

#include "data/CaseFold.h"

#include <string>

namespace vindora::courts {

namespace {

// The words that name a court's rank above a district court, folded; a name that holds one
// names a court of that rank.
constexpr std::array<std::string_view, 3> kRankWords = {"krajsk", "vrchn", "nejvyšš"};

// The position gives the id, so the order is fixed even where it is not alphabetical: Praha 10
// (52) stands between Praha 1 (51) and Praha 2 (53), and the Krnov branch (89) follows Žďár nad
// Sázavou (88). A name inserted in the middle would shift the ids of all names after it.
constexpr std::array<std::string_view, 108> kCourtList = {
    "Městský soud v Brně",
    "Okresní soud Benešov",
    "Okresní soud Beroun",
    "Okresní soud Blansko",
    "Okresní soud Brno-venkov",
    "Okresní soud Bruntál",
    "Okresní soud Břeclav",
    "Okresní soud Česká Lípa",
    "Okresní soud České Budějovice",
    "Okresní soud Český Krumlov",
    "Okresní soud Děčín",
    "Okresní soud Domažlice",
    "Okresní soud Frýdek-Místek",
    "Okresní soud Havlíčkův Brod",
    "Okresní soud Hodonín",
    "Okresní soud Hradec Králové",
    "Okresní soud Cheb",
    "Okresní soud Chomutov",
    "Okresní soud Chrudim",
    "Okresní soud Jablonec nad Nisou",
    "Okresní soud Jeseník",
    "Okresní soud Jičín",
    "Okresní soud Jihlava",
    "Okresní soud Jindřichův Hradec",
    "Okresní soud Karlovy Vary",
    "Okresní soud Karviná",
    "Okresní soud Karviná pobočka Havířov",
    "Okresní soud Kladno",
    "Okresní soud Klatovy",
    "Okresní soud Kolín",
    "Okresní soud Kroměříž",
    "Okresní soud Kutná Hora",
    "Okresní soud Liberec",
    "Okresní soud Litoměřice",
    "Okresní soud Louny",
    "Okresní soud Mělník",
    "Okresní soud Mladá Boleslav",
    "Okresní soud Most",
    "Okresní soud Náchod",
    "Okresní soud Nový Jičín",
    "Okresní soud Nymburk",
    "Okresní soud Olomouc",
    "Okresní soud Opava",
    "Okresní soud Ostrava",
    "Okresní soud Pardubice",
    "Okresní soud Pelhřimov",
    "Okresní soud Písek",
    "Okresní soud Plzeň-jih",
    "Okresní soud Plzeň-město",
    "Okresní soud Plzeň-sever",
    "Okresní soud Praha 1",
    "Okresní soud Praha 10",
    "Okresní soud Praha 2",
    "Okresní soud Praha 3",
    "Okresní soud Praha 4",
    "Okresní soud Praha 5",
    "Okresní soud Praha 6",
    "Okresní soud Praha 7",
    "Okresní soud Praha 8",
    "Okresní soud Praha 9",
    "Okresní soud Praha-východ",
    "Okresní soud Praha-západ",
    "Okresní soud Prachatice",
    "Okresní soud Prostějov",
    "Okresní soud Přerov",
    "Okresní soud Příbram",
    "Okresní soud Rakovník",
    "Okresní soud Rokycany",
    "Okresní soud Rychnov nad Kněžnou",
    "Okresní soud Semily",
    "Okresní soud Sokolov",
    "Okresní soud Strakonice",
    "Okresní soud Svitavy",
    "Okresní soud Šumperk",
    "Okresní soud Tábor",
    "Okresní soud Tachov",
    "Okresní soud Teplice",
    "Okresní soud Trutnov",
    "Okresní soud Třebíč",
    "Okresní soud Uherské Hradiště",
    "Okresní soud Ústí nad Labem",
    "Okresní soud Ústí nad Orlicí",
    "Okresní soud Vsetín",
    "Okresní soud Vsetín,pobočka Valašské Meziříčí",
    "Okresní soud Vyškov",
    "Okresní soud Zlín",
    "Okresní soud Znojmo",
    "Okresní soud Žďár nad Sázavou",
    "Okresní soud Bruntál pobočka Krnov",
    "Krajský soud České Budějovice",
    "Krajský soud Brno",
    "Krajský soud Ústí nad Labem",
    "Krajský soud Ostrava",
    "Krajský soud Praha",
    "Krajský soud Hradec Králové",
    "Krajský soud Plzeň",
    "Městský soud Praha",
    "Vrchní soud Praha",
    "Vrchní soud Olomouc",
    "Nejvyšší soud Brno",
    "Nejvyšší správní soud Brno",
    "Krajský soud České Budějovice pobočka v Táboře",
    "Krajský soud Ústí nad Labem pobočka v Liberci",
    "Krajský soud Ostrava pobočka v Olomouci",
    "Krajský soud Hradec Králové pobočka v Pardubicích",
    "Krajský soud Brno pobočka ve Zlíně",
    "Krajský soud Brno pobočka v Jihlavě",
    "Krajský soud Plzeň pobočka v Karlových Varech",
};

// A later match overrides an earlier one, so a broad pattern must stand before the narrower ones
// that match the same texts. "Okresní soud Praha 10" matches %Pra%1% (51) and then %Pra%10% (52),
// and gets 52; with the two swapped it would get 51. For the same reason the patterns with a
// court's rank stand after those with a town alone. Ids must stay within 1 to 108, because
// dajidsudu indexes the list with them and takes 0 as no match.
constexpr std::array<CourtTest, 109> kCourtPatterns = {{
    {"%Brn%", 1},
    {"%Benešov%", 2},
    {"%Beroun%", 3},
    {"%Blansk%", 4},
    {"%Brn%venk%", 5},
    {"%Bruntál%", 6},
    {"%Břeclav%", 7},
    {"%Česk%Líp%", 8},
    {"%Česk%Budějov%", 9},
    {"%Česk%Kruml%", 10},
    {"%Děčín%", 11},
    {"%Domažlic%", 12},
    {"%Frýd%Míst%", 13},
    {"%Havl%Brod%", 14},
    {"%Hodon%", 15},
    {"%Hrad%Král%", 16},
    {"%Cheb%", 17},
    {"%Chomut%", 18},
    {"%Chrud%", 19},
    {"%Jabl%Nis%", 20},
    {"%Jesen%", 21},
    {"%Jičín%", 22},
    {"%Jihl%", 23},
    {"%Jind%Hrad%", 24},
    {"%Karl%Var%", 25},
    {"%Karvi%", 26},
    {"%Karv%Havíř%", 27},
    {"%Klad%", 28},
    {"%Klato%", 29},
    {"%Kolín%", 30},
    {"%Krom%", 31},
    {"%Kut%Ho%", 32},
    {"%Liber%", 33},
    {"%Litom%", 34},
    {"%Loun%", 35},
    {"%Mělník%", 36},
    {"%Mlad%Bolesl%", 37},
    {"%Most%", 38},
    {"%Náchod%", 39},
    {"%Nov%Jič%", 40},
    {"%Nymbu%", 41},
    {"%Olomouc%", 42},
    {"%Opav%", 43},
    {"%Ostrav%", 44},
    {"%Pardubic%", 45},
    {"%Pelhřim%", 46},
    {"%Pís%", 47},
    {"%Plz%jih%", 48},
    {"%Plz%měst%", 49},
    {"%Plz%sever%", 50},
    {"%Plz%jih%", 48},
    {"%Pra%1%", 51},
    {"%Pra%10%", 52},
    {"%Pra%2%", 53},
    {"%Pra%3%", 54},
    {"%Pra%4%", 55},
    {"%Pra%5%", 56},
    {"%Pra%6%", 57},
    {"%Pra%7%", 58},
    {"%Pra%8%", 59},
    {"%Pra%9%", 60},
    {"%Pra%vých%", 61},
    {"%Pra%záp%", 62},
    {"%Prachat%", 63},
    {"%Prostěj%", 64},
    {"%Přer%", 65},
    {"%Příbram%", 66},
    {"%Rakovník%", 67},
    {"%Rokycan%", 68},
    {"%Rych%Kně%", 69},
    {"%Semil%", 70},
    {"%Sokolov%", 71},
    {"%Strakonic%", 72},
    {"%Svitav%", 73},
    {"%Šumperk%", 74},
    {"%Tábo%", 75},
    {"%Tachov%", 76},
    {"%Teplic%", 77},
    {"%Trutnov%", 78},
    {"%Třebíč%", 79},
    {"%Uher%Hrad%", 80},
    {"%Ústí%Lab%", 81},
    {"%Ústí%Orlic%", 82},
    {"%Vsetín%", 83},
    {"%Vsetín%Val%Mezi%", 84},
    {"%Vyškov%", 85},
    {"%Zlín%", 86},
    {"%Znojm%", 87},
    {"%Žďá%Sázav%", 88},
    {"%Brunt%Krnov", 89},
    {"%Kraj%České%Budějov%", 90},
    {"%Kraj%Brno%", 91},
    {"%Kraj%Ústí%n%Labe%", 92},
    {"%Kraj%Ostrava%", 93},
    {"%Kraj%Praha%", 94},
    {"%Kraj%Hradec%Král%", 95},
    {"%Kraj%Plzeň%", 96},
    {"%Městský%sou%Praha%", 97},
    {"%Vrchní%Praha%", 98},
    {"%Vrchní%Olomou%", 99},
    {"%Nejvy%Brno%", 100},
    {"%Nejvy%správn%Brno%", 101},
    {"%Kraj%České%Budějov%pob%Táb%", 102},
    {"%Kraj%Ústí%n%Labe%pob%Lib%", 103},
    {"%Kraj%Ostrava%pob%Olomou%", 104},
    {"%Kraj%Hrad%Král%Pardu%", 105},
    {"%Kraj%Brn%Zlín%", 106},
    {"%Kraj%Brn%Jihlav%", 107},
    {"%Kraj%Plz%Karlov%", 108},
}};

} // namespace

// The reference is to constant data that lives as long as the program, so a caller may keep it and
// the views in it.
const std::array<std::string_view, 108>& courtList() {
    return kCourtList;
}

const std::array<CourtTest, 109>& courtPatterns() {
    return kCourtPatterns;
}

// Text and patterns are both UTF-8: a literal run begins with a lead byte, which never equals a
// continuation byte, so every byte-level occurrence is a character-level one and comparing
// bytes gives the character-exact result.
bool wildcardMatch(std::string_view text, std::string_view pattern) {
    // Needed for a pattern of "%" alone, which would otherwise accept an empty text.
    if (text.empty()) {
        return false;
    }
    // Without a wildcard the whole text must be equal. Past this point there is at least one "%",
    // which the substr calls and the loop below rely on.
    const auto firstWild = pattern.find('%');
    if (firstWild == std::string_view::npos) {
        return text == pattern;
    }
    // The parts outside the first and last "%" are tied to the ends of the text. "%Brunt%Krnov"
    // has an empty head and the tail "Krnov", so a name with anything after "Krnov" fails.
    const auto lastWild = pattern.rfind('%');
    const std::string_view head = pattern.substr(0, firstWild);
    const std::string_view tail = pattern.substr(lastWild + 1);
    // The length test keeps head and tail from sharing characters: "aba" does not match "ab%ba",
    // since 3 is less than 2 + 2. It also guarantees that pos never starts beyond end.
    if (text.size() < head.size() + tail.size() || !text.starts_with(head) ||
        !text.ends_with(tail)) {
        return false;
    }
    // Between the anchored head and tail the runs are placed leftmost first: a leftmost
    // placement leaves the most room for the runs after it, so if any placement works, it does.
    std::size_t pos = head.size();
    // The search stops before the tail, so a middle run cannot use up characters that the tail has
    // already claimed.
    const std::size_t end = text.size() - tail.size();
    std::size_t runStart = firstWild + 1;
    while (runStart <= lastWild) {
        // A "%" is always found here, because runStart is not beyond lastWild.
        const std::size_t runEnd = pattern.find('%', runStart);
        const std::string_view run = pattern.substr(runStart, runEnd - runStart);
        // Two "%" in a row give an empty run, which asks for nothing and leaves pos where it is.
        if (!run.empty()) {
            const std::string_view window = text.substr(pos, end - pos);
            const auto found = window.find(run);
            if (found == std::string_view::npos) {
                return false;
            }
            // found counts from pos, not from the start of the text. For "%Pra%10%" on "Praha 10"
            // the run "Pra" moves pos to 3, then "10" is found at 3 in "ha 10" and pos becomes 3 +
            // 3 + 2 = 8.
            pos += found + run.size();
        }
        runStart = runEnd + 1;
    }
    return true;
}

std::uint16_t dajidsudu(std::string_view povereniVydal) {
    std::uint16_t result = 0;
    // There is no early exit: the table depends on the last match winning. "Nejvyšší správní soud
    // Brno" passes through 1 and 100 before it ends at 101.
    for (const CourtTest& test : kCourtPatterns) {
        if (wildcardMatch(povereniVydal, test.pattern)) {
            result = test.courtId;
        }
    }
    if (result == 0) {
        return 0;
    }
    // The patterns are town names first: a regional, high or supreme court that the patterns
    // of its own rank miss ("Krajský soud v Ostravě") falls to the district court of its town.
    // Telling the register that another court issued the order is worse than naming none, so
    // such a name is not recognised and the clerk rewrites it to a name of the list.
    const std::string name = data::foldCase(povereniVydal);
    // The rank words are folded, so both names must be folded before they are searched. The
    // patterns themselves respect letter case: "krajský soud Ostrava" misses %Kraj%Ostrava% and
    // matches %Ostrav% (44), and the folded comparison then turns it down because entry 44 is a
    // district court.
    const std::string listName = data::foldCase(kCourtList[result - 1]);
    // "Krajský soud Brno" ends at 91, whose list name holds "krajsk" too, so the id stands.
    // "Krajský soud v Brně" reaches only 1, a name without that word, and gives 0.
    for (const std::string_view word : kRankWords) {
        if (name.find(word) != std::string::npos && listName.find(word) == std::string::npos) {
            return 0;
        }
    }
    return result;
}

} // namespace vindora::courts
