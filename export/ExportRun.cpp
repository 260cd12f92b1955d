#include "export/ExportRun.h"

#include "data/CaseSelections.h"
#include "data/Database.h"
#include "data/ExportLog.h"
#include "data/RegionalSettings.h"
#include "data/Unit2.h"
#include "export/AtomicFile.h"
#include "export/CauseWriter.h"
#include "export/ExportLock.h"
#if VINDORA_SCHEMA_CHECK
#include "export/ExportCheck.h"
#endif

#include <ctime>

namespace vindora::cee {

namespace {

constexpr const char* kCaseSavepoint = "vindora_case";

std::string twoDigits(int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Leaves no mark of the run behind unless it was committed, whatever ends the run.
class RunTransaction {
public:
    // The write lock from the start: the selection and the marks see no other program's writes.
    explicit RunTransaction(data::Database& db) : m_db(db) {
        try {
            m_db.beginWriteTransaction();
        } catch (const DatabaseLockedError&) {
            throw; // its message names the database and what to do, and the marks are blamed
        } catch (const std::exception& e) {
            throw Error("databázu spisov " + db.path() + " teraz nemožno zamknúť na zápis (" +
                        e.what() + "); tento export nič nezmenil");
        }
    }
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

// How the treatment of one case ended.
enum class CaseOutcome {
    Exported,   // its cause element (none for a case without a debtor) is written, it is marked
    Failed,     // the cause writer raised: its lines and marks are taken back
    MarkFailed, // its mark could not be posted: taken back, and the run moves past it
    Skipped,    // a step after the mark raised: logged, the run goes on from the row now current
    Stop,       // the table cannot move past a failing case, so the run ends its loop
};

// One case of the run, from the cause writer to the repaint: each step's failure is caught
// here, logged and turned into the case's outcome; a failure of the engine's savepoints is
// not, and ends the run.
class CaseLoop {
public:
    CaseLoop(data::TDM& dm, ExportDocument& doc, ExportRunHost& host, InterimFile& interim,
             ExportState& state, RunCounters& counters, const CalendarDay& runDay)
        : m_dm(dm), m_doc(doc), m_host(host), m_interim(interim), m_state(state),
          m_counters(counters), m_runDay(runDay) {}

    // The cause elements written so far (a case without a debtor has none).
    int causes() const { return m_causes; }
    // Why the last mark refused for a lock could not be written; empty when none was.
    const std::string& lockMessage() const { return m_lockMessage; }

    CaseOutcome exportCase() {
        const int position = m_dm.Register.recNo();
        // At the end of the table the last case is still the one a failure names, but the
        // table reads no row any more.
        const std::string caseNumber = m_dm.Registerslo->asString();
        const ExportDocument::Mark mark = m_doc.mark();
        // Only a case whose completion is due has the writer post a mark (CEEUK) before the
        // run's own; that one is kept in a savepoint, so that a failure after it can take it
        // back. Any other case writes one row in one statement, which the engine applies whole
        // or not at all. A completion date that is no date fails its case alone, as the
        // writer's own reading of it would.
        bool completionDue = false;
        bool announced = false; // an announced case is in the selection for its completion alone
        try {
            announced = m_dm.RegisterCEENAR->asBoolean();
            completionDue =
                !m_dm.RegisterDtumukonenia->asString().empty() && !m_dm.RegisterCEEUK->asBoolean();
        } catch (const std::exception&) {
            logNotExported(caseNumber);
            return moveOn(CaseOutcome::Failed, position, caseNumber, announced);
        }
        if (completionDue) {
            m_dm.DATA.savepoint(kCaseSavepoint);
        }
        const CaseOutcome outcome = writeAndMark(caseNumber);
        if (outcome == CaseOutcome::Exported && m_doc.lineCount() > mark.lines) {
            ++m_causes;
        }
        if (outcome != CaseOutcome::Exported) {
            cancelPendingChange();
            m_doc.truncate(mark);
            if (completionDue) {
                m_dm.DATA.rollbackToSavepoint(kCaseSavepoint);
            }
        }
        if (completionDue) {
            m_dm.DATA.releaseSavepoint(kCaseSavepoint);
        }
        if (outcome == CaseOutcome::MarkFailed) {
            return movePastFailedMark();
        }
        return moveOn(outcome, position, caseNumber, announced);
    }

private:
    CaseOutcome writeAndMark(const std::string& caseNumber) {
        try {
            generujXML(m_dm, m_doc, m_host, m_fields, m_state, m_runDay);
        } catch (const std::exception& e) {
            return failCase(e, caseNumber, CaseOutcome::Failed);
        }
        try {
            m_dm.Register.edit();
            m_dm.RegisterCEENAR->setAsBoolean(true);
            m_dm.Register.post();
        } catch (const std::exception& e) {
            return failCase(e, caseNumber, CaseOutcome::MarkFailed);
        }
        return CaseOutcome::Exported;
    }

    // A case that could not be written or marked is logged; another program's lock on the
    // database is kept for the run's message.
    CaseOutcome failCase(const std::exception& e, const std::string& caseNumber,
                         CaseOutcome outcome) {
        if (const auto* locked = dynamic_cast<const DatabaseLockedError*>(&e)) {
            m_lockMessage = locked->what();
        }
        logNotExported(caseNumber);
        return outcome;
    }

    // The case is still current and still selected; it is never treated twice, so the run
    // moves past it, and stops when even that fails.
    CaseOutcome movePastFailedMark() {
        try {
            m_dm.Register.next();
            return CaseOutcome::MarkFailed;
        } catch (const std::exception&) {
            cancelPendingChange();
            return CaseOutcome::Stop;
        }
    }

    // Moves to the next case, saves the interim file, counts the case down and repaints. A
    // failure names the row current at that moment (the case itself when the move failed);
    // a row the failure left current is moved past.
    CaseOutcome moveOn(CaseOutcome outcome, int position, const std::string& caseNumber,
                       bool announced) {
        try {
            m_dm.Register.next();
            ukladajdokument(m_doc, m_host, m_interim);
            if (m_dm.Register.eof()) {
                // The interim file holds every case before the run goes on to the export file,
                // and a save that failed on the way is this case's at the latest.
                m_interim.finish();
            }
            m_doc.spill();
            countDown(announced);
            m_host.processEvents();
            return outcome;
        } catch (const std::exception&) {
            cancelPendingChange();
            logNotExported(m_dm.Register.eof() ? caseNumber : m_dm.Registerslo->asString());
            if (!m_dm.Register.eof() && m_dm.Register.recNo() == position) {
                try {
                    m_dm.Register.next();
                } catch (const std::exception&) {
                    return CaseOutcome::Stop;
                }
            }
            return CaseOutcome::Skipped;
        }
    }

    // Each counter counts its own kind of case; one that start-up did not count (a case that
    // became due since) takes it no lower than 0.
    void countDown(bool announced) {
        if (announced) {
            if (m_counters.completions > 0) {
                m_host.showCompletionCounter(--m_counters.completions);
            }
        } else if (m_counters.newCases > 0) {
            m_host.showNewCaseCounter(--m_counters.newCases);
        }
    }

    void cancelPendingChange() {
        if (m_dm.Register.editing()) {
            m_dm.Register.cancel();
        }
    }

    void logNotExported(const std::string& caseNumber) {
        m_host.appendLine("Údaje pre spis " + logValue(caseNumber) + " nemohli byť vyexportované");
    }

    data::TDM& m_dm;
    ExportDocument& m_doc;
    ExportRunHost& m_host;
    InterimFile& m_interim;
    ExportState& m_state;
    RunCounters& m_counters;
    const CalendarDay m_runDay;
    RunFields m_fields;
    int m_causes = 0;
    std::string m_lockMessage;
};

// The log's opening line and the envelope's six head lines; returns the day the run started.
CalendarDay beginRun(ExportDocument& doc, ExportRunHost& host, const Clock& clock) {
    const data::RegionalSettings& settings = data::RegionalSettings::current();
    const std::tm now = localTime(clock());
    host.appendLine("dátum a čas exportu:" +
                    settings.formatDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday) + " " +
                    settings.formatTime(now.tm_hour, now.tm_min, now.tm_sec));
    doc.append("<?xml version=\"1.0\" encoding=\"Windows-1250\"?>");
    doc.append("<CEEDATA version=\"2.03\">");
    doc.appendElement("generated", std::to_string(now.tm_year + 1900) + "-" +
                                       twoDigits(now.tm_mon + 1) + "-" + twoDigits(now.tm_mday));
    doc.append("<software_version>Dobrant 7.00</software_version>");
    doc.append("<executor>");
    doc.appendElement("code", host.bailiffNumber());
    return CalendarDay{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

} // namespace

void ukladajdokument(const ExportDocument& doc, ExportRunHost& host, InterimFile& interim) {
    if (!host.continuousSaving()) {
        return;
    }
    interim.save(doc);
}

ExportSummary runExport(data::TDM& dm, ExportRunHost& host, const ExportPaths& paths,
                        ExportState& state, RunCounters& counters) {
    ExportDocument doc;
    // A run that is rolled back marked nothing: every case it counted down is due again.
    const RunCounters dueAtStart = counters;
    const CalendarDay runDay = beginRun(doc, host, state.clock);
    host.appendLine("Exportujem živé spisy");
    try {
        // One run at a time: a second one beside it would send every case again.
        const ExportLock lock(paths.exportFile.parent_path());
        RunTransaction transaction(dm.DATA);
        // Only runs hold the lock: the temporary files of killed ones are litter now.
        AtomicFile::removeStaleTemporaries(paths.exportFile);
        AtomicFile::removeStaleTemporaries(paths.interimFile);
        // The export file fills its temporary file as the run goes, so that the document does
        // not hold the whole export in memory; if that file cannot be made now, the document
        // stays in memory and the save at the end reports the reason.
        AtomicFile file(paths.exportFile);
        std::FILE* const spill = file.openTemporary();
        doc.spillTo(spill);
#if VINDORA_SCHEMA_CHECK
        // The program writes every line of the document; one that leaves the register's format
        // is the program's fault, and no case may be marked as sent in it. The check reads the
        // causes back from the file as they are spilled, beside the run.
        SchemaCheck schemaCheck(doc.bytes());
        doc.onSpilled(
            [&](std::size_t bytes, std::size_t lines) { schemaCheck.inFile(spill, bytes, lines); });
#endif
        dm.Register.setFilter(data::kExportSelection);
        dm.Register.first();
        InterimFile interim(paths.interimFile);
        CaseLoop cases(dm, doc, host, interim, state, counters, runDay);
        ExportSummary summary;
        while (!dm.Register.eof()) {
            const CaseOutcome outcome = cases.exportCase();
            ++summary.cases;
            if (outcome != CaseOutcome::Exported) {
                ++summary.failed;
            }
            if (outcome == CaseOutcome::Stop) {
                break;
            }
        }
        doc.append("</executor>");
        doc.append("</CEEDATA>");
        host.processEvents();

#if VINDORA_SCHEMA_CHECK
        // The last bytes are read while the file is written and synced; the document stays as
        // it is until the check has finished.
        schemaCheck.rest(doc.spilledBytes(), doc.heldPieces());
#endif
        file.write(doc);
#if VINDORA_SCHEMA_CHECK
        if (const auto error = schemaCheck.finish()) {
            throw Error("exportný dokument nezodpovedá formátu CEEDATA 2.03 (" + *error + ")");
        }
#endif
        // The marks are in the file the connection opened: one deleted or replaced meanwhile
        // would lose them, and the next run would send every case again.
        dm.DATA.checkFileUnchanged();
        if (summary.cases > 0 && summary.failed == summary.cases) {
            if (!cases.lockMessage().empty()) {
                throw DatabaseLockedError(DatabaseLockedError::Message{cases.lockMessage()});
            }
            throw Error("žiadny z " + std::to_string(summary.cases) +
                        " spisov na export sa nepodarilo vyexportovať");
        }
        file.commit(paths.archiveFolder);
        try {
            transaction.commit();
        } catch (...) {
            file.revert();
            throw;
        }
        summary.causes = cases.causes();
        host.appendLine("Exportovaných spisov: " + std::to_string(summary.causes) + ", súbor " +
                        paths.exportFileName);
        return summary;
    } catch (const std::exception& e) {
        counters = dueAtStart;
        host.showNewCaseCounter(counters.newCases);
        host.showCompletionCounter(counters.completions);
        // A lock held by another program keeps the marks out of the case database: the file
        // itself was not at fault, and the earlier one stays in place.
        if (dynamic_cast<const DatabaseLockedError*>(&e)) {
            host.appendLine("Označenie spisov ako odoslaných sa nepodarilo zapísať do databázy "
                            "spisov: " +
                            logValue(e.what()) + " Žiadny spis nebol označený ako odoslaný.");
        } else {
            host.appendLine(std::string("Exportný súbor sa nepodarilo uložiť: ") +
                            logValue(e.what()) + ". Žiadny spis nebol označený ako odoslaný.");
        }
        throw ExportSaveError(e.what());
    }
}

} // namespace vindora::cee
