#pragma once

#include "data/Error.h"
#include "reports/PreparedReport.h"

#include <functional>
#include <string>

namespace vindora::reports {

// Long work on a report (writing thousands of pages) tells how far it is: pages done out of
// the total, to the handler a scope installed (the preview shows it and repaints).
class ProgressScope {
public:
    using Handler = std::function<void(int done, int total)>;
    explicit ProgressScope(Handler handler);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    Handler m_previous;
};
void reportProgress(int done, int total);

// The user cancelled long work (a build, an export, printing); what it wrote is gone.
class ReportCancelled : public Error {
public:
    ReportCancelled() : Error("Zrušené používateľom.") {}
};

// Each writes the whole file or, on failure, leaves nothing under the target name (an earlier
// file stays as it was) and throws vindora::Error naming the file and the reason. Pages from
// firstPage to lastPage (0-based, -1: the last one).
void exportPdf(const PreparedReport& report, const std::string& file, int firstPage = 0,
               int lastPage = -1);

enum class XlsxSheets { PerPage, Single };
// Every text box in a cell of a grid built from the boxes' left and top edges, so columns line
// up as on the page.
void exportXlsx(const PreparedReport& report, const std::string& file,
                XlsxSheets sheets = XlsxSheets::PerPage);

// Each text box as a frame at its place on its page.
void exportRtf(const PreparedReport& report, const std::string& file);
std::string rtfDocument(const PreparedReport& report);

} // namespace vindora::reports
