#pragma once

#include "app/Headless.h"

namespace vindora::app {

// `--report` of the build with Qt: the reports draw on the offscreen platform, so the job needs
// no display.
int runReportJob(const ReportRequest& request, int argc, char** argv);

} // namespace vindora::app
