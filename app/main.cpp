#include "app/Application.h"
#include "app/HeadlessReport.h"
#include "app/Program.h"

int main(int argc, char** argv) {
    // The run without a window starts no Qt of its own for --export: only --report does.
    if (argc > 1) {
        return vindora::app::runHeadless(argc, argv, &vindora::app::runReportJob);
    }
    vindora::app::Application app(argc, argv);
    vindora::app::Program program;
    program.window().show();
    return app.exec();
}
