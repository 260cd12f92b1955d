#pragma once

#include "data/CaseSelections.h"
#include "reports/PreparedReport.h"
#include "reports/ReportCommand.h"
#include "reports/ReportData.h"

#include <memory>
#include <vector>

class QWidget;

namespace vindora::data {
class TDM;
}

namespace vindora::reports {

class ReportPreview;
struct ReportLayout;

// The case selections of the report buttons (data/CaseSelections.h).
using data::kFinishedCasesFilter;
using data::kNewCasesFilter;
inline constexpr const char* kSortQuestionText = "Zoradiť podľa zodpovedného pracovníka:";
inline constexpr const char* kSortByClerk = "Zodpovedny, Poradie";
inline constexpr const char* kSortByPosition = "Poradie";

// The five report datasets over the data module's datasets.
class ReportDataSets {
public:
    explicit ReportDataSets(data::TDM& dm);
    std::vector<ReportDataSet*> all();

    DatasetReportSource frxDBRegister;
    DatasetReportSource frxDBUroky;
    DatasetReportSource frxDBPrisl;
    DatasetReportSource frxDBPovinni;
    DatasetReportSource frxDBDataset1;
};

const ReportLayout& layoutFor(ReportKind kind);

// What a case-report launcher selects before its report (the filter, then the sort by the
// answer), or for Suspicious the re-run of ZleSubjekty. Errors of the database propagate.
void selectForReport(data::TDM& dm, ReportKind kind, bool sortByClerk);
// Builds the kind's layout over the data module as it stands.
PreparedReport buildReport(data::TDM& dm, ReportKind kind);

// The click handlers of the report buttons. The sort question (a box titled "Confirm") and the
// preview go through Dialogs::current(). Each returns when the preview is closed; a database
// error propagates (the caller's error box shows it) and no preview opens.
void cxButton3Click(QWidget* parent, data::TDM& dm); // "Podrobný report"
void cxButton5Click(QWidget* parent, data::TDM& dm); // "Report"
void cxButton4Click(QWidget* parent, data::TDM& dm); // "Zobraz vybrané údaje"
void cxButton7Click(QWidget* parent, data::TDM& dm); // "Chybné subjekty"

} // namespace vindora::reports
