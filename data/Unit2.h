#pragma once

#include "data/Database.h"
#include "data/Dataset.h"

namespace vindora::data {

// A data source: what a data-aware control is bound to.
struct DataSource {
    Dataset* dataSet = nullptr;
};

// The data module: the database component, the table datasets with their declared columns,
// filters, sorts and after-scroll handlers, the queries and the data sources. All closed and
// not connected at creation.
class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    Database DATA;

    TableDataset Register;
    TableDataset Povinny;
    TableDataset NepPln;
    TableDataset Uroky;
    TableDataset Prisl;
    TableDataset AdresaPov;

    QueryDataset Zrusinfooodoslani;
    QueryDataset ZozExist;
    QueryDataset OpravAdresy;
    QueryDataset ZleSubjekty;

    DataSource RegisterDS;
    DataSource PovinnyDS;
    DataSource ZozExistDS;

    // Register
    Field* Registerslo;
    Field* RegisterPovereniezoda;
    Field* RegisterPoverenievydal;
    Field* RegisterEvidenciaatatistika;
    Field* RegisterMENA;
    Field* RegisterPravMocUsneseni;
    Field* RegisterEr;
    Field* RegisterPredmetkonania;
    Field* RegisterCEENAR;
    Field* RegisterCEEUK;
    Field* RegisterDtumukonenia;
    Field* RegisterHeadline;
    Field* RegisterZodpovedny;
    // Povinny
    Field* PovinnyExslo;
    Field* PovinnyNzovsubjektu;
    Field* PovinnyHlavaII;
    Field* PovinnyPoradie;
    // NepPln
    Field* NepPlnEx;
    Field* NepPlnPopis;
    Field* NepPlnDruh;
    // Uroky
    Field* UrokyEx;
    Field* Urokyroensuma;
    Field* UrokyText;
    Field* UrokyOd;
    Field* UrokyDo;
    Field* Urokyrokovmiera;
    Field* UrokyHlavaI;
    Field* UrokyHlavaII;
    Field* UrokyHlavaIII;
    Field* UrokyTyp;
    Field* UrokyMena;
    Field* UrokyPromile;
    Field* Urokystardurocenia;
    // Prisl
    Field* PrislEx;
    Field* PrislHodnota;
    Field* PrislHlavaI;
    Field* PrislHlavaII;
    Field* PrislHlavaIII;
    Field* PrislMena;
    Field* PrislNzovPrsluenstva;
    // AdresaPov
    Field* AdresaPovIO;
    Field* AdresaPovRodnslo;
    Field* AdresaPovNzovsubjektu;
    Field* AdresaPovUlica;
    Field* AdresaPovPS;
    Field* AdresaPovMesto;
    // queries
    Field* ZozExistPoverenievydal;
    Field* ZleSubjektyNzovsubjektu;
    Field* ZleSubjektyRodnslo;
    Field* ZleSubjektyExslo;

    // Opens the six table datasets in start-up's order: Register first, so that the detail
    // tables already carry their per-case filters when they open.
    void openCaseTables();
    // The detail tables that the case number keys are read for the case table's current order of
    // cases (Catalog::followWalk); openCaseTables does it for the order the case table opens in.
    void followCaseWalk();
    void followCaseWalk(std::size_t window, std::size_t from); // see Catalog::followWalk

    void RegisterAfterScroll(Dataset& dataSet);
    void PovinnyAfterScroll(Dataset& dataSet);

private:
    // The detail filters as last built: a re-read per case and per debtor builds them anew in
    // the same buffers. The debtors' handler runs inside the case's (a debtor re-read moves to
    // the first debtor), so each has buffers of its own.
    std::string m_caseKey;
    std::string m_caseFilter;
    std::string m_debtorKey;
    std::string m_debtorFilter;
};

// The one instance, created at program start right after the main window.
extern TDM* DM;

} // namespace vindora::data
