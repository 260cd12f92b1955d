#include "export/ExportRun.h"

#include "data/Database.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "export/AtomicFile.h"
#include "export/CauseWriter.h"

#include <ctime>

namespace vindora::cee {

namespace {

constexpr const char* kSelection =
    "(((Register.CEENAR)=False) AND ((Register.Archivované)=False) AND (Not "
    "(Register.PravMocUsneseni) Is Null)) or ((Register.CEENAR)=true and (not "
    "register.[Dátum ukončenia] is null) and (register.ceeuk=false) )";

constexpr const char* kCaseSavepoint = "vindora_case";

std::string notExported(const std::string& number) {
    return "Údaje pre spis " + number + " nemohli byť vyexportované";
}

std::string twoDigits(int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Leaves no mark of the run behind unless it was committed, whatever ends the run.
class RunTransaction {
public:
    explicit RunTransaction(data::Database& db) : m_db(db) { m_db.beginTransaction(); }
    ~RunTransaction() { rollback(); }
    RunTransaction(const RunTransaction&) = delete;
    RunTransaction& operator=(const RunTransaction&) = delete;
    void commit() {
        m_db.commit();
        m_open = false;
    }
    void rollback() noexcept {
        if (!m_open) {
            return;
        }
        m_open = false;
        try {
            m_db.rollback();
        } catch (...) {
            // The engine drops an unfinished transaction with the connection; nothing is kept.
        }
    }

private:
    data::Database& m_db;
    bool m_open = true;
};

} // namespace

void ukladajdokument(const ExportDocument& doc, ExportRunHost& host, InterimFile& interim) {
    if (!host.continuousSaving()) {
        return;
    }
    interim.save(doc);
}

void runExport(data::TDM& dm, ExportRunHost& host, const ExportPaths& paths, int& newCaseCounter) {
    const data::RegionalSettings& settings = data::RegionalSettings::current();
    const std::tm now = localTime(std::time(nullptr));
    host.appendLine("dátum a čas exportu:" +
                    settings.formatDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday) + " " +
                    settings.formatTime(now.tm_hour, now.tm_min, now.tm_sec));

    ExportDocument doc;
    doc.append("<?xml version=\"1.0\" encoding=\"Windows-1250\"?>");
    doc.append("<CEEDATA version=\"2.03\">");
    doc.appendElement("generated", std::to_string(now.tm_year + 1900) + "-" +
                                       twoDigits(now.tm_mon + 1) + "-" + twoDigits(now.tm_mday));
    doc.append("<software_version>Dobrant 7.00</software_version>");
    doc.append("<executor>");
    doc.appendElement("code", host.bailiffNumber());
    host.appendLine("Exportujem živé spisy");

    try {
        RunTransaction transaction(dm.DATA);
        // The export file fills its temporary file as the run goes, so that the document does
        // not hold the whole export in memory; if that file cannot be made now, the document
        // stays in memory and the save at the end reports the reason.
        AtomicFile file(paths.exportFile);
        doc.spillTo(file.openTemporary());
        dm.Register.setFilter(kSelection);
        dm.Register.first();
        InterimFile interim(paths.interimFile);
        RunFields fields;
        bool stopped = false;
        while (!stopped && !dm.Register.eof()) {
            const int position = dm.Register.recNo();
            // At the end of the table the last case is still the one a failure names, but the
            // table reads no row any more.
            const std::string caseNumber = dm.Registerslo->asString();
            const ExportDocument::Mark mark = doc.mark();
            // Only a case whose completion is due has the writer post a mark (CEEUK) before
            // the run's own; that one is kept in a savepoint, so that a failure after it can
            // take it back. Any other case writes one row in one statement, which the engine
            // applies whole or not at all.
            const bool completionDue =
                !dm.RegisterDtumukonenia->asString().empty() && !dm.RegisterCEEUK->asBoolean();
            if (completionDue) {
                dm.DATA.savepoint(kCaseSavepoint);
            }
            bool exported = true;
            bool markFailed = false;
            try {
                generujXML(dm, doc, host, fields);
            } catch (const std::exception&) {
                exported = false;
                host.appendLine(notExported(dm.Registerslo->asString()));
            }
            if (exported) {
                try {
                    dm.Register.edit();
                    dm.RegisterCEENAR->setAsBoolean(true);
                    dm.Register.post();
                } catch (const std::exception&) {
                    exported = false;
                    markFailed = true;
                    host.appendLine(notExported(dm.Registerslo->asString()));
                }
            }
            if (!exported) {
                if (dm.Register.editing()) {
                    dm.Register.cancel();
                }
                doc.truncate(mark);
                if (completionDue) {
                    dm.DATA.rollbackToSavepoint(kCaseSavepoint);
                }
            }
            if (completionDue) {
                dm.DATA.releaseSavepoint(kCaseSavepoint);
            }
            if (markFailed) {
                // The case is still current and still selected; it is never treated twice, so
                // the run moves past it (and stops when even that fails).
                try {
                    dm.Register.next();
                } catch (const std::exception&) {
                    if (dm.Register.editing()) {
                        dm.Register.cancel();
                    }
                    stopped = true;
                }
                continue;
            }
            try {
                dm.Register.next();
                ukladajdokument(doc, host, interim);
                doc.spill();
                --newCaseCounter;
                host.showNewCaseCounter(newCaseCounter);
                host.processEvents();
            } catch (const std::exception&) {
                if (dm.Register.editing()) {
                    dm.Register.cancel();
                }
                host.appendLine(
                    notExported(dm.Register.eof() ? caseNumber : dm.Registerslo->asString()));
                if (!dm.Register.eof() && dm.Register.recNo() == position) {
                    try {
                        dm.Register.next();
                    } catch (const std::exception&) {
                        stopped = true;
                    }
                }
            }
        }
        doc.append("</executor>");
        doc.append("</CEEDATA>");
        host.processEvents();

        file.write(doc);
        file.commit(paths.archiveFolder);
        try {
            transaction.commit();
        } catch (...) {
            file.revert();
            throw;
        }
    } catch (const std::exception& e) {
        host.appendLine(std::string("Exportný súbor sa nepodarilo uložiť: ") + e.what() +
                        ". Žiadny spis nebol označený ako odoslaný.");
        throw ExportSaveError(e.what());
    }
}

} // namespace vindora::cee
