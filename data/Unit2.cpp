/*
 * Sets up one object holding a database, the datasets over it and their field pointers, and keeps
 * the detail datasets narrowed to the current case. The constructor gives each dataset its columns
 * or SQL text and hooks up two scroll handlers. Moving in Register rebuilds the filters of
 * Povinny, Uroky, Prisl and NepPln from the case number; moving in Povinny rebuilds that of
 * AdresaPov from the debtor's name. Register has to be opened before the details, because both
 * their filters and the announced reading order come from its rows.
 */
#include "data/Unit2.h"

#include "data/CaseFold.h"
#include "data/Catalog.h"
#include "data/RowSource.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vindora::data {

// The constructor does not set this pointer; the destructor only clears it.
TDM* DM = nullptr;

namespace {

// Design-time filters, character for character as the form designer holds them.
const char* const kPovinnyFilter = "HlavaII=true and  not ([Názov subjektu] like \"zast*\") and "
                                   "not ([Názov subjektu] like \"*za*úč*manž*\")";
// Used only until the first case filter: RegisterAfterScroll spells the same condition out itself,
// so a change here has to be made there too.
const char* const kUrokyFilter = "HlavaII =true";
// Serves twice: as the filter set at creation and as the fixed front part of each case filter in
// RegisterAfterScroll.
const char* const kPrislFilter = "(HlavaII = true) and not ([Názov príslušenstva] like \"#*\")";

// A field's value as a Jet string literal: in quotes, each quote inside doubled.
const std::string& quoted(const Field& field, char quote, std::string& out) {
    // Has to live as long as the view, which may point into it.
    std::string spare;
    const std::string_view text = field.textView(spare);
    // Overwrites what the buffer held. With a single quote, a'b becomes 'a''b', and an empty text
    // becomes just the two quotes.
    out.assign(1, quote);
    for (char c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    out += quote;
    return out;
}

// The tail must not be the same string as out, which is overwritten first; hence the separate key
// and filter buffers in the class.
const std::string& joined(std::string& out, std::string_view head, const std::string& tail) {
    out.assign(head);
    out += tail;
    return out;
}

} // namespace

// DATA is declared before the datasets, so it is constructed before they receive it and destroyed
// after them. The handlers capture this and the data sources hold addresses of members, so the
// object must stay where it was built.
TDM::TDM()
    : Register(DATA, "Register", "Register"), Povinny(DATA, "Povinny", "Povinní"),
      NepPln(DATA, "NepPln", "Nepeňažné plnenie"), Uroky(DATA, "Uroky", "Predbežné trovy"),
      Prisl(DATA, "Prisl", "Príslušenstvo"), AdresaPov(DATA, "AdresaPov", "Adresy"),
      Zrusinfooodoslani(DATA, "Zrusinfooodoslani"), ZozExist(DATA, "ZozExist"),
      OpravAdresy(DATA, "OpravAdresy"), ZleSubjekty(DATA, "ZleSubjekty") {
    DATA.setEngineVersion("3.6");
    DATA.setSystemDatabase("system.mdb");
    DATA.setUserName("admin");

    Registerslo = &Register.declareField("Číslo", FieldType::Text, 7);
    RegisterPovereniezoda = &Register.declareField("Poverenie zo dňa", FieldType::Date);
    RegisterPoverenievydal = &Register.declareField("Poverenie vydal", FieldType::Text, 50);
    RegisterEvidenciaatatistika =
        &Register.declareField("Evidencia a štatistika", FieldType::Text, 50);
    RegisterMENA = &Register.declareField("MENA", FieldType::Text, 4);
    RegisterPravMocUsneseni = &Register.declareField("PravMocUsneseni", FieldType::Date);
    RegisterEr = &Register.declareField("Er", FieldType::Text, 30);
    RegisterPredmetkonania = &Register.declareField("Predmet konania", FieldType::Currency);
    RegisterCEENAR = &Register.declareField("CEENAR", FieldType::Boolean);
    RegisterCEEUK = &Register.declareField("CEEUK", FieldType::Boolean);
    RegisterDtumukonenia = &Register.declareField("Dátum ukončenia", FieldType::Date);
    RegisterHeadline = &Register.declareField("Headline", FieldType::Text, 255);
    RegisterZodpovedny = &Register.declareField("Zodpovedny", FieldType::Text, 50);
    // This order also decides the sequence of case numbers that followCaseWalk passes on.
    Register.setSort("Poradie");
    Register.setAfterScroll([this](Dataset& d) { RegisterAfterScroll(d); });

    PovinnyExslo = &Povinny.declareField("Ex číslo", FieldType::Text, 7);
    PovinnyNzovsubjektu = &Povinny.declareField("Názov subjektu", FieldType::Text, 50);
    PovinnyHlavaII = &Povinny.declareField("HlavaII", FieldType::Boolean);
    PovinnyPoradie = &Povinny.declareField("Poradie", FieldType::Integer);
    // Names no case yet; RegisterAfterScroll replaces it with the same text plus a case number.
    Povinny.setFilter(kPovinnyFilter);
    Povinny.setSort("Poradie");
    Povinny.setAfterScroll([this](Dataset& d) { PovinnyAfterScroll(d); });

    NepPlnEx = &NepPln.declareField("Ex", FieldType::Text, 7);
    NepPlnPopis = &NepPln.declareField("Popis", FieldType::Memo);
    NepPlnDruh = &NepPln.declareField("Druh", FieldType::Text, 50);

    UrokyEx = &Uroky.declareField("Ex", FieldType::Text, 7);
    Urokyroensuma = &Uroky.declareField("Úročená suma", FieldType::Currency);
    UrokyText = &Uroky.declareField("Text", FieldType::Text, 50);
    UrokyOd = &Uroky.declareField("Od", FieldType::Date);
    UrokyDo = &Uroky.declareField("Do", FieldType::Date);
    Urokyrokovmiera = &Uroky.declareField("Úroková miera", FieldType::Float);
    UrokyHlavaI = &Uroky.declareField("HlavaI", FieldType::Boolean);
    UrokyHlavaII = &Uroky.declareField("HlavaII", FieldType::Boolean);
    UrokyHlavaIII = &Uroky.declareField("HlavaIII", FieldType::Boolean);
    UrokyTyp = &Uroky.declareField("Typ", FieldType::SmallInt);
    UrokyMena = &Uroky.declareField("Mena", FieldType::Text, 3);
    UrokyPromile = &Uroky.declareField("Promile", FieldType::Boolean);
    Urokystardurocenia = &Uroky.declareField("stardurocenia", FieldType::Integer);
    Uroky.setFilter(kUrokyFilter);
    Uroky.setSort("Od");

    PrislEx = &Prisl.declareField("Ex", FieldType::Text, 7);
    PrislHodnota = &Prisl.declareField("Hodnota", FieldType::Currency);
    PrislHlavaI = &Prisl.declareField("HlavaI", FieldType::Boolean);
    PrislHlavaII = &Prisl.declareField("HlavaII", FieldType::Boolean);
    PrislHlavaIII = &Prisl.declareField("HlavaIII", FieldType::Boolean);
    PrislMena = &Prisl.declareField("Mena", FieldType::Text, 3);
    PrislNzovPrsluenstva = &Prisl.declareField("Názov Príslušenstva", FieldType::Text, 100);
    Prisl.setFilter(kPrislFilter);

    // No filter is set for the addresses here; they get their first one from PovinnyAfterScroll.
    AdresaPovIO = &AdresaPov.declareField("IČO", FieldType::Text, 50);
    AdresaPovRodnslo = &AdresaPov.declareField("Rodné číslo", FieldType::Text, 11);
    AdresaPovNzovsubjektu = &AdresaPov.declareField("Názov subjektu", FieldType::Text, 50);
    AdresaPovUlica = &AdresaPov.declareField("Ulica", FieldType::Text, 50);
    AdresaPovPS = &AdresaPov.declareField("PSČ", FieldType::Text, 5);
    AdresaPovMesto = &AdresaPov.declareField("Mesto", FieldType::Text, 50);

    // Without a WHERE clause this empties both columns in each row of the table, archived cases
    // included.
    Zrusinfooodoslani.setSql("update register set ceenar=null, ceeuk=null");

    // Grouping without an aggregate lists each distinct value once, taken from cases that are not
    // archived.
    ZozExist.setSql("SELECT Register.[Poverenie vydal]\r\n"
                    "FROM Register\r\n"
                    "where register.archivované=false\r\n"
                    "GROUP BY Register.[Poverenie vydal];");
    ZozExistPoverenievydal = &ZozExist.declareField("Poverenie vydal", FieldType::Text, 50);

    // The two bracketed names that are not columns are parameters, declared below exactly as the
    // text spells them. Both need a value before the query runs, and archived cases are changed as
    // well.
    OpravAdresy.setSql(
        "update register set [Poverenie vydal] = [NovySud] where [Poverenie vydal] = [Stary Sud]");
    OpravAdresy.declareParameter("[NovySud]");
    OpravAdresy.declareParameter("[Stary Sud]");

    // A row qualifies in either of two ways: the name contains "zast" but does not begin with it,
    // or the number is present with neither a slash nor a dot. So 1234567890 is listed and
    // 123456/7890 is not, unless its name qualifies. Both ways require HlavaII and a case that is
    // not archived. The join is by name, so one address appears once for each matching debtor row.
    ZleSubjekty.setSql(
        "SELECT Adresy.[Názov subjektu], Adresy.[Rodné číslo], Povinní.[Ex číslo]\r\n"
        "FROM Register INNER JOIN (Adresy INNER JOIN Povinní ON Adresy.[Názov subjektu] = "
        "Povinní.[Názov "
        "subjektu]) ON Register.Číslo = Povinní.[Ex číslo]\r\n"
        "WHERE (((Adresy.[Názov subjektu]) Like \"*zast*\" And (Adresy.[Názov subjektu]) Not Like "
        "\"zast*\") AND "
        "((Povinní.HlavaII)=True) AND ((Register.Archivované)=False)) OR (((Adresy.[Rodné číslo]) "
        "Not Like \"*/*\" "
        "And (Adresy.[Rodné číslo]) Not Like \"*.*\" And Not (Adresy.[Rodné číslo]) Is Null) AND "
        "((Povinní.HlavaII)=True) AND ((Register.Archivované)=False));");
    ZleSubjektyNzovsubjektu = &ZleSubjekty.declareField("Názov subjektu", FieldType::Text, 50);
    ZleSubjektyRodnslo = &ZleSubjekty.declareField("Rodné číslo", FieldType::Text, 11);
    ZleSubjektyExslo = &ZleSubjekty.declareField("Ex číslo", FieldType::Text, 10);

    // Plain pointers that own nothing; the datasets are members declared earlier and so outlive
    // the sources.
    RegisterDS.dataSet = &Register;
    PovinnyDS.dataSet = &Povinny;
    ZozExistDS.dataSet = &ZozExist;
}

TDM::~TDM() {
    // Destroying an instance other than the global one leaves the pointer alone.
    if (DM == this)
        DM = nullptr;
}

void TDM::RegisterAfterScroll(Dataset&) {
    // Static, so the fixed part is joined once, on the first call, and later calls append only the
    // case number.
    static const std::string povinny = std::string(kPovinnyFilter) + " and [Ex číslo] = ";
    static const std::string prisl = std::string(kPrislFilter) + " and [Ex] = ";
    // Refers to m_caseKey through all four filters below, so nothing they set off may write to
    // that buffer. For case 12/05 the Uroky filter reads HlavaII = true and [Ex] = '12/05'.
    const std::string& cislo = quoted(*Registerslo, '\'', m_caseKey);
    Povinny.setFilter(joined(m_caseFilter, povinny, cislo));
    Uroky.setFilter(joined(m_caseFilter, "HlavaII = true and [Ex] = ", cislo));
    Prisl.setFilter(joined(m_caseFilter, prisl, cislo));
    // Has no HlavaII condition, unlike the other three: all rows of the case pass.
    NepPln.setFilter(joined(m_caseFilter, "[Ex] = ", cislo));
}

void TDM::openCaseTables() {
    // The case table first: its order is the walk that the detail tables are then read for.
    Register.open();
    // Needs the open case table, whose rows it goes through for their numbers.
    followCaseWalk();
    // Povinny stands before AdresaPov because the address filter is built from the current debtor.
    for (Dataset* ds :
         std::initializer_list<Dataset*>{&Povinny, &AdresaPov, &Uroky, &Prisl, &NepPln})
        ds->open();
}

void TDM::followCaseWalk() {
    const Catalog::Thresholds& t = DATA.catalog().thresholds();
    // The starting threshold depends on whether the cases are in the table's own order; the window
    // is the same either way. Call this again after the order of the cases changes, since the keys
    // are a snapshot.
    followCaseWalk(t.walkWindow, Register.inTableOrder() ? t.walkFrom : t.walkApartFrom);
}

void TDM::followCaseWalk(std::size_t window, std::size_t from) {
    std::vector<std::uint64_t> keys;
    // One hash per text visited, in Register's current order and with repeats kept. The hash is of
    // the folded text, so numbers differing only in case give the same key.
    Register.forEachText(*Registerslo,
                         [&](std::string_view cislo) { keys.push_back(foldedHash(cislo)); });
    // A debtor's addresses are asked for by the debtor's name, in the order of the debtors' cases.
    DATA.rows().followWalk(
        {{Povinny.tableName(), PovinnyExslo->fieldName()},
         {Uroky.tableName(), UrokyEx->fieldName()},
         {Prisl.tableName(), PrislEx->fieldName()},
         {NepPln.tableName(), NepPlnEx->fieldName()},
         {AdresaPov.tableName(), AdresaPovNzovsubjektu->fieldName(), Povinny.tableName(),
          PovinnyExslo->fieldName(), PovinnyNzovsubjektu->fieldName()}},
        keys, window, from);
}

// Addresses are matched by name alone, so debtors with the same name show the same addresses.
void TDM::PovinnyAfterScroll(Dataset&) {
    // The literal is in double quotes, so an apostrophe in a name stays single while a double
    // quote is doubled: A "B" becomes "A ""B""".
    AdresaPov.setFilter(joined(
        m_debtorFilter, "[Názov subjektu] = ", quoted(*PovinnyNzovsubjektu, '"', m_debtorKey)));
}

} // namespace vindora::data
