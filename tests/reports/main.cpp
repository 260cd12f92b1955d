/*
 * Runs the report tests under one QApplication, on the offscreen platform unless QT_QPA_PLATFORM
 * is set, with report fonts ensured beforehand.
 */
#include "reports/ReportFonts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setlocale(LC_ALL, "");
    QApplication app(argc, argv);
    vindora::reports::ensureReportFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
