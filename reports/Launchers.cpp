/*
 * Turns a click on a report button into a selection in the data module and a report shown in a
 * preview. Case reports filter and sort dm.Register, the suspicious one re-runs dm.ZleSubjekty,
 * and the kind then picks the layout. Each run wraps the module's datasets in its own
 * ReportDataSets, from which a ReportEngine fills a PreparedReport. The selection has to come
 * first, because the build takes the datasets as they stand.
 */
#include "reports/Launchers.h"

#include "data/Unit2.h"
#include "reports/Dialogs.h"
#include "reports/Layouts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportPreview.h"

#include <QString>

namespace vindora::reports {

namespace {

// The order of the locals matters: the engine works on sets and report, and the preview's
// callbacks hold the engine by reference, so the preview must be destroyed first.
void showReport(QWidget* parent, data::TDM& dm, ReportKind kind) {
    ReportDataSets sets(dm);
    PreparedReport report;
    ReportEngine engine(layoutFor(kind), sets.all(), report);
    ReportPreview preview(report, parent);
    preview.setBuilder([&engine] { return engine.step(); },
                       [&engine] {
                           return std::pair{engine.rowsRead(), engine.rowsTotal()};
                       });
    Dialogs::current().showPreview(preview);
    // A failure during the build is kept by the preview and thrown again only here, after it
    // closes, so that it reaches the click handler's caller.
    if (preview.buildError())
        std::rethrow_exception(preview.buildError());
}

void caseReport(QWidget* parent, data::TDM& dm, ReportKind kind) {
    // The filter stays applied even when the question or the order fails afterwards.
    dm.Register.setFilter(kind == ReportKind::Finished ? kFinishedCasesFilter : kNewCasesFilter);
    const bool byClerk = Dialogs::current().ask(parent, QStringLiteral("Confirm"),
                                                QString::fromUtf8(kSortQuestionText));
    dm.Register.setSort(byClerk ? kSortByClerk : kSortByPosition);
    showReport(parent, dm, kind);
}

} // namespace

ReportDataSets::ReportDataSets(data::TDM& dm)
    : frxDBRegister(kFrxDBRegister, dm.Register), frxDBUroky(kFrxDBUroky, dm.Uroky),
      frxDBPrisl(kFrxDBPrisl, dm.Prisl), frxDBPovinni(kFrxDBPovinni, dm.AdresaPov),
      frxDBDataset1(kFrxDBDataset1, dm.ZleSubjekty) {}

// The pointers lead to this object's own members, so it must outlive the engine that gets them.
std::vector<ReportDataSet*> ReportDataSets::all() {
    return {&frxDBRegister, &frxDBUroky, &frxDBPrisl, &frxDBPovinni, &frxDBDataset1};
}

// Detailed and Finished share a layout and differ only in the filter on dm.Register.
const ReportLayout& layoutFor(ReportKind kind) {
    switch (kind) {
    case ReportKind::Detailed:
    case ReportKind::Finished:
        return frxReportCEE();
    case ReportKind::Short:
        return frxReportShort();
    case ReportKind::Suspicious:
        return frxZleSubjekty();
    }
    return frxReportCEE();
}

// Makes the same selection as caseReport, with the answer as an argument instead of a question;
// the two must stay in step. Suspicious ignores sortByClerk.
void selectForReport(data::TDM& dm, ReportKind kind, bool sortByClerk) {
    if (kind == ReportKind::Suspicious) {
        // Re-run, so that corrections made in the database since the last showing appear.
        if (dm.ZleSubjekty.active())
            dm.ZleSubjekty.close();
        dm.ZleSubjekty.open();
        return;
    }
    dm.Register.setFilter(kind == ReportKind::Finished ? kFinishedCasesFilter : kNewCasesFilter);
    dm.Register.setSort(sortByClerk ? kSortByClerk : kSortByPosition);
}

// Selects nothing itself: call selectForReport first, or the report shows whatever filter and
// order were left behind.
PreparedReport buildReport(data::TDM& dm, ReportKind kind) {
    ReportDataSets sets(dm);
    PreparedReport report;
    ReportEngine engine(layoutFor(kind), sets.all(), report);
    engine.buildAll();
    return report;
}

void cxButton3Click(QWidget* parent, data::TDM& dm) {
    caseReport(parent, dm, ReportKind::Detailed);
}
void cxButton5Click(QWidget* parent, data::TDM& dm) {
    caseReport(parent, dm, ReportKind::Short);
}
void cxButton4Click(QWidget* parent, data::TDM& dm) {
    caseReport(parent, dm, ReportKind::Finished);
}

void cxButton7Click(QWidget* parent, data::TDM& dm) {
    selectForReport(dm, ReportKind::Suspicious, false);
    showReport(parent, dm, ReportKind::Suspicious);
}

} // namespace vindora::reports
