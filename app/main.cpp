#include "app/Application.h"
#include "app/HeadlessReport.h"
#include "app/Unit1.h"
#include "data/Unit2.h"

int main(int argc, char** argv) {
    // The run without a window starts no Qt of its own for --export: only --report does.
    if (argc > 1) {
        return vindora::app::runHeadless(argc, argv, &vindora::app::runReportJob);
    }
    vindora::app::Application app(argc, argv);
    vindora::app::Form1 = new vindora::app::TForm1;
    vindora::data::DM = new vindora::data::TDM;
    vindora::app::Form1->show();
    const int status = app.exec();
    delete vindora::app::Form1;
    delete vindora::data::DM;
    return status;
}
