/*
 * Builds the application object before the program that owns the window and runs its event loop,
 * or passes a report request on.
 */
#include "app/WindowModule.h"

#include "app/Application.h"
#include "app/HeadlessReport.h"
#include "app/Program.h"

extern "C" int vindoraWindowMain(int argc, char** argv) {
    vindora::app::Application app(argc, argv);
    vindora::app::Program program;
    program.window().show();
    return app.exec();
}

extern "C" int vindoraReportJob(const vindora::app::ReportRequest& request, int argc, char** argv) {
    return vindora::app::runReportJob(request, argc, argv);
}
