#pragma once

#include <string>

namespace vindora::data {
class TDM;
}

namespace vindora::reports {

enum class ReportKind { Detailed, Short, Finished, Suspicious };
enum class ReportFormat { Pdf, Xlsx, Rtf };

// The launcher of the report's button without a window: its selection on the case table, the
// sort question answered by sortByClerk, the layout built and written to file. Needs a
// QGuiApplication (the offscreen platform serves). Throws vindora::Error on failure.
void writeReport(data::TDM& dm, ReportKind kind, bool sortByClerk, ReportFormat format,
                 const std::string& file);

} // namespace vindora::reports
