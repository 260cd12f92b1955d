#include "app/Startup.h"

#include "app/Paths.h"
#include "app/ProgramState.h"
#include "app/Registry.h"
#include "data/CaseFold.h"
#include "data/CaseSelections.h"
#include "data/Unit2.h"

#include <memory>
#include <system_error>

namespace vindora::app {

namespace {

constexpr const char* kProductKey = "\\SOFTWARE\\Tavrex98";

std::string textOr(Registry& reg, const std::string& name, const std::string& fallback) {
    return reg.valueExists(name) ? reg.readString(name) : fallback;
}

} // namespace

DatabaseOpenError::DatabaseOpenError(std::string reason)
    : Error("Nemôžem otvoriť databázu!!! Buď DAO nie je nainštalované alebo je databázový "
            "súbor poškodený!!!"),
      m_reason(std::move(reason)) {}

void runStartup(ProgramState& state, StartupHost& host) {
    data::TDM& dm = state.dm;
    // The registry object lives, with its open key, as long as the program's state.
    state.registry = std::make_unique<Registry>();
    Registry& reg = *state.registry;
    reg.setRootKey(RootKey::CurrentUser);
    if (!reg.keyExists(kProductKey))
        reg.setRootKey(RootKey::LocalMachine);
    reg.openKey(kProductKey, true);

    const std::string built = reg.readString("DATA") + "\\data.mdb";
    dm.DATA.setPath(toUtf8(databaseFile(built)));
    if (reg.valueExists("CisloExekutora"))
        host.setBailiffNumber(reg.readString("CisloExekutora"));
    dm.DATA.setEngineVersion("3.6");
    dm.DATA.setSystemDatabase("system.mdb");
    dm.DATA.setUserName(textOr(reg, "JetUser", "admin"));
    dm.DATA.setPassword(textOr(reg, "JetPassword", ""));

    try {
        dm.DATA.open();
    } catch (const Error& e) {
        throw DatabaseOpenError(e.what());
    }

    // A resolution-final date stored as zero becomes null, so such a case is not yet final.
    constexpr const char* kZeroDates =
        "update register set pravmocusneseni = null where pravmocusneseni =0";
    try {
        dm.DATA.execute(kZeroDates);
    } catch (const DatabaseError& e) {
        // An engine's own message (a trigger's, a lock's) need not say where it failed.
        const std::string message = e.what();
        if (data::foldCase(message).find("register") != std::string::npos)
            throw;
        throw DatabaseError(message + " (in: " + kZeroDates + ")");
    }

    // The columns of the send marks, added where missing; an error while adding one stops
    // start-up.
    dm.DATA.addMarkColumns();

    // The case tables in the order their master-detail links need, then the court names.
    dm.openCaseTables();
    dm.ZozExist.open();

    // The two counters; the new-case selection is set last and stays in place.
    dm.Register.setFilter(data::kFinishedCasesFilter);
    state.counters.completions = dm.Register.recordCount();
    dm.Register.setFilter(data::kNewCasesFilter);
    state.counters.newCases = dm.Register.recordCount();
    host.showCounters(state.counters.newCases, state.counters.completions);

    // The working folders: an existing "c:\ceedata" is left as it is, even without "out" or
    // "in".
    std::error_code ec;
    if (!std::filesystem::is_directory(ceedataFolder(), ec)) {
        std::filesystem::create_directory(ceedataFolder(), ec);
        std::filesystem::create_directory(outFolder(), ec);
        std::filesystem::create_directory(inFolder(), ec);
        host.appendLine("vytváram adresár c:\\ceedata");
    }
}

void saveBailiffNumber(ProgramState& state, const std::string& text) {
    Registry* reg = state.registry.get();
    if (!reg)
        throw RegistryError("Hodnotu registra \"CisloExekutora\" sa nepodarilo zapísať: spustenie "
                            "programu register neotvorilo");
    reg->writeString("CisloExekutora", text);
}

} // namespace vindora::app
