#pragma once

#include "reports/PreparedReport.h"

#include <string>

namespace vindora::reports {

// Each writes the whole file or, on failure, leaves nothing under the target name (an earlier
// file stays as it was) and throws vindora::Error naming the file.
void exportPdf(const PreparedReport& report, const std::string& file);

enum class XlsxSheets { PerPage, Single };
// Every text box in a cell of a grid built from the boxes' left and top edges, so columns line
// up as on the page.
void exportXlsx(const PreparedReport& report, const std::string& file,
                XlsxSheets sheets = XlsxSheets::PerPage);

// Each text box as a frame at its place on its page.
void exportRtf(const PreparedReport& report, const std::string& file);
std::string rtfDocument(const PreparedReport& report);

} // namespace vindora::reports
