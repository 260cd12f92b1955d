#pragma once

#include "reports/ReportLayout.h"

namespace vindora::reports {

// The report datasets' names, as the layouts' expressions write them.
inline constexpr const char* kFrxDBRegister = "frxDBRegister";
inline constexpr const char* kFrxDBUroky = "frxDBUroky";
inline constexpr const char* kFrxDBPrisl = "frxDBPrisl";
inline constexpr const char* kFrxDBPovinni = "frxDBPovinni";
inline constexpr const char* kFrxDBDataset1 = "frxDBDataset1";

// The detailed case report.
const ReportLayout& frxReportCEE();
// The case overview list.
const ReportLayout& frxReportShort();
// The suspicious-debtor list.
const ReportLayout& frxZleSubjekty();

// The caption of the layout a built report was made from (a saved report keeps only the
// layout's name), for titles of documents and names of files; the name itself when no layout
// has it.
std::string reportCaption(const PreparedReport& report);

} // namespace vindora::reports
