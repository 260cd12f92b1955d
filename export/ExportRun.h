#pragma once

#include "data/Error.h"
#include "export/DebtorIdentity.h"
#include "export/ExportDocument.h"
#include "export/ExportRunHost.h"
#include "export/ExportState.h"
#include "export/InterimFile.h"

#include <filesystem>
#include <string>

namespace vindora::data {
class TDM;
}

namespace vindora::cee {

// Where an export run writes, as native paths (the caller maps "c:\ceedata\out\Export.xml",
// "c:\ceedata\ExportNE.xml" and "c:\ceedata\out\archiv").
struct ExportPaths {
    std::filesystem::path exportFile;
    std::filesystem::path interimFile;
    std::filesystem::path archiveFolder;
    // The export file as the log names it to the user: the name the office knows.
    std::string exportFileName = "c:\\ceedata\\out\\Export.xml";
};

// The counters on screen, as start-up set them: new cases due (Label9) and completions due
// (Label19). The run counts each down by its own cases, never below 0.
struct RunCounters {
    int newCases = 0;
    int completions = 0;
};

// The export file could not be saved; no mark of the run reached the case database. what() is
// the message for the error box; the log already has its line.
class ExportSaveError : public Error {
public:
    using Error::Error;
};

// ukladajdokument: with CheckBox1 ticked, hands the document so far to the interim file, which
// saves it beside the run.
void ukladajdokument(const ExportDocument& doc, ExportRunHost& host, InterimFile& interim);

// What a saved run did: the cases it treated, how many of them failed (each has its
// "nemohli byť vyexportované" line in the log), and the cause elements in the file.
struct ExportSummary {
    int cases = 0;
    int failed = 0;
    int causes = 0;
};

// cxButton1Click: one export run over the cases that the selection admits, in the order of
// dm.Register. Every mark of the run is in one transaction that commits only once the export
// file is saved whole; a failed save rolls them all back, logs it and throws ExportSaveError.
// The save fails too when the case database was deleted or replaced during the run, and when
// cases were due and every one of them failed. The date and time come from state.clock, read
// once; subject ids continue from state.subjects. Each counter goes down by one per case of its
// kind; when the run is rolled back both are set back to their values at the start and shown
// again. A saved run's last log line says how many cases the file holds and where it is.
ExportSummary runExport(data::TDM& dm, ExportRunHost& host, const ExportPaths& paths,
                        ExportState& state, RunCounters& counters);

} // namespace vindora::cee
