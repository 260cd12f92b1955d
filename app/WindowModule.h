#pragma once

#include "app/Headless.h"

// The window and the reports draw with Qt. Where the system loads code at run time they are a
// module of their own (vindora_window.so beside the program), which the program loads only for
// the window or --report: `vindora --export`, --help and --version map no Qt at all.
extern "C" {
// The window: the program without arguments.
int vindoraWindowMain(int argc, char** argv);
// --report, as the run without a window asks for it (app/HeadlessReport.h).
int vindoraReportJob(const vindora::app::ReportRequest& request, int argc, char** argv);
}
