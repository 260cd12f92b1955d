#include "app/HeadlessReport.h"
#include "app/ConsoleHost.h"
#include "app/ProgramState.h"
#include "reports/ReportCommand.h"

#include <QGuiApplication>

namespace vindora::app {

namespace {

// A scheduled job has no session and so no XDG_RUNTIME_DIR; Qt's notice that it falls back to a
// folder of its own is no message of the job and stays off its standard error.
QtMessageHandler g_qtHandler = nullptr;

void quietQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, text);
}

reports::ReportKind reportKind(ReportRequest::Kind k) {
    switch (k) {
    case ReportRequest::Kind::Detailed:
        return reports::ReportKind::Detailed;
    case ReportRequest::Kind::Short:
        return reports::ReportKind::Short;
    case ReportRequest::Kind::Finished:
        return reports::ReportKind::Finished;
    case ReportRequest::Kind::Suspicious:
        break;
    }
    return reports::ReportKind::Suspicious;
}

reports::ReportFormat reportFormat(ReportRequest::Format f) {
    switch (f) {
    case ReportRequest::Format::Pdf:
        return reports::ReportFormat::Pdf;
    case ReportRequest::Format::Xlsx:
        return reports::ReportFormat::Xlsx;
    case ReportRequest::Format::Rtf:
        break;
    }
    return reports::ReportFormat::Rtf;
}

} // namespace

int runReportJob(const ReportRequest& request, int argc, char** argv) {
    // A scheduled job has no screen: the reports draw on a platform without windows. On Windows
    // that is the minimal one with the system's fonts (Qt's offscreen platform has FreeType's
    // fonts of its own there, not the system's).
#ifdef _WIN32
    qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    g_qtHandler = qInstallMessageHandler(quietQtMessage);
    QGuiApplication app(argc, argv);
    return runJob(false, [&request](ProgramState& state, ConsoleHost&) {
        reports::writeReport(state.dm, reportKind(request.kind), request.sortByClerk,
                             reportFormat(request.format), request.file);
    });
}

} // namespace vindora::app
