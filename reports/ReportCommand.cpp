/*
 * Runs one report from selection to written file in a single call; the format matters only in the
 * last step.
 */
#include "reports/ReportCommand.h"

#include "reports/Launchers.h"
#include "reports/ReportExport.h"
#include "reports/ReportFonts.h"

namespace vindora::reports {

void writeReport(data::TDM& dm, ReportKind kind, bool sortByClerk, ReportFormat format,
                 const std::string& file) {
    ensureReportFonts();
    // Must precede buildReport, which is not given sortByClerk and can learn of it only through
    // dm.
    selectForReport(dm, kind, sortByClerk);
    const PreparedReport report = buildReport(dm, kind);
    switch (format) {
    case ReportFormat::Pdf:
        exportPdf(report, file);
        break;
    case ReportFormat::Xlsx:
        exportXlsx(report, file, XlsxSheets::PerPage);
        break;
    case ReportFormat::Rtf:
        exportRtf(report, file);
        break;
    }
}

} // namespace vindora::reports
